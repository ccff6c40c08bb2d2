// The search for new contacts and the friend requests in the desktop home's right-hand panel.
#include "core/widgets/presentation.h"
#include "features/contacts/pages/friend_requests_page.h"
#include "features/contacts/panels/desktop_search_users_panel.h"
#include "shared/navigation/desktop_panel_registry.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::searchUsers,
                       .key = u"search_users_panel"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           return new DesktopSearchUsersPanel;
                       }});
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::friendRequests,
                       .key = u"friend_requests_panel"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           return new FriendRequestsPage(Presentation::Embedded);
                       }});

} // namespace nimbrel
