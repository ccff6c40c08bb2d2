#pragma once

// Stand-ins for the desktop's native services: each records what the application asked of it and
// lets the test play the user's part (move the window, click the tray, press a key, click a
// notification).

#include <core/platform/global_hotkeys.h>
#include <core/platform/local_notifications.h>
#include <core/platform/system_services.h>
#include <core/platform/tray_icon.h>
#include <core/platform/window_manager.h>

#include <QList>
#include <QSet>
#include <QStringList>

namespace nimbrel::test {

class FakeWindowManager final : public WindowManager {
public:
    FakeWindowManager()
        : WindowManager(Component::WindowManager)
    {
    }

    // What the application did, in order ("ready", "setPosition", "maximize", "show", ...).
    QStringList calls;
    std::optional<WindowOptions> options;
    WindowStatus state;
    // When set, waitUntilReadyToShow fails with this text.
    QString readyFailure;
    bool gone = false;
    // Sees every call as it is made.
    std::function<void(const QString &call)> observer;

    // The user moves, resizes or closes the window.
    void userMove(QPoint topLeft);
    void userResize(QSize size);
    void userClose();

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

private:
    NativeResult record(const QString &call);
};

class FakeScreenInfo final : public ScreenInfoService {
public:
    explicit FakeScreenInfo(QList<QRect> screens)
        : ScreenInfoService(Component::ScreenInfo)
        , screens(std::move(screens))
    {
    }
    QList<QRect> availableGeometries() const override { return screens; }
    QList<QRect> screens;
};

class FakeTrayIcon final : public TrayIcon {
public:
    FakeTrayIcon()
        : TrayIcon(Component::Tray)
    {
    }

    bool available = true;
    QIcon icon;
    QString toolTip;
    QList<TrayMenuEntry> menu;
    QList<int> ids;
    int popUps = 0;

    // The id the menu entry with this key was given (-1 when none).
    int idOf(const QString &key) const;
    void press(Button button) { Q_EMIT pressed(button); }
    void clickMenu(int id) { Q_EMIT menuItemClicked(id); }

    bool isTrayAvailable() const override { return available; }
    NativeResult setIcon(const QIcon &newIcon) override;
    NativeResult setToolTip(const QString &text) override;
    QList<int> setMenu(const QList<TrayMenuEntry> &entries) override;
    NativeResult popUpContextMenu() override;
};

class FakeGlobalHotkeys final : public GlobalHotkeys {
public:
    FakeGlobalHotkeys()
        : GlobalHotkeys(Component::GlobalHotkeys)
    {
    }

    struct Registration {
        Hotkey hotkey;
        std::function<void()> onKeyDown;
    };
    QList<Registration> registrations;
    // Keys whose registration fails, as if another program held them.
    QSet<QKeyCombination> taken;
    bool unregisterFails = false;
    int unregisterCalls = 0;

    // Presses the key; false when nothing is registered for it.
    bool press(QKeyCombination keys) const;

    QCoro::Task<NativeResult> unregisterAll() override;
    QCoro::Task<NativeResult> registerHotkey(Hotkey hotkey, std::function<void()> onKeyDown) override;
};

class RecordingLocalNotifications final : public LocalNotifications {
public:
    RecordingLocalNotifications()
        : LocalNotifications(Component::LocalNotifications)
    {
    }

    QString initializeFailure;
    QString showFailure;
    int initializeCalls = 0;
    std::optional<LocalNotificationSetup> setup;
    QList<LocalNotification> shown;
    QList<int> cancelled;
    int cancelAllCalls = 0;

    // Notifications on screen now, by id (a newer one with the same id replaced the older).
    QList<int> visibleIds() const;
    void click(const std::optional<QString> &payload) { Q_EMIT clicked(payload); }

    QCoro::Task<NativeResult> initialize(LocalNotificationSetup newSetup) override;
    QCoro::Task<NativeResult> show(LocalNotification notification) override;
    QCoro::Task<NativeResult> cancel(int id) override;
    QCoro::Task<NativeResult> cancelAll() override;

private:
    QList<int> m_visible;
};

} // namespace nimbrel::test
