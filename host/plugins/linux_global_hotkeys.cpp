/*
 * Keeps the application's hotkeys as QShortcut objects parented to the main window. registerHotkey
 * adds them to m_shortcuts, unregisterAll empties that list, and the destructor deletes what
 * remains. The list holds QPointers because the window may delete its shortcuts first, and a null
 * entry is then harmless to delete.
 */
#include "linux_global_hotkeys.h"

namespace nimbrel::host {

LinuxGlobalHotkeys::LinuxGlobalHotkeys(QWidget *mainWindow)
    : GlobalHotkeys(Component::GlobalHotkeys)
    , m_mainWindow(mainWindow)
{
}

LinuxGlobalHotkeys::~LinuxGlobalHotkeys()
{
    for (const QPointer<QShortcut> &shortcut : std::as_const(m_shortcuts)) {
        delete shortcut.data();
    }
}

QCoro::Task<NativeResult> LinuxGlobalHotkeys::unregisterAll()
{
    for (const QPointer<QShortcut> &shortcut : std::as_const(m_shortcuts)) {
        delete shortcut.data();
    }
    m_shortcuts.clear();
    co_return NativeResult::success();
}

// Fails when the main window is gone or a live shortcut already has the same key sequence; either
// way m_shortcuts stays as it was.
QCoro::Task<NativeResult> LinuxGlobalHotkeys::registerHotkey(Hotkey hotkey, std::function<void()> onKeyDown)
{
    if (!m_mainWindow) {
        co_return NativeResult::failure(QStringLiteral("the main window is gone"));
    }
    const QKeySequence keys(hotkey.keys);
    for (const QPointer<QShortcut> &shortcut : std::as_const(m_shortcuts)) {
        if (shortcut && shortcut->key() == keys) {
            co_return NativeResult::failure(
                QStringLiteral("%1 is already in use").arg(keys.toString(QKeySequence::PortableText)));
        }
    }
    // Shortcuts hang on the main window so they live while it does; the application context makes
    // them act in every window of the application.
    auto *shortcut = new QShortcut(keys, m_mainWindow);
    shortcut->setObjectName(QStringLiteral("hotkey-") + hotkey.identifier);
    shortcut->setContext(Qt::ApplicationShortcut);
    // Holding the keys down calls onKeyDown once, not at the keyboard's repeat rate.
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, this, [onKeyDown = std::move(onKeyDown)] { onKeyDown(); });
    m_shortcuts.append(shortcut);
    co_return NativeResult::success();
}

} // namespace nimbrel::host
