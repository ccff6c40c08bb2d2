/*
 * Puts an icon with a tool tip and a menu into the desktop's status area and turns clicks into
 * signals. trayIcon() makes the icon object on first use and wires its clicks to pressed();
 * setIcon() makes it visible. setMenu() replaces the whole menu and returns the ids that
 * menuItemClicked() later carries.
 */
#include "linux_tray_icon.h"

namespace nimbrel::host {

LinuxTrayIcon::LinuxTrayIcon()
    : TrayIcon(Component::Tray)
{
}

LinuxTrayIcon::~LinuxTrayIcon()
{
    // The icon refers to the menu; it goes first.
    m_icon.reset();
}

bool LinuxTrayIcon::isTrayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QSystemTrayIcon &LinuxTrayIcon::trayIcon()
{
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>();
        connect(m_icon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger) {
                        Q_EMIT pressed(Button::Primary);
                    } else if (reason == QSystemTrayIcon::Context) {
                        Q_EMIT pressed(Button::Secondary);
                    }
                });
    }
    return *m_icon;
}

NativeResult LinuxTrayIcon::setIcon(const QIcon &icon)
{
    if (icon.isNull()) {
        return NativeResult::failure(QStringLiteral("the icon is empty"));
    }
    trayIcon().setIcon(icon);
    trayIcon().show();
    return NativeResult::success();
}

NativeResult LinuxTrayIcon::setToolTip(const QString &text)
{
    // May create the icon, but leaves it hidden until setIcon() shows it.
    trayIcon().setToolTip(text);
    return NativeResult::success();
}

QList<int> LinuxTrayIcon::setMenu(const QList<TrayMenuEntry> &entries)
{
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("trayMenu"));
    QList<int> ids;
    for (const TrayMenuEntry &entry : entries) {
        // Separators use up an id too, so the returned list matches the entries by index. Item,
        // separator, item gives 1, 2, 3 on the first call, and the next menu starts at 4.
        const int id = m_nextId++;
        ids.append(id);
        if (entry.kind == TrayMenuEntry::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(entry.label);
        action->setObjectName(QStringLiteral("trayMenu-") + entry.key);
        action->setEnabled(entry.enabled);
        connect(action, &QAction::triggered, this, [this, id] { Q_EMIT menuItemClicked(id); });
    }
    // The icon does not own the menu. It gets the new one before m_menu deletes the old, so it is
    // not left pointing at a deleted menu.
    trayIcon().setContextMenu(menu.get());
    m_menu = std::move(menu);
    return ids;
}

NativeResult LinuxTrayIcon::popUpContextMenu()
{
    // The menu is attached to the icon, so the desktop has already opened it.
    return NativeResult::success();
}

} // namespace nimbrel::host
