#pragma once

#include <core/platform/window_manager.h>

#include <QPointer>
#include <QWidget>

namespace nimbrel::host {

// The host's main window. Without the system's frame, the window's edges still resize it: the
// pointer near an edge hands the resize to the system.
class LinuxWindowManager final : public WindowManager {
    Q_OBJECT
public:
    explicit LinuxWindowManager(QWidget *window);
    ~LinuxWindowManager() override;

    QCoro::Task<NativeResult> waitUntilReadyToShow(WindowOptions options) override;
    NativeResult setPosition(QPoint topLeft) override;
    NativeResult show() override;
    NativeResult hide() override;
    NativeResult focus() override;
    NativeResult minimize() override;
    NativeResult maximize() override;
    NativeResult unmaximize() override;
    NativeResult close() override;
    NativeResult startDragging() override;
    std::optional<WindowStatus> status() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleEdgeResize(QEvent *event);
    Qt::Edges edgesAt(QPointF position) const;
    void watchWindowHandle();

    QPointer<QWidget> m_window;
    bool m_frameless = false;
    bool m_edgeCursor = false;
};

} // namespace nimbrel::host
