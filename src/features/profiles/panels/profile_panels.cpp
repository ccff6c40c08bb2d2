// The profiles of groups and channels, and the group and channel editors, in the desktop
// home's right-hand panel.
#include "core/widgets/presentation.h"
#include "features/profiles/pages/channel_profile_page.h"
#include "features/profiles/pages/group_edit_page.h"
#include "features/profiles/pages/group_profile_page.h"
#include "shared/navigation/desktop_panel_registry.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

// The four key patterns differ, so the same value put in for %1 gives a separate key for each
// panel type; keep them distinct when adding one.
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::groupProfile,
                       .key = u"group_profile_%1"_s,
                       .build = [](const DesktopPanelRequest &r) -> QWidget * {
                           // No parent is passed here, so whoever calls build gets a raw pointer
                           // and has to give the widget an owner.
                           return new GroupProfilePage(r.info.id, r.info.name, r.info.avatar,
                                                       Presentation::Embedded);
                       }});
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::channelProfile,
                       .key = u"channel_profile_%1"_s,
                       .build = [](const DesktopPanelRequest &r) -> QWidget * {
                           return new ChannelProfilePage(r.info.id, r.info.name, r.info.avatar,
                                                         Presentation::Embedded);
                       }});
// The editors set a titleKey, which the two profile entries leave at its default. Designated
// initializers must follow the struct's declaration order, so it stays between key and build.
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::groupEdit,
                       .key = u"group_edit_%1"_s,
                       .titleKey = u"ui_edit_group"_s,
                       .build = [](const DesktopPanelRequest &r) -> QWidget * {
                           return new GroupEditPage(r.info.id, Presentation::Embedded);
                       }});
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::channelEdit,
                       .key = u"channel_edit_%1"_s,
                       .titleKey = u"ui_edit_channel"_s,
                       .build = [](const DesktopPanelRequest &r) -> QWidget * {
                           // The channel editor is the same page class as the group editor and
                           // receives only the id; the two entries differ in type, key and title.
                           return new GroupEditPage(r.info.id, Presentation::Embedded);
                       }});

} // namespace nimbrel
