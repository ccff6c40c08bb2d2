#pragma once

// What each value of the desktop home's right-hand panel shows. A feature adds its panel with one
// line in its own panels/ folder, at namespace scope in a .cpp file:
//
//   NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::settingsDevices,
//                          .key = u"settings_devices"_s,
//                          .titleKey = u"devices"_s,
//                          .build = [](const DesktopPanelRequest &) { return new
//                          DevicesPage(Presentation::Embedded); }});
//
// The key says when a screen can be kept: while the panel value's key stays the same the home keeps
// the screen that is showing, with its state. "%1" in a key stands for the value's id, so a profile
// panel is rebuilt for another user. A non-empty title key frames the screen under a title bar with
// a back button that closes the panel (for screens drawn without their own title).

#include "shared/navigation/desktop_profile_info.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace nimbrel {

// What a panel's builder is given.
struct DesktopPanelRequest {
    const DesktopProfileInfo &info;
    // The theme the screen is first drawn for.
    bool dark = false;
};

struct DesktopPanelRegistration {
    DesktopPanelType type = DesktopPanelType::none;
    QString key;
    QString titleKey;
    // A new screen, owned by the caller; nullptr when the value lacks what the screen shows (the home
    // then shows its empty state).
    std::function<QWidget *(const DesktopPanelRequest &)> build;
    // False when the value lacks what the screen needs; the panel then has the empty key and shows the
    // home's empty state. Absent: every value can be shown.
    std::function<bool(const DesktopProfileInfo &)> canShow = {};
};

// The registration of the type, or nullptr when no feature registered it.
const DesktopPanelRegistration *desktopPanelRegistration(DesktopPanelType type);

// Every registered type, in the enum's order.
QList<DesktopPanelType> registeredDesktopPanelTypes();

// The screen's key for the value: the registration's key with the id in place of "%1"; the empty
// text for the closed panel, an unregistered type and a value the panel cannot show.
QString desktopPanelKey(const DesktopProfileInfo &info);

namespace detail {
struct DesktopPanelRegistrar {
    explicit DesktopPanelRegistrar(DesktopPanelRegistration registration);
};
} // namespace detail

} // namespace nimbrel

#define NIMBREL_DESKTOP_PANEL_CONCAT_INNER(a, b) a##b
#define NIMBREL_DESKTOP_PANEL_CONCAT(a, b) NIMBREL_DESKTOP_PANEL_CONCAT_INNER(a, b)
// Registers a right-hand panel; write it at namespace scope in a .cpp file of the feature's panels/.
// Named by __COUNTER__, not __LINE__: a unity batch compiles several files as one unit, and two
// of them can register on the same line.
#define NIMBREL_DESKTOP_PANEL(...)                                                                           \
    static const ::nimbrel::detail::DesktopPanelRegistrar NIMBREL_DESKTOP_PANEL_CONCAT(                      \
        desktopPanel_, __COUNTER__)(::nimbrel::DesktopPanelRegistration __VA_ARGS__)
