#pragma once

// The storage usage summary of the data and storage page: "used_storage_space" with the size of
// everything (the cache included) or a spinner while the first scan runs, the usage bar, and a legend
// of images, videos, files and cache in their colours.
//
//   summary->show(info, calculating);   // info: none before the first scan (every count 0)
//
// The bar weighs each category present by its bytes, then a faint remainder by 4 x the bytes used
// (or 1 when nothing is used), so the coloured part fills a fifth of it.

#include "features/settings/utils/storage_scan.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

namespace nimbrel {

class ProgressSpinner;

class StorageSummary : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QColor color;
        qint64 weight;
        bool operator==(const Segment &) const = default;
    };

    // The category colours, also of the management sheet.
    static QColor imageColor();
    static QColor videoColor();
    static QColor fileColor();
    static QColor cacheColor();

    explicit StorageSummary(QWidget *parent = nullptr);

    void show(const std::optional<StorageInfo> &info, bool calculating);
    // What the title's right side reads ("" while the spinner shows).
    QString usedText() const;
    // The legend's sizes: images, videos, files, cache.
    QStringList legendSizes() const;
    // The bar's segments in order, the remainder last.
    QList<Segment> segments() const;
    static QList<Segment> segmentsOf(const StorageInfo &info, const QColor &remainder);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    StorageInfo m_info;
    bool m_calculating = true;
    ProgressSpinner *m_spinner;
};

} // namespace nimbrel
