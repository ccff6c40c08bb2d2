#pragma once

#include "core/platform/native_result.h"
#include "core/platform/native_service.h"

#include <QIcon>
#include <QList>
#include <QString>

namespace nimbrel {

// One entry of the tray icon's menu.
struct TrayMenuEntry {
    enum class Kind { Normal, Separator };
    Kind kind = Kind::Normal;
    QString key;
    QString label;
    bool enabled = true;
};

// The application's icon in the system's status area, with a tooltip and a menu.
class TrayIcon : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::Tray;
    using NativeService::NativeService;

    enum class Button { Primary, Secondary };

    // Whether the desktop has a status area to put an icon into.
    virtual bool isTrayAvailable() const = 0;

    virtual NativeResult setIcon(const QIcon &icon) = 0;
    virtual NativeResult setToolTip(const QString &text) = 0;
    // Replaces the menu; every entry, separators included, gets an id, in order. Empty on failure.
    virtual QList<int> setMenu(const QList<TrayMenuEntry> &entries) = 0;
    // Opens the menu at the icon (where the system does not already open it by itself).
    virtual NativeResult popUpContextMenu() = 0;

Q_SIGNALS:
    void pressed(nimbrel::TrayIcon::Button button);
    void released(nimbrel::TrayIcon::Button button);
    // A menu entry was chosen, by the id setMenu() gave it.
    void menuItemClicked(int id);
};

} // namespace nimbrel
