#pragma once

#include <core/platform/global_hotkeys.h>

#include <QList>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace nimbrel::host {

// Shortcuts of the whole application (they act in any of its windows while one is active); keys
// are never grabbed from the rest of the desktop.
class LinuxGlobalHotkeys final : public GlobalHotkeys {
    Q_OBJECT
public:
    explicit LinuxGlobalHotkeys(QWidget *mainWindow);
    ~LinuxGlobalHotkeys() override;

    QCoro::Task<NativeResult> unregisterAll() override;
    QCoro::Task<NativeResult> registerHotkey(Hotkey hotkey, std::function<void()> onKeyDown) override;

private:
    QPointer<QWidget> m_mainWindow;
    QList<QPointer<QShortcut>> m_shortcuts;
};

} // namespace nimbrel::host
