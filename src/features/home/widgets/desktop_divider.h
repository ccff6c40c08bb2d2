#pragma once

#include <QWidget>

namespace nimbrel {

// The 1 px line between the list column and the content area; dragging it sideways resizes the
// list column.
class DesktopDivider : public QWidget {
    Q_OBJECT
public:
    explicit DesktopDivider(QWidget *parent = nullptr);

Q_SIGNALS:
    // The pointer moved sideways by `dx` logical pixels during a drag.
    void dragged(double dx);
    void dragFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double m_lastX = 0;
    bool m_dragging = false;
};

} // namespace nimbrel
