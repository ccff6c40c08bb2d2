#pragma once

#include <core/platform/tray_icon.h>

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>

namespace nimbrel::host {

// The icon in the desktop's status area (StatusNotifierItem or the older system tray). The
// desktop opens the menu on a secondary click by itself; it reports clicks, not button releases.
class LinuxTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    LinuxTrayIcon();
    ~LinuxTrayIcon() override;

    bool isTrayAvailable() const override;
    NativeResult setIcon(const QIcon &icon) override;
    NativeResult setToolTip(const QString &text) override;
    QList<int> setMenu(const QList<TrayMenuEntry> &entries) override;
    NativeResult popUpContextMenu() override;

    QMenu *menu() const { return m_menu.get(); }

private:
    QSystemTrayIcon &trayIcon();

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    int m_nextId = 1;
};

} // namespace nimbrel::host
