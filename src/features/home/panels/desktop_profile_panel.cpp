/*
 * Looks up the builder registered for the panel's type, and falls back to an empty state when the
 * lookup, the panel key or the builder yields nothing.
 */
#include "features/home/panels/desktop_profile_panel.h"

#include "features/home/widgets/desktop_empty_state.h"
#include "shared/navigation/desktop_panel_registry.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/desktop/desktop_settings_panel.h"

namespace nimbrel {

QWidget *buildProfilePanel(bool dark, const DesktopProfileInfo &info)
{
    const DesktopPanelRegistration *registration = desktopPanelRegistration(info.type);
    if (registration && !desktopPanelKey(info).isEmpty()) {
        // A builder may return null; control then drops to the fallback below.
        if (QWidget *screen = registration->build(DesktopPanelRequest{.info = info, .dark = dark})) {
            return registration->titleKey.isEmpty()
                       ? screen
                       : new DesktopSettingsPanel(registration->titleKey, screen);
        }
    }
    // Created without a parent, so the caller has to place it or delete it.
    return new DesktopEmptyState(qint64(DesktopNavEntry::Chats));
}

} // namespace nimbrel
