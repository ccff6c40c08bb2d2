#pragma once

// The right-hand panel's screen for a panel value, from the features' registrations
// (shared/navigation/desktop_panel_registry.h).

#include "shared/navigation/desktop_profile_info.h"

class QWidget;

namespace nimbrel {

// A new screen for the value, drawn for the dark or light theme: the registered screen, framed under
// a title bar when its registration has a title key; the Chats empty state for the closed panel, an
// unregistered type and a value the panel cannot show.
QWidget *buildProfilePanel(bool dark, const DesktopProfileInfo &info);

} // namespace nimbrel
