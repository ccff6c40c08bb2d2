/*
 * Pairs each path of the application with a page builder and a transition kind, and decides where
 * the sign-in status sends a path. A builder turns the path and query parameters of a RouterState
 * into a newly allocated page. createAppRouter joins the table to appRedirect with a callback that
 * reads the status at each redirect, so no copy of it can go stale; after a status change the
 * router has to be refreshed for the new value to take effect.
 */
#include "routes/app_routes.h"

#include "core/widgets/presentation.h"
#include "features/announcement/pages/announcement_detail_page.h"
#include "features/announcement/pages/announcement_list_page.h"
#include "features/announcement/pages/official_announcement_page.h"
#include "features/auth/pages/login_page.h"
#include "features/auth/pages/register_page.h"
#include "features/call/pages/call_page.h"
#include "features/chat_list/pages/chat_page.h"
#include "features/contacts/pages/contacts_page.h"
#include "features/contacts/pages/new_contact_page.h"
#include "features/contacts/pages/user_profile_page.h"
#include "features/conversation/pages/chat_detail_page.h"
#include "features/home/pages/home_page.h"
#include "features/moments/pages/discover_page.h"
#include "features/moments/pages/moments_page.h"
#include "features/profiles/pages/channel_profile_page.h"
#include "features/profiles/pages/group_edit_page.h"
#include "features/profiles/pages/group_profile_page.h"
#include "features/scanner/pages/qr_scanner_page.h"
#include "features/search/pages/search_page.h"
#include "features/settings/pages/chat_settings_page.h"
#include "features/settings/pages/personalization_page.h"
#include "features/settings/pages/profile_page.h"
#include "features/settings/pages/settings_page.h"
#include "features/splash/pages/splash_page.h"
#include "features/wallet/pages/recharge_page.h"
#include "features/wallet/pages/set_pay_password_page.h"
#include "features/wallet/pages/transaction_list_page.h"
#include "features/wallet/pages/wallet_page.h"
#include "features/wallet/pages/withdraw_page.h"

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// The table and the redirect share these paths. The redirect compares them exactly, so a route
// registered under a different spelling would no longer be recognised there.
const QString kSplash = QStringLiteral("/");
const QString kAppRoutesHome = QStringLiteral("/home");
const QString kLogin = QStringLiteral("/login");
const QString kRegister = QStringLiteral("/register");

// The fallback stands in for a missing parameter only; a value that is present is passed on even
// when it is an empty string.
QString queryOr(const RouterState &state, QStringView key, const QString &fallback)
{
    return state.queryParameter(key).value_or(fallback);
}

// The page is default-constructed and the state ignored, so a route with parameters its page needs
// must have a builder of its own.
template <typename Page> PageBuilder plain()
{
    return [](const RouterState &) { return new Page; };
}

// A screen of its own, with nothing but the presentation to construct it.
template <typename Page> PageBuilder standalone()
{
    return [](const RouterState &) { return new Page(Presentation::Standalone); };
}

// Compares the exact meta type, so a value that could merely be converted is refused. An empty
// QVariant gives nullopt too, and the detail page then has only the id to go by.
std::optional<Announcement> announcementExtra(const QVariant &extra)
{
    if (extra.metaType() == QMetaType::fromType<Announcement>()) {
        return extra.value<Announcement>();
    }
    return std::nullopt;
}

} // namespace

// Each target is a resting place under the same status, which keeps redirects from looping: signed
// out, "/wallet" goes to "/login", and "/login" asked again gives none. A new target must keep
// this property.
std::optional<QString> appRedirect(AuthStatus status, QStringView path)
{
    switch (status) {
    case AuthStatus::Initial:
        return path == kSplash ? std::nullopt : std::optional<QString>(kSplash);
    // Whatever screen is up, the login form included, stays until the status settles.
    case AuthStatus::Loading:
        return std::nullopt;
    case AuthStatus::Authenticated:
        if (path == kSplash || path == kLogin || path == kRegister) {
            return kAppRoutesHome;
        }
        return std::nullopt;
    case AuthStatus::Unauthenticated:
        return path == kLogin || path == kRegister ? std::nullopt : std::optional<QString>(kLogin);
    }
    return std::nullopt;
}

// Order matters where patterns overlap: "/group/edit/profile" fits both "/group/edit/:chatId" and
// "/group/:groupId/profile", and the edit route is registered first. Nested routes give paths
// relative to their parent, so "new" under "/contacts" is "/contacts/new". The four branches of
// the shell are the tabs shown inside HomePage.
RouteTable appRouteTable()
{
    const PageKind page = PageKind::IOSPage;
    RouteTable table;
    table.add(Route(kSplash, u"splash"_s, PageKind::Fade, plain<SplashPage>()))
        .add(Route(u"/chat/:chatId"_s, u"chatDetail"_s, page,
                   [](const RouterState &s) {
                       // A missing type counts as "private" and a missing name becomes an empty
                       // string, while avatar and action stay optional so that the page can tell
                       // absent from empty.
                       return new ChatDetailPage(
                           {.chatId = s.pathParameter(u"chatId"_s),
                            .name = queryOr(s, u"name", QString()),
                            .avatar = s.queryParameter(u"avatar"),
                            .chatType = chatTypeFromName(queryOr(s, u"type", u"private"_s)),
                            .action = s.queryParameter(u"action"),
                            .presentation = Presentation::Standalone});
                   }))
        .add(Route(u"/channel/:channelId"_s, u"channel"_s, page,
                   [](const RouterState &s) {
                       return new OfficialAnnouncementPage(s.pathParameter(u"channelId"_s),
                                                           queryOr(s, u"name", QString()));
                   }))
        .add(Route(u"/search"_s, u"search"_s, page, standalone<SearchPage>()))
        .add(Route(u"/group/edit/:chatId"_s, u"groupEdit"_s, page,
                   [](const RouterState &s) {
                       return new GroupEditPage(s.pathParameter(u"chatId"_s), Presentation::Standalone);
                   }))
        .add(Route(u"/user/:userId"_s, u"userProfile"_s, page,
                   [](const RouterState &s) {
                       // Name, avatar and chat_id are handed over as optionals, without a
                       // fallback; only the user id comes from the path itself.
                       return new UserProfilePage(s.pathParameter(u"userId"_s), s.queryParameter(u"name"),
                                                  s.queryParameter(u"avatar"), s.queryParameter(u"chat_id"),
                                                  Presentation::Standalone);
                   }))
        .add(Route(u"/group/:groupId/profile"_s, u"groupProfile"_s, page,
                   [](const RouterState &s) {
                       return new GroupProfilePage(s.pathParameter(u"groupId"_s), s.queryParameter(u"name"),
                                                   s.queryParameter(u"avatar"), Presentation::Standalone);
                   }))
        .add(Route(u"/channel/:channelId/profile"_s, u"channelProfile"_s, page,
                   [](const RouterState &s) {
                       return new ChannelProfilePage(s.pathParameter(u"channelId"_s),
                                                     s.queryParameter(u"name"), s.queryParameter(u"avatar"),
                                                     Presentation::Standalone);
                   }))
        .add(Route(u"/square"_s, u"squareFeed"_s, page,
                   [](const RouterState &) {
                       return new MomentsPage({.desktopMode = false, .showBackButton = true});
                   }))
        .add(Route(u"/scan"_s, u"qrScanner"_s, page, plain<QRScannerPage>()))
        .add(
            Route(u"/search-users"_s, u"searchUsers"_s, PageKind::IOSModalPage, standalone<NewContactPage>()))
        .add(Route(u"/call"_s, u"call"_s, PageKind::Call, plain<CallPage>()))
        .addShell(ShellRoute{
            {
                {Route(kAppRoutesHome, u"chats"_s, PageKind::None, standalone<ChatPage>())},
                {Route(u"/contacts"_s, u"contacts"_s, PageKind::None, standalone<ContactsPage>(),
                       {Route(u"new"_s, u"newContact"_s, PageKind::IOSModalPage,
                              standalone<NewContactPage>())})},
                {Route(u"/moments"_s, u"moments"_s, PageKind::None, plain<DiscoverPage>())},
                {Route(
                    u"/settings"_s, u"settings"_s, PageKind::None, standalone<SettingsPage>(),
                    {Route(u"profile"_s, u"profile"_s, page, standalone<ProfilePage>()),
                     Route(u"chat-settings"_s, u"chatSettings"_s, page, standalone<ChatSettingsPage>()),
                     Route(u"personalization"_s, u"personalization"_s, page, plain<PersonalizationPage>())})},
            },
            plain<HomePage>()})
        .add(Route(u"/announcements"_s, u"announcements"_s, page, standalone<AnnouncementListPage>(),
                   {Route(u":id"_s, u"announcementDetail"_s, page,
                          [](const RouterState &s) {
                              // An id that is not a number, or does not fit 64 bits, becomes 0:
                              // "42" gives 42, "abc" gives 0. The page is still built in that
                              // case. The announcement in extra is separate from the path, so a
                              // navigation by path alone arrives without it.
                              bool ok = false;
                              const qint64 id = s.pathParameter(u"id"_s).toLongLong(&ok);
                              return new AnnouncementDetailPage(ok ? id : 0, announcementExtra(s.extra),
                                                                Presentation::Standalone);
                          })}))
        .add(Route(u"/wallet"_s, u"wallet"_s, page, standalone<WalletPage>(),
                   {Route(u"recharge"_s, u"recharge"_s, page, plain<RechargePage>()),
                    Route(u"withdraw"_s, u"withdraw"_s, page, plain<WithdrawPage>()),
                    Route(u"transactions"_s, u"transactions"_s, page, plain<TransactionListPage>()),
                    Route(u"set-password"_s, u"setPayPassword"_s, page,
                          [](const RouterState &s) {
                              // Only the exact text "true" selects HasPassword; a missing
                              // parameter, "1" or "TRUE" selects None.
                              return new SetPayPasswordPage(s.queryParameter(u"update") == u"true"_s
                                                                ? SetPayPasswordPage::Existing::HasPassword
                                                                : SetPayPasswordPage::Existing::None);
                          })}))
        .add(Route(kLogin, u"login"_s, PageKind::Fade, plain<LoginPage>()))
        .add(Route(kRegister, u"register"_s, page, plain<RegisterPage>()));
    return table;
}

// When a parent is given, the caller has to release() the result, as the start-up code does;
// otherwise a parent destroyed first would delete the router and the unique_ptr would delete it
// again.
std::unique_ptr<Router> createAppRouter(std::function<AuthStatus()> status, QObject *parent)
{
    // The splash is the first screen of every start, also when the sign-in state settled before the
    // router was made: it is then left by the splash's own navigation or the next new state.
    auto starting = std::make_shared<bool>(true);
    // The flag sits behind a shared_ptr because the callback is const when called and may be
    // copied: all copies must see the same flag, or the first-screen exception could apply twice.
    return std::make_unique<Router>(
        appRouteTable(), kSplash,
        [status = std::move(status), starting](const RouterState &state) -> std::optional<QString> {
            // The exchange comes first in the condition, so the first redirect uses up the
            // exception whatever its path. Started while already signed in, "/" stays on the first
            // pass, and the next refresh() sends it to "/home". A first path other than "/" goes
            // straight to the normal rules.
            if (std::exchange(*starting, false) && state.path() == kSplash) {
                return std::nullopt;
            }
            return appRedirect(status(), state.path());
        },
        parent);
}

} // namespace nimbrel
