/*
 * Shows one user's profile as a scrolling column over a coloured band and keeps it current from
 * server replies, websocket frames and the cached contact and chat lists. The constructor builds
 * the lasting shell (band, scroll area, top bar) and starts the loads without waiting for them. A
 * load writes what it learned into member fields and calls rebuild(), which discards the content
 * widget and builds a new one from those fields. Coroutines can outlive the page, so they hold a
 * QPointer and test it after co_await before they touch a member. People are matched on the id the
 * page was opened with and on the one the server reports.
 */
#include "features/contacts/pages/user_profile_page.h"

#include "core/avatar/avatar_palette.h"
#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/router/router.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_config.h"
#include "core/services/api/api_path.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/chat_service.h"
#include "core/services/api/system_settings_service.h"
#include "core/services/api/websocket_provider.h"
#include "core/services/api/websocket_service.h"
#include "core/services/call_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/snack_bar_host.h"
#include "features/chat/providers/chat_item.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/contacts/pages/common_groups_page.h"
#include "features/contacts/providers/contact_list_provider.h"
#include "features/contacts/utils/user_profile_rules.h"
#include "features/contacts/widgets/contacts_colors.h"
#include "features/profiles/pages/media_list_page.h"
#include "features/profiles/utils/shared_media_format.h"
#include "features/profiles/widgets/profile_kit.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/colored_name_widget.h"
#include "shared/widgets/emoji_status_widget.h"
#include "shared/widgets/hero_flight.h"
#include "shared/widgets/official_badge.h"
#include "shared/widgets/profile_header_background.h"
#include "shared/widgets/profile_top_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

// Both waits are counted from the constructor, so the media counts are looked up 300 ms after the
// common groups are requested, not 900 ms after them.
constexpr auto kCommonGroupsDelay = 600ms;
constexpr auto kCountsDelay = 900ms;
constexpr auto kUserProfilePageCopiedDuration = 1s;
constexpr int kUserProfilePageAvatarPx = 100;
constexpr int kFullScreenAvatarPx = 280;
constexpr double kUserProfilePageNamePx = 24;
constexpr int kUserProfilePageNameWeight = 600;
constexpr double kEmojiStatusPx = 26;
constexpr int kUserProfilePageStatusPx = 14;
constexpr double kStatusOfflineOpacity = 0.7;
constexpr int kUserProfilePageSectionGap = 20; // px between sections
constexpr int kSectionInset = 16;              // px from the sides
constexpr int kUserProfilePageBottomGap = 40;
constexpr int kUserProfilePageHeaderTop = 8; // px under the top bar
constexpr int kAddFriendHeight = 44;
constexpr int kAddFriendRadius = 12;
constexpr int kAddFriendIconPx = 20;
constexpr double kPendingOpacity = 0.6;
constexpr int kMoreIconPx = 22;
// Serves both as the event name and as part of the handler key, so registering and removing must
// use the same value.
const QString kStatusEvent = u"user_status"_s;
const QString kUserProfilePageLogArea = u"UserProfile"_s;

// Absent, null and non-string values all become an empty string; use it where "missing" and
// "empty" need no telling apart.
QString userProfilePageTextOf(const Json &data, const char *key)
{
    const auto it = data.find(key);
    return it != data.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Keeps "missing" apart from "empty": {"bio": ""} gives an engaged optional holding "", while a
// missing key, null or a number gives nullopt.
std::optional<QString> optionalTextOf(const Json &data, const char *key)
{
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

// Any scalar as text ("id" may be a number); none when absent.
std::optional<QString> userProfilePageIdOf(const Json &data, const char *key)
{
    const auto it = data.find(key);
    if (it == data.end() || it->is_null()) {
        return std::nullopt;
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    // Integers are tested before numbers in general, because is_number() is true for them too and
    // the double branch formats with six significant digits: 1234567 would come out as
    // "1.23457e+06".
    if (it->is_number_integer()) {
        return QString::number(it->get<qint64>());
    }
    if (it->is_number()) {
        return QString::number(it->get<double>());
    }
    // Booleans, arrays and objects have no use as an id and count as absent.
    return std::nullopt;
}

// The person-add glyph of the add-friend button, in white.
QIcon personAddIcon()
{
    // The pixmap holds 40 x 40 real pixels, but with a device pixel ratio of 2 the painter still
    // works in 20 x 20 logical units, so the drawing below uses the plain icon size and stays
    // sharp on dense screens.
    QPixmap pixmap(QSize(kAddFriendIconPx, kAddFriendIconPx) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QSvgRenderer(u":/assets/icons/profile/person_add.svg"_s)
        .render(&p, QRectF(0, 0, kAddFriendIconPx, kAddFriendIconPx));
    // SourceIn keeps the alpha of what is already drawn and takes the colour from the new fill, so
    // the white rectangle recolours the glyph and leaves the transparent surroundings alone.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(0, 0, kAddFriendIconPx, kAddFriendIconPx), Qt::white);
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}

// Draws the three dots by hand in white, at twice the logical size like personAddIcon().
QIcon moreIcon()
{
    QPixmap pixmap(QSize(kMoreIconPx, kMoreIconPx) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i) {
        // The centres fall at x = 4.5, 11 and 17.5, which is symmetrical about the middle (11) of
        // the 22-unit icon.
        p.drawEllipse(QPointF(4.5 + i * 6.5, kMoreIconPx / 2.0), 2.0, 2.0);
    }
    p.end();
    return QIcon(pixmap);
}

// The navigator that shows `widget`, else the root one.
Navigator *navigatorFor(const QWidget *widget)
{
    // The walk starts at the parent, so a Navigator passed in does not find itself, and a null
    // widget goes straight to the root navigator. Callers test the result for null before using
    // it.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            return navigator;
        }
    }
    return rootNavigatorKey.currentNavigator();
}

// The avatar over the whole window; a click anywhere closes it.
class AvatarFullScreen : public QWidget {
public:
    AvatarFullScreen(const QString &name, const QString &avatar, const QString &userId)
    {
        setObjectName(u"userProfileAvatarFullScreen"_s);
        setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QVBoxLayout(this);
        m_avatar = new AvatarWidget({.name = name,
                                     .avatar = avatar,
                                     .id = userId,
                                     .size = kFullScreenAvatarPx,
                                     .borderRadius = kFullScreenAvatarPx / 2.0},
                                    this);
        // Clicks on the picture must fall through to this widget, or only the area around it would
        // close the view.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_avatar, 0, Qt::AlignCenter);
    }

    AvatarWidget *avatar() const { return m_avatar; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            // There is no route to close if the widget is not shown inside one, so the lookup is
            // tested first.
            if (ModalRoute *route = ModalRoute::of(this)) {
                route->close();
            }
        }
    }

private:
    AvatarWidget *m_avatar = nullptr;
};

// A widget whose whole area takes a click.
class Tappable : public QWidget {
public:
    // An empty function is accepted; a tap then does nothing. Child widgets have to be transparent
    // for mouse events, or they would receive the click in place of this one.
    explicit Tappable(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap counts on release and only inside the widget, so the user can cancel it by
        // dragging off before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// The name and avatar passed in are what the page can show before loadUserInfo() answers, and they
// remain the fallback if the server sends none. A chatId spares the later search through the chat
// list for the private chat.
UserProfilePage::UserProfilePage(const QString &userId, const std::optional<QString> &name,
                                 const std::optional<QString> &avatar, const std::optional<QString> &chatId,
                                 Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_userId(userId)
    , m_name(name)
    , m_avatar(avatar)
    , m_chatId(chatId)
    , m_presentation(presentation)
    , m_commonGroups(std::make_unique<QList<Json>>())
{
    setObjectName(u"userProfilePage"_s);
    setAutoFillBackground(true);

    m_background = new ProfileHeaderBackground({}, this);
    m_background->setObjectName(u"userProfileBackground"_s);
    // The band is decoration only and must not take mouse input.
    m_background->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"userProfileScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the column must all stay unpainted, because the coloured
    // band lies behind them and any filled layer would hide it.
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    m_columnLayout = new QVBoxLayout(m_column);
    // The top bar lies over the scroll area instead of above it in a layout, so the column starts
    // one bar row lower to keep the first content clear of it.
    m_columnLayout->setContentsMargins(0, ProfileTopBar::kRowHeight, 0, 0);
    m_columnLayout->setSpacing(0);
    // Takes up the spare height below short content. rebuild() inserts the content at index 0,
    // ahead of this stretch.
    m_columnLayout->addStretch();
    m_scroll->setWidget(m_column);
    m_column->setAutoFillBackground(false); // setWidget turned it on; the band shows through
    // Collapses the bar once more than half of the band's height has been scrolled past. The
    // lambda reads m_topBar, which is assigned just below, so nothing may move the scroll bar
    // before that.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        placeBackground();
        m_topBar->setCollapsed(value > kBackgroundHeight / 2);
    });

    m_topBar = new ProfileTopBar({}, QString(), this);
    connect(m_topBar, &ProfileTopBar::backRequested, this, &UserProfilePage::goBack);
    auto *trailing = new QWidget;
    trailing->setObjectName(u"userProfileTopActions"_s);
    auto *trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QToolButton(trailing);
    edit->setObjectName(u"userProfileEdit"_s);
    edit->setAutoRaise(true);
    edit->setCursor(Qt::PointingHandCursor);
    edit->setStyleSheet(u"QToolButton { border: none; background: transparent; color: white; "
                        u"font-size: 16px; padding: 0 8px; }"_s);
    // Both buttons are created once and live in the top bar across rebuilds; rebuild() shows one
    // of them, depending on whose profile it is.
    connect(edit, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = navigatorFor(this); navigator && navigator->router()) {
            navigator->router()->push(u"/settings/profile"_s);
        }
    });
    auto *more = new QToolButton(trailing);
    more->setObjectName(u"userProfileMore"_s);
    more->setAutoRaise(true);
    more->setCursor(Qt::PointingHandCursor);
    more->setIcon(moreIcon());
    more->setIconSize(QSize(kMoreIconPx, kMoreIconPx));
    more->setFixedSize(40, 40);
    more->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    connect(more, &QToolButton::clicked, this, &UserProfilePage::showMoreOptions);
    trailingLayout->addWidget(edit);
    trailingLayout->addWidget(more);
    m_topBar->addActionWidget(trailing);

    // Start-up, in this order; nothing is awaited.
    primeNicknameColorFromCaches();
    // m_content is still null here, so this only sets the flag; the first rebuild() further down
    // draws it.
    checkIsContact();
    // The shell widgets must exist by now: if no request path can be made, loadUserInfo() calls
    // rebuild() without ever suspending.
    spawn(kUserProfilePageLogArea, loadUserInfo());
    setupUserStatusListener();
    // With a known chat the mute state can be read from the cached list at once, so the first
    // build already has the right mute button. Without one it waits for
    // findPrivateChatAndLoadCounts().
    if (m_chatId && !m_chatId->isEmpty()) {
        loadMuteStatusFromChatId(*m_chatId);
    }
    spawn(kUserProfilePageLogArea, loadBlockStatus());
    Timer::singleShot(kCommonGroupsDelay, this,
                      [this] { spawn(kUserProfilePageLogArea, loadCommonGroups()); });
    Timer::singleShot(kCountsDelay, this, [this] { findPrivateChatAndLoadCounts(); });

    spawn(kUserProfilePageLogArea, loadOfficialUsers());

    // Draws the page from what is known so far, such as the passed-in name and the cached nickname
    // colour, instead of leaving it blank until a reply arrives.
    rebuild();
    // Translated texts and theme colours are copied into the widgets when they are built, so a
    // change of language or theme needs a full rebuild and not just a repaint.
    followThemeAndLanguage(this, [this] {
        applyTheme();
        rebuild();
    });
    NIMBREL_CHECK(hasProviderContainer(), return );
    // The subscription is kept in a member so that it lasts beyond the constructor. It need not
    // fire at once, since checkIsContact() has already run above.
    m_contacts = providerContainer().listen(
        contactListProvider, [this](const QList<ContactItem> &) { checkIsContact(); }, FireImmediately::No);
}

UserProfilePage::~UserProfilePage()
{
    // The handler is registered under this object's address, so it has to be taken out while that
    // address still belongs to the page.
    removeUserStatusListener();
}

// The reference is to a list the page owns; a later loadCommonGroups() replaces its contents in
// place, so callers should not keep iterators across event loop turns.
const QList<Json> &UserProfilePage::commonGroups() const
{
    return *m_commonGroups;
}

// ---- derived values ----------------------------------------------------------------------------

QString UserProfilePage::displayName() const
{
    // The server's nickname goes first, then the name the page was opened with, then a translated
    // generic word. Empty strings are passed over: nickname "" with name "Ann" shows "Ann".
    if (m_nickname && !m_nickname->isEmpty()) {
        return *m_nickname;
    }
    if (m_name && !m_name->isEmpty()) {
        return *m_name;
    }
    return nimbrel::tr(u"user"_s);
}

// Compares both ids of the signed-in user with both ids of the page, so the answer can change once
// loadUserInfo() has set m_serverUserId. It is false when nobody is signed in.
bool UserProfilePage::isCurrentUser() const
{
    NIMBREL_CHECK(hasProviderContainer(), return false);
    const std::optional<User> &me = providerContainer().read(authServiceProvider).state().user;
    return me && namesSamePerson({me->uuid, me->id}, m_userId, m_serverUserId);
}

bool UserProfilePage::isOfficial() const
{
    // Until loadOfficialUsers() has delivered the set, nobody counts as official and no badge is
    // drawn.
    if (!m_officialUsers) {
        return false;
    }
    // The set may list the user under either id, so both are looked up; an empty server id is left
    // out.
    return m_officialUsers->contains(m_userId) ||
           (m_serverUserId && !m_serverUserId->isEmpty() && m_officialUsers->contains(*m_serverUserId));
}

// The label receives this text when the header is built, so passing time alone does not change it;
// the next rebuild does.
QString UserProfilePage::statusText() const
{
    return onlineStatusText({.loading = m_isLoading, .online = m_isOnline, .lastSeen = m_lastSeen},
                            clock().now());
}

// The band and the top bar both take these two colours, which keeps them looking like one surface.
QList<QColor> UserProfilePage::backgroundGradient() const
{
    const ColorPair pair = AvatarPalette::profileBackground(m_nicknameColor);
    return {pair.first, pair.second};
}

// The shared test for a contact row, used for the cached nickname colour as well as for the
// contact flag, so both agree on who the contact is. A contact without a uuid passes an empty
// string in its place.
bool UserProfilePage::contactMatchesUser(const QString &id, const std::optional<QString> &uuid) const
{
    return namesSamePerson({uuid.value_or(QString()), id}, m_userId, m_serverUserId);
}

// Gives an empty list when there is no provider container, so callers can loop over the result
// without a check of their own.
QList<ChatItem> UserProfilePage::chatRows() const
{
    NIMBREL_CHECK(hasProviderContainer(), return {});
    return providerContainer().read(chatListProvider).state().allChats();
}

// ---- loads -------------------------------------------------------------------------------------

void UserProfilePage::primeNicknameColorFromCaches()
{
    // A colour that is already set wins over the cached ones. Otherwise the contacts are tried
    // first and the chats second, which lets the first build use the right gradient before the
    // server has answered.
    if (m_nicknameColor && !m_nicknameColor->isEmpty()) {
        return;
    }
    NIMBREL_CHECK(hasProviderContainer(), return );
    for (const ContactItem &contact : providerContainer().read(contactListProvider).state()) {
        if (contactMatchesUser(contact.id, contact.uuid)) {
            if (contact.nicknameColor && !contact.nicknameColor->isEmpty()) {
                m_nicknameColor = contact.nicknameColor;
                return;
            }
            // The contact was found but has no colour. Looking at further contacts is pointless,
            // so the search moves on to the chat list.
            break;
        }
    }
    for (const ChatItem &chat : chatRows()) {
        if (chat.type == ChatType::Private && (chat.peerUserId == m_userId || chat.id == m_userId)) {
            if (chat.nicknameColor && !chat.nicknameColor->isEmpty()) {
                m_nicknameColor = chat.nicknameColor;
            }
            // The first matching private chat ends the search, whether or not it had a colour.
            return;
        }
    }
}

// Runs at start-up, whenever the contact list changes, and after loadUserInfo(), when the server
// id may reveal a match that the first id missed.
void UserProfilePage::checkIsContact()
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    bool found = false;
    for (const ContactItem &contact : providerContainer().read(contactListProvider).state()) {
        if (contactMatchesUser(contact.id, contact.uuid)) {
            found = true;
            break;
        }
    }
    // Rebuilds only if the answer flipped, because the contact list may change for reasons that
    // have nothing to do with this user. Before the first build there is nothing to refresh.
    if (found != m_isContact) {
        m_isContact = found;
        if (m_content) {
            rebuild();
        }
    }
}

// Fetches the profile and replaces the fields taken from it as a group. On failure they keep their
// values, and the page shows what it was opened with.
QCoro::Task<> UserProfilePage::loadUserInfo()
{
    const QPointer<UserProfilePage> self(this);
    const std::optional<QString> path = apiPath(u"/user/%1"_s, {m_userId});
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    // Without a path there is no request and no reply to end the loading state, so it is ended
    // here.
    if (!path) {
        m_isLoading = false;
        rebuild();
        co_return;
    }
    QCoro::Task<ApiResponse<Json>> request = providerContainer().read(apiClientProvider).get(*path);
    const ApiResponse<Json> reply = co_await request;
    // The page may have been closed while the request was running; from here on members may be
    // used only if it still exists.
    if (!self) {
        co_return;
    }
    // Cleared before the reply is judged, so that a failed load also ends the loading state; the
    // add-friend button is held back while it lasts.
    m_isLoading = false;
    if (!reply.isSuccess() || !reply.data || !reply.data->is_object()) {
        rebuild();
        co_return;
    }
    const Json &data = *reply.data;
    const QString avatar = userProfilePageTextOf(data, "avatar");
    m_username = optionalTextOf(data, "username");
    m_nickname = optionalTextOf(data, "nickname");
    m_bio = optionalTextOf(data, "bio");
    // A non-empty avatar is turned into a media URL. An avatar sent as "" is kept as an engaged
    // empty string, which beats the passed-in avatar in the value_or() chains, so a removed
    // picture disappears. If the key is missing the result is nullopt and the passed-in avatar
    // stays.
    m_profileAvatar = avatar.isEmpty() ? optionalTextOf(data, "avatar") : ApiConfig::getMediaUrl(avatar);
    // This also overwrites the colour taken from the caches: a reply without the key clears it.
    m_nicknameColor = optionalTextOf(data, "nickname_color");
    m_emojiAvatar = optionalTextOf(data, "emoji_avatar");
    // The id may arrive as a number or as text; as text it can be compared with the ids held
    // elsewhere.
    m_serverUserId = userProfilePageIdOf(data, "id");
    const auto status = data.find("status");
    // Only the integer 1 means online. A missing key, another number or a value of another type
    // means offline.
    m_isOnline = status != data.end() && status->is_number_integer() && status->get<qint64>() == 1;
    const auto pending = data.find("request_pending");
    m_isRequestPending = pending != data.end() && pending->is_boolean() && pending->get<bool>();
    const auto seen = data.find("last_seen");
    // A reply without the key leaves the known time alone, while null or a text that does not
    // parse clears it.
    if (seen != data.end()) {
        const std::optional<QDateTime> time =
            seen->is_string() ? parseIsoTime(QString::fromStdString(seen->get<std::string>())) : std::nullopt;
        m_lastSeen = time ? std::optional<QDateTime>(time->toLocalTime()) : std::nullopt;
    }
    rebuild();
    // Has to come after m_serverUserId is set, since contacts are matched on it too. It rebuilds a
    // second time only if the contact flag changes.
    checkIsContact();
}

void UserProfilePage::setupUserStatusListener()
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    const QPointer<UserProfilePage> self(this);
    // The handler captures a QPointer and not the bare page, so a frame that arrives after the
    // page is gone is dropped. The key carries the page's address, which lets removal name exactly
    // this handler.
    providerContainer()
        .read(webSocketServiceProvider)
        .registry()
        .registerHandler(
            kStatusEvent,
            [self](const Json &frame) {
                if (self) {
                    self->onStatusFrame(frame);
                }
            },
            WSHandlerKey{this, kStatusEvent});
    // Remembered so that removal happens only after a registration; without a provider container
    // none took place.
    m_statusHandlerRegistered = true;
}

// Can be called repeatedly: after the first removal the flag is down and further calls return at
// once. The key must be the same pair that was used to register.
void UserProfilePage::removeUserStatusListener()
{
    if (!m_statusHandlerRegistered) {
        return;
    }
    NIMBREL_CHECK(hasProviderContainer(), return );
    m_statusHandlerRegistered = false;
    providerContainer()
        .read(webSocketServiceProvider)
        .registry()
        .removeSpecificHandler(kStatusEvent, WSHandlerKey{this, kStatusEvent});
}

void UserProfilePage::onStatusFrame(const Json &frame)
{
    if (!frame.is_object()) {
        return;
    }
    // The id may come as a number or as text. Frames about other people reach this handler as well
    // and are dropped here.
    const std::optional<QString> user = userProfilePageIdOf(frame, "user_id");
    if (!user || !namesSamePerson({*user}, m_userId, m_serverUserId)) {
        return;
    }
    const auto online = frame.find("is_online");
    // Anything but a boolean true counts as offline, including a missing key.
    m_isOnline = online != frame.end() && online->is_boolean() && online->get<bool>();
    if (!m_isOnline) {
        // The moment the frame is handled is taken as the last-seen time. Coming online leaves the
        // old time in place.
        m_lastSeen = clock().now().toLocalTime();
    }
    rebuild();
}

// Copies the mute flag from the cached row of this chat. If the list has no such row, the flag
// keeps its value.
void UserProfilePage::loadMuteStatusFromChatId(const QString &chatId)
{
    for (const ChatItem &chat : chatRows()) {
        if (chat.id == chatId) {
            if (chat.isMuted != m_isMuted) {
                m_isMuted = chat.isMuted;
                if (m_content) {
                    rebuild();
                }
            }
            return;
        }
    }
}

// Fetches the list of blocked users and searches it for this one.
QCoro::Task<> UserProfilePage::loadBlockStatus()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<UserProfilePage> self(this);
    QCoro::Task<ApiResponse<Json>> request =
        providerContainer().read(apiClientProvider).get(u"/user/blocked"_s);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    // A failed request proves nothing either way, so the flag keeps its value and the error is
    // only logged.
    if (!reply.isSuccess() || !reply.data) {
        nimbrel::log(kUserProfilePageLogArea,
                     u"Load block status error: "_s + reply.message.value_or(QString::number(reply.code)));
        co_return;
    }
    // Stays false when the reply is a success but has no "list" array, so such a reply counts as
    // "not blocked".
    bool blocked = false;
    if (reply.data->is_object()) {
        const auto list = reply.data->find("list");
        if (list != reply.data->end() && list->is_array()) {
            for (const Json &entry : *list) {
                if (blockEntryMatches(entry, m_userId, m_serverUserId)) {
                    blocked = true;
                    break;
                }
            }
        }
    }
    // The flag decides whether the button says block or unblock, so the page is rebuilt only when
    // it changes.
    if (blocked != m_isBlocked) {
        m_isBlocked = blocked;
        rebuild();
    }
}

QCoro::Task<> UserProfilePage::loadCommonGroups()
{
    const QPointer<UserProfilePage> self(this);
    const std::optional<QString> path = apiPath(u"/user/%1/common-groups"_s, {m_userId});
    if (!path) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    QCoro::Task<ApiResponse<Json>> request = providerContainer().read(apiClientProvider).get(*path);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    if (reply.isSuccess() && reply.data && reply.data->is_object()) {
        QList<Json> groups;
        const auto list = reply.data->find("groups");
        if (list != reply.data->end() && list->is_array()) {
            for (const Json &group : *list) {
                // Entries that are not objects are dropped, and the number shown in the row counts
                // what is left: two groups and a null give 2.
                if (group.is_object()) {
                    groups.append(group);
                }
            }
        }
        *m_commonGroups = std::move(groups);
    }
    rebuild();
}

// Settles which private chat belongs to this user, since the media counts and media lists are
// asked for by chat id. The chat passed to the constructor wins; otherwise the cached chat list is
// searched.
void UserProfilePage::findPrivateChatAndLoadCounts()
{
    if (m_chatId && !m_chatId->isEmpty()) {
        m_privateChatId = m_chatId;
        spawn(kUserProfilePageLogArea, loadMediaCounts());
        loadMuteStatusFromChatId(*m_chatId);
        return;
    }
    for (const ChatItem &chat : chatRows()) {
        if (chat.type != ChatType::Private) {
            continue;
        }
        // Depending on the row, the user may appear as the peer's id, as the peer's uuid or as the
        // id of the chat itself, so all three are compared.
        if (chat.peerUserId == m_userId || chat.peerUserUuid == m_userId || chat.id == m_userId) {
            m_privateChatId = chat.id;
            m_isMuted = chat.isMuted;
            rebuild();
            spawn(kUserProfilePageLogArea, loadMediaCounts());
            return;
        }
    }
    // No row matched, but an id held from before is still good for asking for the counts.
    if (m_privateChatId) {
        spawn(kUserProfilePageLogArea, loadMediaCounts());
    }
}

QCoro::Task<> UserProfilePage::loadMediaCounts()
{
    // Without a private chat there is nothing to count, and the shared-media rows go on showing 0.
    if (!m_privateChatId) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<UserProfilePage> self(this);
    auto request = providerContainer().read(chatServiceProvider).getChatMediaCounts(*m_privateChatId);
    const auto reply = co_await request;
    // On failure the counts stay as they were, so numbers already on screen are not reset to 0.
    if (!self || !reply.isSuccess() || !reply.data) {
        co_return;
    }
    m_mediaCounts = *reply.data;
    rebuild();
}

QCoro::Task<> UserProfilePage::loadOfficialUsers()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<UserProfilePage> self(this);
    QCoro::Task<QSet<QString>> reading = providerContainer().read(officialUsersProvider).get();
    const QSet<QString> official = co_await reading;
    if (!self) {
        co_return;
    }
    // An empty set is stored as well; the optional then says "loaded, nobody listed" and no longer
    // "not loaded yet".
    m_officialUsers = official;
    rebuild();
}

// ---- navigation --------------------------------------------------------------------------------

void UserProfilePage::goBack()
{
    // An embedded page is not a route of its own, so there is nothing to pop; the desktop panel
    // around it is closed instead.
    if (m_presentation == Presentation::Embedded) {
        NIMBREL_CHECK(hasProviderContainer(), return );
        closeDesktopPanel(providerContainer());
        return;
    }
    if (Navigator *navigator = navigatorFor(this)) {
        navigator->maybePop();
    }
}

void UserProfilePage::showMediaList(const QString &title, const QString &kind)
{
    // The lists are fetched by chat id, and m_privateChatId stays unset until
    // findPrivateChatAndLoadCounts() has settled on a chat.
    if (!m_privateChatId) {
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"ch_no_chat_history"_s)));
        return;
    }
    if (Navigator *navigator = navigatorFor(this)) {
        navigator->pushPage(
            createPageRoute(new MediaListPage(*m_privateChatId, title, kind, ProfileVariant::User)));
    }
}

void UserProfilePage::showCommonGroups()
{
    // The list is empty both when there are no common groups and when they have not been loaded,
    // and the same message is shown for either.
    if (m_commonGroups->isEmpty()) {
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"ch_no_common_groups"_s)));
        return;
    }
    const QString name = m_name && !m_name->isEmpty() ? *m_name : nimbrel::tr(u"user"_s);
    if (Navigator *navigator = navigatorFor(this)) {
        navigator->pushPage(createPageRoute(new CommonGroupsPage(*m_commonGroups, name)));
    }
}

void UserProfilePage::showAvatarFullScreen()
{
    ModalOptions options;
    options.barrierColor = QColor(0, 0, 0, 222); // black at 87 %
    options.barrierDismissible = true;
    options.escapeDismisses = true;
    options.transition = ModalTransition::Fade;
    options.placement = ModalPlacement::Fill;
    // Uses the same name and avatar choice as buildHeader(), so that the picture flying out of the
    // header is the one that arrives.
    auto *screen =
        new AvatarFullScreen(displayName(), m_profileAvatar.value_or(m_avatar.value_or(QString())), m_userId);
    if (ModalRoute *route = ModalRoute::push(this, screen, options)) {
        // The header's avatar flies to the middle and back while it shows; otherwise it only fades.
        m_avatarFlight = HeroFlight::attach(route, m_headerAvatar, screen->avatar());
    }
}

void UserProfilePage::copyToClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    SnackBarHost::show(
        this, SnackBarOptions(nimbrel::tr(u"copied"_s)).withDuration(kUserProfilePageCopiedDuration));
}

// ---- screen ------------------------------------------------------------------------------------

void UserProfilePage::applyTheme()
{
    QPalette palette = this->palette();
    // The page fills its own background, and that fill is painted with the palette's Window
    // colour.
    palette.setColor(QPalette::Window, AppTheme::current().groupedBackground);
    setPalette(palette);
}

// The three shell widgets overlap and so cannot sit in a layout; their geometry is set by hand on
// each resize.
void UserProfilePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    m_topBar->setGeometry(0, 0, width(), m_topBar->sizeHint().height());
    placeBackground();
}

void UserProfilePage::placeBackground()
{
    // The band stays where it is while the content scrolls over it.
    m_background->setGeometry(0, 0, width(), kBackgroundHeight);
    // Keeps the band at the bottom of the stack, beneath the scroll area and the top bar.
    m_background->lower();
}

// Brings the whole page in line with the member fields. Pointers into the old content, such as
// m_headerAvatar and m_statusLabel, are replaced during the call, so code must not hold on to
// content widgets across it.
void UserProfilePage::rebuild()
{
    const QList<QColor> gradient = backgroundGradient();
    m_background->setColors(gradient);
    m_topBar->setColors(gradient);
    m_topBar->setTitle(displayName());
    // The signed-in user edits the profile; anybody else has the more-options button.
    const bool self = isCurrentUser();
    // The buttons are found by object name, so renaming one in the constructor without changing it
    // here would silently leave it out of the update.
    if (auto *edit = m_topBar->findChild<QToolButton *>(u"userProfileEdit"_s)) {
        edit->setText(nimbrel::tr(u"edit"_s));
        edit->setVisible(self);
    }
    if (auto *more = m_topBar->findChild<QToolButton *>(u"userProfileMore"_s)) {
        more->setVisible(!self);
    }

    // Read before the old content goes, because the shorter column that remains would pull the
    // scroll position back.
    const int scroll = m_scroll->verticalScrollBar()->value();
    if (m_content) {
        // Out of the page at once, deleted once the event that led here is over.
        m_columnLayout->removeWidget(m_content);
        // A widget without a parent is a window of its own, so it is hidden before it is detached.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = buildContent();
    // Index 0 puts the content ahead of the stretch. The centring matters when the standalone
    // width limit makes the content narrower than the column.
    m_columnLayout->insertWidget(0, m_content, 0, Qt::AlignHCenter | Qt::AlignTop);
    if (m_avatarFlight) {
        m_avatarFlight->setSource(m_headerAvatar); // the open full-screen avatar returns to the new one
    }
    // The scroll bar clamps the value to its range, so shorter content cannot leave it out of
    // bounds.
    m_scroll->verticalScrollBar()->setValue(scroll);
    placeBackground();
    m_topBar->raise();
    Q_EMIT rebuilt();
}

// Builds the column from top to bottom out of the current fields. On the signed-in user's own
// profile the action row, the add-friend button and the block and report section are left out.
QWidget *UserProfilePage::buildContent()
{
    const bool self = isCurrentUser();
    auto *content = new QWidget;
    content->setObjectName(u"userProfileContent"_s);
    if (m_presentation == Presentation::Standalone) {
        content->setMaximumWidth(kMaxRouteWidth);
    }
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, kUserProfilePageHeaderTop, 0, 0);
    column->setSpacing(0);

    column->addWidget(buildHeader());

    if (self) {
        column->addSpacing(kUserProfilePageSectionGap);
    } else {
        column->addSpacing(kUserProfilePageSectionGap);
        column->addWidget(buildActionRow());
        // The contact test may still lack the server id while the profile is loading, so the
        // button waits for the load to end instead of appearing and vanishing again for an
        // existing contact.
        if (!m_isContact && !m_isLoading) {
            column->addSpacing(kUserProfilePageSectionGap);
            column->addWidget(buildAddFriendButton());
        }
    }

    // Wraps rows in an inset card and puts the gap above it, so sections can be added or left out
    // without stray spacing. The object name goes on the card, not on the box around it.
    const auto section = [&](QList<QWidget *> rows, const QString &name) {
        auto *box = new QWidget;
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(kSectionInset, 0, kSectionInset, 0);
        auto *card = new ProfileSection(SectionVariant::User, std::move(rows));
        card->setObjectName(name);
        layout->addWidget(card);
        column->addSpacing(kUserProfilePageSectionGap);
        column->addWidget(box);
    };

    // Username and bio.
    QList<QWidget *> info;
    if (m_username && !m_username->isEmpty()) {
        // The row copies exactly what it shows, with the sign included: username "ann" puts "@ann"
        // on the clipboard.
        const QString handle = u"@"_s + *m_username;
        auto *cell = new ProfileInfoCell(handle, nimbrel::tr(u"username"_s), std::nullopt,
                                         [this, handle] { copyToClipboard(handle); });
        cell->setObjectName(u"userProfileUsername"_s);
        info.append(cell);
    }
    // Unlike the username, the bio row is always there and shows a placeholder when there is no
    // text, so this section is never empty.
    auto *bio = new ProfileInfoCell(m_bio && !m_bio->isEmpty() ? *m_bio : nimbrel::tr(u"no_bio"_s),
                                    nimbrel::tr(u"bio"_s));
    bio->setObjectName(u"userProfileBio"_s);
    info.append(bio);
    section(info, u"userProfileInfoSection"_s);

    // What the one-to-one conversation shares.
    struct CountRow {
        ProfileIcon icon;
        const char16_t *titleKey;
        // A pointer to member tells which counter a row shows, so one loop can serve all four
        // rows; the link row, for instance, reads ChatMediaCounts::link.
        qint64 wire::ChatMediaCounts::*count;
        QString kind;
        const char16_t *name;
    };
    const CountRow countRows[] = {
        {ProfileIcon::Photo, u"photos_and_videos", &wire::ChatMediaCounts::media, wire::ChatMediaKind::kMedia,
         u"userProfileMedia"},
        {ProfileIcon::Link, u"shared_links", &wire::ChatMediaCounts::link, wire::ChatMediaKind::kLink,
         u"userProfileLinks"},
        {ProfileIcon::File, u"files", &wire::ChatMediaCounts::file, wire::ChatMediaKind::kFile,
         u"userProfileFiles"},
        {ProfileIcon::Microphone, u"voice_messages", &wire::ChatMediaCounts::voice,
         wire::ChatMediaKind::kVoice, u"userProfileVoice"},
    };
    QList<QWidget *> counts;
    for (const CountRow &row : countRows) {
        const QString title = nimbrel::tr(QString::fromUtf16(row.titleKey));
        // Shows 0 until the counts have been loaded.
        const qint64 count = m_mediaCounts ? (*m_mediaCounts).*(row.count) : 0;
        // Copied out of the table because the tap handler captures it and runs long after
        // countRows has gone out of scope.
        const QString kind = row.kind;
        auto *cell = new ProfileCell({.icon = row.icon,
                                      .title = title,
                                      .trailing = ProfileCell::countTrailing(count),
                                      .onTap = [this, title, kind] { showMediaList(title, kind); }});
        cell->setObjectName(QString::fromUtf16(row.name));
        counts.append(cell);
    }
    section(counts, u"userProfileSharedSection"_s);

    // Groups in common.
    auto *groups = new ProfileCell(
        {.icon = ProfileIcon::Group,
         .iconColor = QColor(contacts_colors::kGroupGreen),
         .title = nimbrel::tr(u"common_groups"_s),
         .leadingText = QString::number(m_commonGroups->size()) + u' ' + nimbrel::tr(u"count_suffix"_s),
         .trailing = ProfileCell::arrowTrailing(),
         .onTap = [this] { showCommonGroups(); }});
    groups->setObjectName(u"userProfileCommonGroups"_s);
    section({groups}, u"userProfileGroupsSection"_s);

    if (!self) {
        auto *block =
            new ProfileCell({.title = m_isBlocked ? nimbrel::tr(u"unblock"_s) : nimbrel::tr(u"block_user"_s),
                             .titleColor = QColor(contacts_colors::kDestructiveRed),
                             .onTap = [this] {
                                 // The flag is read when the row is tapped, not when it is built,
                                 // so the dialog follows the state at that moment.
                                 if (m_isBlocked) {
                                     showUnblockDialog();
                                 } else {
                                     showBlockDialog();
                                 }
                             }});
        block->setObjectName(u"userProfileBlock"_s);
        auto *report = new ProfileCell({.title = nimbrel::tr(u"report"_s),
                                        .titleColor = QColor(contacts_colors::kDestructiveRed),
                                        .onTap = [this] { showReportPage(); }});
        report->setObjectName(u"userProfileReport"_s);
        section({block, report}, u"userProfileSafetySection"_s);
    }
    column->addSpacing(kUserProfilePageBottomGap);
    return content;
}

QWidget *UserProfilePage::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(u"userProfileHeader"_s);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The tap area wraps the avatar so that the click can be handled here without the avatar
    // widget knowing about it.
    auto *avatarTap = new Tappable([this] { showAvatarFullScreen(); });
    avatarTap->setObjectName(u"userProfileAvatar"_s);
    auto *avatarLayout = new QVBoxLayout(avatarTap);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    auto *avatar = new AvatarWidget({.name = displayName(),
                                     .avatar = m_profileAvatar.value_or(m_avatar.value_or(QString())),
                                     .id = m_userId,
                                     .nicknameColor = m_nicknameColor.value_or(QString()),
                                     .size = kUserProfilePageAvatarPx,
                                     .borderRadius = kUserProfilePageAvatarPx / 2.0});
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatarLayout->addWidget(avatar);
    // Each build makes a new avatar widget, so the pointer has to move along with it: the
    // full-screen view uses it as the place to fly from and return to.
    m_headerAvatar = avatar;
    column->addWidget(avatarTap, 0, Qt::AlignHCenter);

    auto *nameRow = new QWidget;
    nameRow->setObjectName(u"userProfileNameRow"_s);
    auto *nameLayout = new QHBoxLayout(nameRow);
    nameLayout->setContentsMargins(16, 0, 16, 0);
    nameLayout->setSpacing(6);
    // Together with the stretch after the last item this centres the name with its emoji and badge
    // as one group, however many of them are present.
    nameLayout->addStretch();
    auto *name = new ColoredNameWidget(displayName(), m_nicknameColor, kUserProfilePageNamePx,
                                       kUserProfilePageNameWeight, QColor(Qt::white));
    name->setObjectName(u"userProfileName"_s);
    nameLayout->addWidget(name);
    if (m_emojiAvatar && !m_emojiAvatar->isEmpty()) {
        auto *status = new EmojiStatusWidget(*m_emojiAvatar, kEmojiStatusPx);
        status->setObjectName(u"userProfileEmojiStatus"_s);
        nameLayout->addWidget(status);
    }
    if (isOfficial()) {
        auto *badge = new OfficialBadge;
        badge->setObjectName(u"userProfileOfficialBadge"_s);
        nameLayout->addWidget(badge);
    }
    nameLayout->addStretch();
    column->addWidget(nameRow);

    m_statusLabel = new QLabel(statusText());
    m_statusLabel->setObjectName(u"userProfileStatus"_s);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setFont(pixelFont(kUserProfilePageStatusPx, QFont::Normal, 0, font()));
    QColor statusColor(Qt::white);
    if (!m_isOnline) {
        statusColor.setAlphaF(kStatusOfflineOpacity);
    }
    // The HexArgb form carries the opacity into the style sheet: white at 0.7 becomes "#b3ffffff",
    // since 0.7 of 255 is about 179, or b3 in hex.
    m_statusLabel->setStyleSheet(u"color: %1;"_s.arg(statusColor.name(QColor::HexArgb)));
    column->addWidget(m_statusLabel);
    return header;
}

QWidget *UserProfilePage::buildActionRow()
{
    auto *row = new QWidget;
    row->setObjectName(u"userProfileActions"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(kSectionInset, 0, kSectionInset, 0);
    // A stretch goes before each button and one more follows the last, so four buttons sit between
    // five equal gaps.
    const auto add = [&](const QString &asset, const QString &labelKey, bool loading,
                         std::function<void()> onTap, const QString &name) {
        auto *button = new ProfileActionButton(u":/assets/icons/profile/"_s + asset, nimbrel::tr(labelKey),
                                               loading, std::move(onTap));
        button->setObjectName(name);
        layout->addStretch();
        layout->addWidget(button);
    };
    // This is the one button with a busy state, driven by m_isStartingChat, which is read when the
    // row is built; a change shows after the next rebuild.
    add(
        u"message.svg"_s, u"message"_s, m_isStartingChat, [this] { startChat(); }, u"userProfileMessage"_s);
    add(
        u"call.svg"_s, u"call"_s, false, [this] { startCall(CallType::Voice); }, u"userProfileCall"_s);
    add(
        u"video.svg"_s, u"video"_s, false, [this] { startCall(CallType::Video); }, u"userProfileVideo"_s);
    // Icon and label name what a tap will do, not the present state: a muted chat offers "unmute".
    add(
        m_isMuted ? u"unmute.svg"_s : u"mute.svg"_s, m_isMuted ? u"unmute"_s : u"mute"_s, false,
        [this] { toggleMute(); }, u"userProfileMute"_s);
    layout->addStretch();
    return row;
}

// Built only for a user who is not a contact. A pending request changes the label and dims the
// colour, while the click stays connected to addFriend() in both states.
QWidget *UserProfilePage::buildAddFriendButton()
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(kSectionInset, 0, kSectionInset, 0);
    auto *button = new QPushButton(m_isRequestPending ? nimbrel::tr(u"ct_request_pending"_s)
                                                      : nimbrel::tr(u"ct_add_friend"_s));
    button->setObjectName(u"userProfileAddFriend"_s);
    button->setFixedHeight(kAddFriendHeight);
    button->setIcon(personAddIcon());
    button->setIconSize(QSize(kAddFriendIconPx, kAddFriendIconPx));
    button->setCursor(Qt::PointingHandCursor);
    QColor blue = AppTheme::current().brand();
    if (m_isRequestPending) {
        // Only the background is dimmed, and the label stays fully white: an opacity of 0.6 gives
        // an alpha of 153, which the style sheet receives as 99 in hex.
        blue.setAlphaF(kPendingOpacity);
    }
    button->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: %2px; "
                          u"font-size: 16px; font-weight: 600; }"_s.arg(blue.name(QColor::HexArgb))
                              .arg(kAddFriendRadius));
    connect(button, &QPushButton::clicked, this, &UserProfilePage::addFriend);
    layout->addWidget(button);
    return box;
}

} // namespace nimbrel
