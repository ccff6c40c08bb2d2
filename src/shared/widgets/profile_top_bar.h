#pragma once

#include "core/utils/clock.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace nimbrel {

// The top bar over a profile header. While the header is in view it is transparent and shows only
// the back button and the actions; once collapsed it fades (180 ms) into a solid bar in the header's
// top colour with the title centred in white. The profile collapses it when its scroll offset passes
// the header.
class ProfileTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;

    explicit ProfileTopBar(QList<QColor> colors, QString title, QWidget *parent = nullptr);

    void setColors(QList<QColor> colors); // only the first is used
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    // Adds a widget at the trailing end of the row (owned by the bar).
    void addActionWidget(QWidget *action);
    // The platform's top inset above the row (0 on the desktop).
    void setTopInset(int inset);

    bool isCollapsed() const { return m_collapsed; }
    // 0 while expanded, 1 once collapsed; in between while it fades.
    double collapseProgress() const { return m_progress; }
    QToolButton *backButton() const { return m_back; }

    QSize sizeHint() const override;

public Q_SLOTS:
    void setCollapsed(bool collapsed);

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void step();

    QList<QColor> m_colors;
    QString m_title;
    int m_topInset = 0;
    QToolButton *m_back;
    QHBoxLayout *m_row;
    bool m_collapsed = false;
    double m_progress = 0;
    double m_fadeFrom = 0;
    qint64 m_fadeStartMs = 0;
    Timer m_frames;
};

} // namespace nimbrel
