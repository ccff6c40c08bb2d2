#pragma once

#include <QWidget>

namespace nimbrel {

// The 1 px line between the list column and the content area; dragging it sideways resizes the
// list column. The pointer finds it a few pixels to either side too: a grip of its own, over the
// neighbours' edges, takes the drag there.
class DesktopDivider : public QWidget {
    Q_OBJECT
public:
    explicit DesktopDivider(QWidget *parent = nullptr);

    // Pixels on each side of the line where a press starts a drag.
    static constexpr int kGripReach = 3;

    // The area that takes the drag, in the parent's coordinates.
    QRect gripGeometry() const;

Q_SIGNALS:
    // The pointer moved sideways by `dx` logical pixels during a drag.
    void dragged(double dx);
    void dragFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeGrip();

    QWidget *m_grip = nullptr;
    double m_lastX = 0;
    bool m_dragging = false;
};

} // namespace nimbrel
