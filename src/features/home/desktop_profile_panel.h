#pragma once

// The side panel's screen for each panel value. Every screen carries a key made from the value:
// while a new value has the same key the home keeps the screen that is showing, with its state; a
// new key builds a fresh screen.

#include "features/home/desktop_profile_info.h"

#include <QString>

class QWidget;

namespace nimbrel {

// The screen's key; the empty text for the Chats empty state (the closed panel, and a moment detail
// without its post).
QString profilePanelKey(const DesktopProfileInfo &info);

// The localisation key of the title of the panels framed by DesktopSettingsPanel; empty for the
// others.
QString profilePanelTitleKey(DesktopPanelType type);

// A new screen for the value, drawn for the dark or light theme.
QWidget *buildProfilePanel(bool dark, const DesktopProfileInfo &info);

} // namespace nimbrel
