#pragma once

// A part of a call screen that takes the pointer even over empty space: a press and a move drag
// (reported as the pointer's movement), a press and release without a move is a tap, a double
// click is a double tap.

#include <QPointF>
#include <QWidget>

namespace nimbrel {

class CallDragArea : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTapSlop = 4; // px the pointer may move and still tap

    explicit CallDragArea(QWidget *parent = nullptr);

Q_SIGNALS:
    void dragStarted();
    void dragged(QPointF delta);
    void tapped();
    void doubleTapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    QPointF m_last;
};

} // namespace nimbrel
