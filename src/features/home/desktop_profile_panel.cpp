/*
 * Maps a DesktopProfileInfo to the widget that fills the desktop profile panel, to a string that
 * identifies it and to the key of its title. The three switches over DesktopPanelType have to
 * agree: a new type needs a case in profilePanelKey and buildProfilePanel, and one in
 * profilePanelTitleKey if it is built through framed(). Nothing is cached here, so each call of
 * buildProfilePanel makes a new widget. A request that cannot be met ends in an empty state and
 * not in a null pointer.
 */
#include "features/home/desktop_profile_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/widgets/presentation.h"
#include "features/announcement/pages/announcement_list_page.h"
#include "features/chat/pages/channel_profile_page.h"
#include "features/chat/pages/group_edit_page.h"
#include "features/chat/pages/group_profile_page.h"
#include "features/chat/pages/user_profile_page.h"
#include "features/contacts/pages/friend_requests_page.h"
#include "features/home/desktop_state.h"
#include "features/home/panels/desktop_about_panel.h"
#include "features/home/panels/desktop_moment_detail_panel.h"
#include "features/home/panels/desktop_moment_notifications_panel.h"
#include "features/home/panels/desktop_moment_publish_panel.h"
#include "features/home/panels/desktop_moment_search_panel.h"
#include "features/home/panels/desktop_search_panel.h"
#include "features/home/panels/desktop_search_users_panel.h"
#include "features/home/panels/desktop_settings_panel.h"
#include "features/home/widgets/desktop_empty_state.h"
#include "features/settings/pages/chat_settings_page.h"
#include "features/settings/pages/data_storage_page.h"
#include "features/settings/pages/devices_page.h"
#include "features/settings/pages/faq_page.h"
#include "features/settings/pages/my_qr_code_body.h"
#include "features/settings/pages/notification_settings_page.h"
#include "features/settings/pages/privacy_settings_page.h"
#include "features/settings/pages/profile_page.h"
#include "features/settings/pages/stickers_page.h"
#include "features/wallet/pages/wallet_page.h"

#include <QVBoxLayout>

namespace nimbrel {
namespace {

// Builds a plain widget filled by its navigator, with the announcement list as the first page. The
// navigator is a child of the panel and goes away with it.
QWidget *announcementsPanel()
{
    // A navigator of its own, so that the announcements the list opens stay inside the panel.
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("desktopAnnouncementsPanel"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator(nullptr, nullptr, panel);
    navigator->setObjectName(QStringLiteral("announcementsNavigator"));
    layout->addWidget(navigator);
    navigator->pushPage(createPageRoute(new AnnouncementListPage(Presentation::Embedded)));
    // Ends the transition of the first page at once, so the list is in place when the panel is
    // shown.
    navigator->finishTransition();
    return panel;
}

// Wraps a page in the settings panel under the title for its type. Each type passed here has an
// entry in profilePanelTitleKey; one without it would get an empty key as its title.
QWidget *framed(DesktopPanelType type, QWidget *child)
{
    return new DesktopSettingsPanel(profilePanelTitleKey(type), child);
}

} // namespace

// Panels about one user, group, channel or moment carry its id, so id "42" gives "user_profile_42"
// and a different user gives a different key; the others have one fixed key. The name, the avatar
// and the chatId are not part of it, so a change in those alone leaves the key the same.
QString profilePanelKey(const DesktopProfileInfo &info)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a type that was forgotten.
    switch (info.type) {
    case DesktopPanelType::none:
        return {};
    case DesktopPanelType::userProfile:
        return QStringLiteral("user_profile_") + info.id;
    case DesktopPanelType::groupProfile:
        return QStringLiteral("group_profile_") + info.id;
    case DesktopPanelType::channelProfile:
        return QStringLiteral("channel_profile_") + info.id;
    case DesktopPanelType::search:
        return QStringLiteral("search_panel");
    case DesktopPanelType::searchUsers:
        return QStringLiteral("search_users_panel");
    case DesktopPanelType::friendRequests:
        return QStringLiteral("friend_requests_panel");
    case DesktopPanelType::momentDetail:
        // Without the moment itself there is nothing to show, so the key is empty as for none.
        // buildProfilePanel makes the same choice and falls back to the empty state.
        return info.moment ? QStringLiteral("moment_detail_") + info.id : QString();
    case DesktopPanelType::momentPublish:
        return QStringLiteral("moment_publish");
    case DesktopPanelType::momentNotifications:
        return QStringLiteral("moment_notifications");
    case DesktopPanelType::momentSearch:
        return QStringLiteral("moment_search");
    case DesktopPanelType::settingsProfile:
        return QStringLiteral("settings_profile");
    case DesktopPanelType::settingsNotification:
        return QStringLiteral("settings_notification");
    case DesktopPanelType::settingsPrivacy:
        return QStringLiteral("settings_privacy");
    case DesktopPanelType::settingsDataStorage:
        return QStringLiteral("settings_data");
    case DesktopPanelType::settingsChatSettings:
        return QStringLiteral("settings_chat");
    case DesktopPanelType::settingsDevices:
        return QStringLiteral("settings_devices");
    case DesktopPanelType::settingsStickers:
        return QStringLiteral("settings_stickers");
    case DesktopPanelType::settingsFaq:
        return QStringLiteral("settings_faq");
    case DesktopPanelType::settingsAbout:
        return QStringLiteral("settings_about");
    case DesktopPanelType::settingsWallet:
        return QStringLiteral("settings_wallet");
    case DesktopPanelType::settingsQrCode:
        return QStringLiteral("settings_qrcode");
    case DesktopPanelType::groupEdit:
        return QStringLiteral("group_edit_") + info.id;
    case DesktopPanelType::channelEdit:
        return QStringLiteral("channel_edit_") + info.id;
    case DesktopPanelType::announcements:
        return QStringLiteral("announcements");
    }
    // Reached only by a value outside the cases above, which then counts as no panel.
    return {};
}

// Gives a key such as "data_storage", not text ready for display. It covers the types that
// buildProfilePanel puts in a frame.
QString profilePanelTitleKey(DesktopPanelType type)
{
    switch (type) {
    case DesktopPanelType::settingsProfile:
        return QStringLiteral("profile");
    case DesktopPanelType::settingsNotification:
        return QStringLiteral("notification_settings");
    case DesktopPanelType::settingsPrivacy:
        return QStringLiteral("ui_privacy_security");
    case DesktopPanelType::settingsDataStorage:
        return QStringLiteral("data_storage");
    case DesktopPanelType::settingsChatSettings:
        return QStringLiteral("chat_settings");
    case DesktopPanelType::settingsDevices:
        return QStringLiteral("devices");
    case DesktopPanelType::settingsStickers:
        return QStringLiteral("stickers_emoji");
    case DesktopPanelType::settingsFaq:
        return QStringLiteral("faq");
    case DesktopPanelType::settingsWallet:
        return QStringLiteral("ui_wallet");
    case DesktopPanelType::settingsQrCode:
        return QStringLiteral("my_qr_code");
    case DesktopPanelType::groupEdit:
        return QStringLiteral("ui_edit_group");
    case DesktopPanelType::channelEdit:
        return QStringLiteral("ui_edit_channel");
    // Types that are not framed, such as the profiles, the searches and settingsAbout, get an
    // empty key. Because of this default the compiler will not report a new framed type that lacks
    // a title.
    default:
        return {};
    }
}

// Returns a new widget that was given no parent, so the caller has to put it into a layout or
// delete it. Pages that can also appear elsewhere are told to present themselves as embedded. The
// info is read only during the call.
QWidget *buildProfilePanel(bool dark, const DesktopProfileInfo &info)
{
    const DesktopPanelType type = info.type;
    switch (type) {
    case DesktopPanelType::none:
        break;
    case DesktopPanelType::userProfile:
        return new UserProfilePage(info.id, info.name, info.avatar, info.chatId, Presentation::Embedded);
    case DesktopPanelType::groupProfile:
        return new GroupProfilePage(info.id, info.name, info.avatar, Presentation::Embedded);
    case DesktopPanelType::channelProfile:
        return new ChannelProfilePage(info.id, info.name, info.avatar, Presentation::Embedded);
    case DesktopPanelType::search:
        return new DesktopSearchPanel;
    case DesktopPanelType::searchUsers:
        return new DesktopSearchUsersPanel;
    case DesktopPanelType::friendRequests:
        return new FriendRequestsPage(Presentation::Embedded);
    case DesktopPanelType::momentDetail:
        // The moment is optional and is dereferenced only after this test; without it the break
        // leads to the empty state below.
        if (info.moment) {
            return new DesktopMomentDetailPanel(*info.moment);
        }
        break;
    case DesktopPanelType::momentPublish:
        // The one panel that is handed the dark flag; the flag has no effect on the other types.
        return new DesktopMomentPublishPanel(dark);
    case DesktopPanelType::momentNotifications:
        return new DesktopMomentNotificationsPanel;
    case DesktopPanelType::momentSearch:
        return new DesktopMomentSearchPanel;
    case DesktopPanelType::settingsProfile:
        return framed(type, new ProfilePage(Presentation::Embedded));
    case DesktopPanelType::settingsNotification:
        return framed(type, new NotificationSettingsPage(Presentation::Embedded));
    case DesktopPanelType::settingsPrivacy:
        return framed(type, new PrivacySettingsPage(Presentation::Embedded));
    case DesktopPanelType::settingsDataStorage:
        return framed(type, new DataStoragePage(Presentation::Embedded));
    case DesktopPanelType::settingsChatSettings:
        return framed(type, new ChatSettingsPage(Presentation::Embedded));
    case DesktopPanelType::settingsDevices:
        return framed(type, new DevicesPage(Presentation::Embedded));
    case DesktopPanelType::settingsStickers:
        return framed(type, new StickersPage(Presentation::Embedded));
    case DesktopPanelType::settingsFaq:
        return framed(type, new FAQPage(Presentation::Embedded));
    case DesktopPanelType::settingsAbout:
        // Not framed, and so without an entry in profilePanelTitleKey.
        return new DesktopAboutPanel;
    case DesktopPanelType::settingsWallet:
        return framed(type, new WalletPage(Presentation::Embedded));
    case DesktopPanelType::settingsQrCode:
        return framed(type, new MyQrCodeBody(Presentation::Embedded));
    // Groups and channels share one edit page, which gets just the id. What differs is the title
    // taken from the type, "ui_edit_group" or "ui_edit_channel", and the panel's key.
    case DesktopPanelType::groupEdit:
    case DesktopPanelType::channelEdit:
        return framed(type, new GroupEditPage(info.id, Presentation::Embedded));
    case DesktopPanelType::announcements:
        return announcementsPanel();
    }
    // The common end for none, for a momentDetail without its moment and for a value outside the
    // enumeration: the empty state of the Chats entry.
    return new DesktopEmptyState(qint64(DesktopNavEntry::Chats));
}

} // namespace nimbrel
