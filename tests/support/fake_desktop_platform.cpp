/*
 * Simulates desktop services in memory: a window that the test can move, resize or close as a user
 * would, a tray icon, global shortcuts and notifications. Calls leave their traces in fields that
 * tests read back, and values set by the test make chosen calls fail. The window's commands go
 * through record(), which reports a gone window as a failure and otherwise tells the observer.
 */
#include "support/fake_desktop_platform.h"

namespace nimbrel::test {

void FakeWindowManager::userMove(QPoint topLeft)
{
    state.position = topLeft;
    Q_EMIT moved();
}

void FakeWindowManager::userResize(QSize size)
{
    state.size = size;
    Q_EMIT resized();
}

void FakeWindowManager::userClose()
{
    // Sent while the state still has its old visibility, so a directly connected slot sees the
    // window as it was before the close.
    Q_EMIT closing();
    state.visible = false;
}

NativeResult FakeWindowManager::record(const QString &call)
{
    // A call on a gone window is neither listed nor passed to the observer.
    if (gone) {
        return NativeResult::failure(QStringLiteral("the main window is gone"));
    }
    calls.append(call);
    if (observer) {
        observer(call);
    }
    return NativeResult::success();
}

QCoro::Task<NativeResult> FakeWindowManager::waitUntilReadyToShow(WindowOptions newOptions)
{
    // This failure comes before record(), so the attempt does not appear in calls.
    if (!readyFailure.isEmpty()) {
        co_return NativeResult::failure(readyFailure);
    }
    const NativeResult result = record(QStringLiteral("ready"));
    if (result) {
        // Each side takes the larger value: a size of 300 by 500 with a minimum of 400 by 300
        // gives 400 by 500.
        state.size = newOptions.size.expandedTo(newOptions.minimumSize);
        if (newOptions.position) {
            state.position = *newOptions.position;
        }
        // Moved last, because the size and position above are read from it.
        options = std::move(newOptions);
    }
    co_return result;
}

NativeResult FakeWindowManager::setPosition(QPoint topLeft)
{
    state.position = topLeft;
    return record(QStringLiteral("setPosition"));
}

NativeResult FakeWindowManager::show()
{
    state.visible = true;
    state.minimized = false;
    // The signal goes out before record(), so the observer runs after directly connected slots
    // have seen the change.
    Q_EMIT stateChanged();
    return record(QStringLiteral("show"));
}

NativeResult FakeWindowManager::hide()
{
    state.visible = false;
    state.focused = false;
    Q_EMIT stateChanged();
    return record(QStringLiteral("hide"));
}

NativeResult FakeWindowManager::focus()
{
    state.focused = true;
    return record(QStringLiteral("focus"));
}

NativeResult FakeWindowManager::minimize()
{
    state.minimized = true;
    state.focused = false;
    Q_EMIT stateChanged();
    return record(QStringLiteral("minimize"));
}

NativeResult FakeWindowManager::maximize()
{
    state.maximized = true;
    Q_EMIT stateChanged();
    return record(QStringLiteral("maximize"));
}

NativeResult FakeWindowManager::unmaximize()
{
    state.maximized = false;
    Q_EMIT stateChanged();
    return record(QStringLiteral("unmaximize"));
}

NativeResult FakeWindowManager::close()
{
    const NativeResult result = record(QStringLiteral("close"));
    // A close by the program sends closing() just as a user's close does, but only when record()
    // accepted the call.
    if (result) {
        userClose();
    }
    return result;
}

NativeResult FakeWindowManager::startDragging()
{
    return record(QStringLiteral("startDragging"));
}

std::optional<WindowStatus> FakeWindowManager::status() const
{
    if (gone) {
        return std::nullopt;
    }
    return state;
}

int FakeTrayIcon::idOf(const QString &key) const
{
    for (qsizetype i = 0; i < menu.size() && i < ids.size(); ++i) {
        // Entries of another kind are skipped even when their key matches, and the first match
        // wins.
        if (menu[i].kind == TrayMenuEntry::Kind::Normal && menu[i].key == key) {
            return ids[i];
        }
    }
    return -1;
}

NativeResult FakeTrayIcon::setIcon(const QIcon &newIcon)
{
    icon = newIcon;
    return NativeResult::success();
}

NativeResult FakeTrayIcon::setToolTip(const QString &text)
{
    toolTip = text;
    return NativeResult::success();
}

QList<int> FakeTrayIcon::setMenu(const QList<TrayMenuEntry> &entries)
{
    constexpr int kFirstId = 100;
    menu = entries;
    ids.clear();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Ids follow the index and count every entry, whatever its kind: three entries get 100,
        // 101 and 102.
        ids.append(kFirstId + int(i));
    }
    return ids;
}

NativeResult FakeTrayIcon::popUpContextMenu()
{
    ++popUps;
    return NativeResult::success();
}

bool FakeGlobalHotkeys::press(QKeyCombination keys) const
{
    for (const Registration &r : registrations) {
        if (r.hotkey.keys == keys) {
            // Runs before press() returns, and only the first registration of the keys fires.
            r.onKeyDown();
            return true;
        }
    }
    return false;
}

QCoro::Task<NativeResult> FakeGlobalHotkeys::unregisterAll()
{
    ++unregisterCalls;
    // After a refusal the shortcuts stay registered, so press() still reaches them.
    if (unregisterFails) {
        co_return NativeResult::failure(QStringLiteral("the shortcut facility refused"));
    }
    registrations.clear();
    co_return NativeResult::success();
}

QCoro::Task<NativeResult> FakeGlobalHotkeys::registerHotkey(Hotkey hotkey, std::function<void()> onKeyDown)
{
    if (taken.contains(hotkey.keys)) {
        co_return NativeResult::failure(QStringLiteral("held by another program"));
    }
    registrations.append(Registration{std::move(hotkey), std::move(onKeyDown)});
    co_return NativeResult::success();
}

QList<int> RecordingLocalNotifications::visibleIds() const
{
    return m_visible;
}

QCoro::Task<NativeResult> RecordingLocalNotifications::initialize(LocalNotificationSetup newSetup)
{
    ++initializeCalls;
    if (!initializeFailure.isEmpty()) {
        co_return NativeResult::failure(initializeFailure);
    }
    setup = std::move(newSetup);
    co_return NativeResult::success();
}

QCoro::Task<NativeResult> RecordingLocalNotifications::show(LocalNotification notification)
{
    if (!showFailure.isEmpty()) {
        co_return NativeResult::failure(showFailure);
    }
    // An id shown twice is listed once as visible, while shown keeps both notifications.
    if (!m_visible.contains(notification.id)) {
        m_visible.append(notification.id);
    }
    shown.append(std::move(notification));
    co_return NativeResult::success();
}

QCoro::Task<NativeResult> RecordingLocalNotifications::cancel(int id)
{
    // Recorded even when the id is not visible.
    cancelled.append(id);
    m_visible.removeAll(id);
    co_return NativeResult::success();
}

QCoro::Task<NativeResult> RecordingLocalNotifications::cancelAll()
{
    ++cancelAllCalls;
    m_visible.clear();
    co_return NativeResult::success();
}

} // namespace nimbrel::test
