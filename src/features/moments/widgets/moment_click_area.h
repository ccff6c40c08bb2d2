#pragma once

// A plain area of a moments screen that reports a click (a press and a release inside it) and lets
// its children lay out as usual.

#include <QMouseEvent>
#include <QWidget>

namespace nimbrel {

class MomentClickArea : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool click = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        event->accept();
        if (click) {
            Q_EMIT clicked();
        }
    }

private:
    bool m_pressed = false;
};

} // namespace nimbrel
