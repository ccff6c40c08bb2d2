// The search for new contacts, the friend requests and a user's profile in the desktop home's right-hand
// panel.
#include "core/widgets/presentation.h"
#include "features/contacts/pages/friend_requests_page.h"
#include "features/contacts/pages/user_profile_page.h"
#include "features/contacts/panels/desktop_search_users_panel.h"
#include "shared/navigation/desktop_panel_registry.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::searchUsers,
                       .key = u"search_users_panel"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           // No Presentation is passed here because the panel's own constructor
                           // wraps a NewContactPage that is already Embedded. The widget is made
                           // without a parent, so whoever calls build has to take ownership of it.
                           return new DesktopSearchUsersPanel;
                       }});
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::friendRequests,
                       .key = u"friend_requests_panel"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           // The page itself serves as the panel, with no wrapper, so it has to be
                           // told that it is Embedded.
                           return new FriendRequestsPage(Presentation::Embedded);
                       }});

// Unlike the two fixed keys above, this one holds a %1 placeholder, since the panel depends on
// which user is asked for.
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::userProfile,
                       .key = u"user_profile_%1"_s,
                       .build = [](const DesktopPanelRequest &r) -> QWidget * {
                           // The id may be numeric or a uuid, as the page matches on both.
                           // Embedded makes its back button close the panel instead of popping a
                           // route.
                           return new UserProfilePage(r.info.id, r.info.name, r.info.avatar, r.info.chatId,
                                                      Presentation::Embedded);
                       }});

} // namespace nimbrel
