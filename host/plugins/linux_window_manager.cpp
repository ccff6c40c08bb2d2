/*
 * Carries out window commands on the host's main widget, reports its state and turns its Qt events
 * into signals. The widget is held through a QPointer, so each command tests it first and returns
 * a failure once the widget has been destroyed. One event filter serves two objects: the widget,
 * whose events become signals, and its native QWindow, whose mouse events drive the edge resize of
 * a frameless window. The native handle may not exist before the window is shown, so show()
 * attaches that second filter.
 */
#include "linux_window_manager.h"

#include <QMouseEvent>
#include <QWindow>

namespace nimbrel::host {
namespace {

// How close to an edge of the frameless window the pointer resizes it.
constexpr int kResizeMargin = 6;

NativeResult windowGone()
{
    return NativeResult::failure(QStringLiteral("the main window is gone"));
}

// Expects at least one edge, since an empty set would fall through to the vertical cursor.
// Opposite corners share a diagonal: top left and bottom right give SizeFDiagCursor, the other two
// SizeBDiagCursor.
Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool left = edges & Qt::LeftEdge;
    const bool right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge;
    const bool bottom = edges & Qt::BottomEdge;
    if ((left && top) || (right && bottom)) {
        return Qt::SizeFDiagCursor;
    }
    if ((right && top) || (left && bottom)) {
        return Qt::SizeBDiagCursor;
    }
    return (left || right) ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

LinuxWindowManager::LinuxWindowManager(QWidget *window)
    : WindowManager(Component::WindowManager)
    , m_window(window)
{
    if (m_window) {
        m_window->installEventFilter(this);
    }
}

LinuxWindowManager::~LinuxWindowManager()
{
    // The widget is not owned here and may outlive this object, or be gone already, so the filters
    // are taken off only while it exists.
    if (m_window) {
        m_window->removeEventFilter(this);
        if (QWindow *handle = m_window->windowHandle()) {
            handle->removeEventFilter(this);
        }
    }
}

QCoro::Task<NativeResult> LinuxWindowManager::waitUntilReadyToShow(WindowOptions options)
{
    // A widget window is ready as soon as it exists; nothing to wait for.
    if (!m_window) {
        co_return windowGone();
    }
    m_frameless = options.titleBarHidden;
    // Changing a window flag hides a visible widget in Qt, so the window appears only after a
    // following show().
    m_window->setWindowFlag(Qt::FramelessWindowHint, m_frameless);
    m_window->setMinimumSize(options.minimumSize);
    // The larger value wins in each dimension: a size of 300x900 with a minimum of 400x600 becomes
    // 400x900.
    m_window->resize(options.size.expandedTo(options.minimumSize));
    if (options.position) {
        m_window->move(*options.position);
    }
    m_window->setWindowTitle(options.title);
    if (!options.icon.isNull()) {
        m_window->setWindowIcon(options.icon);
    }
    co_return NativeResult::success();
}

NativeResult LinuxWindowManager::setPosition(QPoint topLeft)
{
    if (!m_window) {
        return windowGone();
    }
    m_window->move(topLeft);
    return NativeResult::success();
}

NativeResult LinuxWindowManager::show()
{
    if (!m_window) {
        return windowGone();
    }
    // Clears only the minimized bit, so a window that was maximized before it was minimized comes
    // back maximized.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    // Must follow show(), which creates the native window if there is none yet; before that
    // windowHandle() can be null.
    watchWindowHandle();
    return NativeResult::success();
}

NativeResult LinuxWindowManager::hide()
{
    if (!m_window) {
        return windowGone();
    }
    m_window->hide();
    return NativeResult::success();
}

NativeResult LinuxWindowManager::focus()
{
    if (!m_window) {
        return windowGone();
    }
    m_window->raise();
    m_window->activateWindow();
    return NativeResult::success();
}

NativeResult LinuxWindowManager::minimize()
{
    if (!m_window) {
        return windowGone();
    }
    m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
    return NativeResult::success();
}

NativeResult LinuxWindowManager::maximize()
{
    if (!m_window) {
        return windowGone();
    }
    // The minimized bit has to go as well, or the window would be maximized in name while still
    // minimized.
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    return NativeResult::success();
}

NativeResult LinuxWindowManager::unmaximize()
{
    if (!m_window) {
        return windowGone();
    }
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
    return NativeResult::success();
}

NativeResult LinuxWindowManager::close()
{
    if (!m_window) {
        return windowGone();
    }
    // QWidget::close() returns false when the close event was ignored, which is reported as a
    // refusal and not as a missing window.
    if (!m_window->close()) {
        return NativeResult::failure(QStringLiteral("the window refused to close"));
    }
    return NativeResult::success();
}

NativeResult LinuxWindowManager::startDragging()
{
    if (!m_window) {
        return windowGone();
    }
    QWindow *handle = m_window->windowHandle();
    // The window system performs the move itself; startSystemMove() returns false where the
    // platform does not support it.
    if (!handle || !handle->startSystemMove()) {
        return NativeResult::failure(QStringLiteral("the system cannot move the window"));
    }
    return NativeResult::success();
}

std::optional<WindowStatus> LinuxWindowManager::status() const
{
    if (!m_window) {
        return std::nullopt;
    }
    WindowStatus status;
    status.maximized = m_window->isMaximized();
    status.minimized = m_window->isMinimized();
    status.visible = m_window->isVisible();
    status.focused = m_window->isActiveWindow();
    // A maximized or minimized window reports the geometry it will return to, so a caller that
    // stores the status keeps the normal size and not that of the full screen.
    if (status.maximized || status.minimized) {
        status.position = m_window->normalGeometry().topLeft();
        status.size = m_window->normalGeometry().size();
    } else {
        status.position = m_window->pos();
        status.size = m_window->size();
    }
    return status;
}

void LinuxWindowManager::watchWindowHandle()
{
    if (QWindow *handle = m_window->windowHandle()) {
        // Runs on every show(), possibly with the same handle, so the filter is removed first and
        // stays installed once.
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }
}

// Events of the native window go to the edge resize, those of the widget become signals. Widget
// events always return false, so Qt still delivers them; closing() is therefore emitted before the
// widget has accepted or refused the close.
bool LinuxWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (m_window && watched == m_window->windowHandle()) {
        return handleEdgeResize(event);
    }
    if (watched != m_window) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Move:
        Q_EMIT moved();
        break;
    case QEvent::Resize:
        Q_EMIT resized();
        break;
    case QEvent::Close:
        Q_EMIT closing();
        break;
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ActivationChange:
        Q_EMIT stateChanged();
        break;
    default:
        break;
    }
    return false;
}

// Gives the edges within kResizeMargin of the position, or none when the system draws the frame or
// the window is maximized or full screen. In a window 800 wide, x from 0 up to but not including 6
// is the left edge and x from 794 the right one; x = 3 with y = 3 gives both left and top.
Qt::Edges LinuxWindowManager::edgesAt(QPointF position) const
{
    Qt::Edges edges;
    if (!m_frameless || !m_window || m_window->isMaximized() || m_window->isFullScreen()) {
        return edges;
    }
    const QSizeF size = m_window->size();
    if (position.x() < kResizeMargin) {
        edges |= Qt::LeftEdge;
    } else if (position.x() >= size.width() - kResizeMargin) {
        edges |= Qt::RightEdge;
    }
    if (position.y() < kResizeMargin) {
        edges |= Qt::TopEdge;
    } else if (position.y() >= size.height() - kResizeMargin) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

// Works on the native window because it receives the mouse before the child widgets do, so the
// margin responds even where a page covers it.
bool LinuxWindowManager::handleEdgeResize(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // With a button held, a drag or selection is under way and its cursor is left alone.
        if (mouse->buttons() != Qt::NoButton) {
            return false;
        }
        const Qt::Edges edges = edgesAt(mouse->position());
        if (edges) {
            m_window->setCursor(cursorFor(edges));
            // Remembers that the cursor was set here, so unsetCursor() runs only to undo that.
            m_edgeCursor = true;
        } else if (m_edgeCursor) {
            m_window->unsetCursor();
            m_edgeCursor = false;
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const Qt::Edges edges = edgesAt(mouse->position());
        if (mouse->button() == Qt::LeftButton && edges) {
            // True consumes the press once the system has taken over the resize; if it declines,
            // the press goes on to the widgets as an ordinary click.
            return m_window->windowHandle()->startSystemResize(edges);
        }
        return false;
    }
    // The pointer can leave straight from the margin with no further move inside, which would
    // otherwise keep the resize cursor set.
    case QEvent::Leave:
        if (m_edgeCursor) {
            m_window->unsetCursor();
            m_edgeCursor = false;
        }
        return false;
    default:
        return false;
    }
}

} // namespace nimbrel::host
