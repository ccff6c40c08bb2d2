#pragma once

// A moment's topics as chips reading "#topic" in wrapping rows: blue text on a pale blue chip.

#include <QStringList>
#include <QWidget>

namespace nimbrel {

class MomentTopicChips : public QWidget {
    Q_OBJECT
public:
    explicit MomentTopicChips(QStringList topics, QWidget *parent = nullptr);

    const QStringList &topics() const { return m_topics; }
    // Each chip's box at a width.
    QList<QRectF> chipRects(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_topics;
};

} // namespace nimbrel
