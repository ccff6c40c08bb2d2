// A post, publishing, the notifications and the search of moments in the desktop home's right-hand
// panel.
#include "features/moments/panels/desktop_moment_detail_panel.h"
#include "features/moments/panels/desktop_moment_notifications_panel.h"
#include "features/moments/panels/desktop_moment_publish_panel.h"
#include "features/moments/panels/desktop_moment_search_panel.h"
#include "shared/navigation/desktop_panel_registry.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

// This key has a %1 place to fill, while the keys of the three panels below are fixed texts.
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::momentDetail,
                       .key = u"moment_detail_%1"_s,
                       .build = [](const DesktopPanelRequest &r) -> QWidget * {
                           // Dereferences info.moment, which is undefined for an empty optional,
                           // so a request has to meet canShow below before it is built.
                           return new DesktopMomentDetailPanel(*r.info.moment);
                       },
                       .canShow = [](const DesktopProfileInfo &info) { return info.moment.has_value(); }});
// There is no canShow here: the build reads just the dark flag, so no profile data can be missing.
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::momentPublish,
                       .key = u"moment_publish"_s,
                       .build = [](const DesktopPanelRequest &r) -> QWidget * {
                           return new DesktopMomentPublishPanel(r.dark);
                       }});
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::momentNotifications,
                       .key = u"moment_notifications"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           // The request goes unused. The panel is returned without a parent, so
                           // whoever calls build has to take ownership of it.
                           return new DesktopMomentNotificationsPanel;
                       }});
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::momentSearch,
                       .key = u"moment_search"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           return new DesktopMomentSearchPanel;
                       }});

} // namespace nimbrel
