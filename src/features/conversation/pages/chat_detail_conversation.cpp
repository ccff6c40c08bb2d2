// The conversation screen's header, bars, pinned bar and friend guard: the members of
// ChatDetailPage that build and drive them.

#include "features/conversation/pages/chat_detail_conversation.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/system_settings_service.h"
#include "core/services/api/websocket_provider.h"
#include "core/services/api/websocket_service.h"
#include "core/services/call_service.h"
#include "core/services/global_haptics.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/snack_bar_host.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/conversation/pages/chat_detail_page.h"
#include "features/conversation/widgets/conversation_header.h"
#include "features/conversation/widgets/conversation_rules.h"
#include "features/conversation/widgets/membership_bars.h"
#include "features/conversation/widgets/need_friend_dialog.h"
#include "features/conversation/widgets/pinned_message_bar.h"
#include "features/profiles/pages/join_requests_page.h"
#include "shared/navigation/app_navigation.h"
#include "shared/navigation/desktop_state.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

// How long a typing user counts without a further "start" frame; each such frame begins a new
// period in onTypingFrame.
constexpr auto kTypingExpiry = std::chrono::seconds{5};
constexpr auto kPendingSnackDuration = std::chrono::seconds{2};
constexpr double kPendingSnackRadius = 10;

// A missing key and a value that is not a string both give nullopt. Callers compare the result
// directly, and nullopt equals no text, so a malformed frame fails the comparison instead of
// throwing.
std::optional<QString> jsonText(const Json &frame, const char *key)
{
    const auto it = frame.find(key);
    if (it == frame.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

// The function-local static is handed out by mutable reference: assigning to it changes the opener
// for every conversation screen in the process, until it is assigned again.
ConversationParts::AddFriendOpener &ConversationParts::addFriendOpener()
{
    static AddFriendOpener opener = [](QWidget *context, AddFriendTarget target) {
        return showAddFriendDialog(context, std::move(target));
    };
    return opener;
}

// Takes the typing handler out of the registry that setupTypingListener put it in. The service may
// have gone first, in which case the QPointer is null and there is nothing to unregister.
ConversationParts::~ConversationParts()
{
    if (webSocket && !typingHandlerId.isEmpty()) {
        webSocket->registry().unregisterHandler(typingHandlerId);
    }
}

// Builds the bars first and subscribes afterwards, because the subscriptions fire immediately and
// their callbacks write to the header and the bars. Needs the slots from buildLayers and the
// constructor's decision about m_messages.
void ChatDetailPage::installConversationParts()
{
    m_parts = std::make_unique<ConversationParts>();
    ConversationParts &parts = *m_parts;

    // The header takes the default bar's place, with the same back button (or embedded gap).
    auto *slotLayout = static_cast<QBoxLayout *>(m_headerSlot->layout());
    QWidget *leading = slotLayout->count() > 0 ? slotLayout->itemAt(0)->widget() : nullptr;
    if (leading) {
        // Taking the widget out of the layout neither deletes nor reparents it, so the same back
        // button, with its unread subscription, passes on to the new header.
        slotLayout->removeWidget(leading);
    } else {
        leading = buildBackButton();
    }
    m_title->hide();
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_headerSlot->setAutoFillBackground(false);
    m_headerSlot->setFixedHeight(ConversationHeader::kContentHeight);
    parts.header = new ConversationHeader(
        {.chatId = m_args.chatId, .name = m_args.name, .avatar = m_args.avatar, .type = m_args.chatType},
        leading, m_headerSlot);
    slotLayout->addWidget(parts.header, 1);
    connect(parts.header, &ConversationHeader::infoRequested, this, &ChatDetailPage::showChatInfo);

    parts.joinRequestBar = new JoinRequestBar(m_barsSlot);
    m_barsSlot->layout()->addWidget(parts.joinRequestBar);
    connect(parts.joinRequestBar, &JoinRequestBar::clicked, this, &ChatDetailPage::openJoinRequests);
    parts.friendBanner = new FriendBanner(m_barsSlot);
    m_barsSlot->layout()->addWidget(parts.friendBanner);
    // Reads the details at the moment of the click, not when the banner was built, and does
    // nothing while no peer id is known.
    connect(parts.friendBanner, &FriendBanner::addFriendRequested, this, [this] {
        const std::optional<wire::Chat> &c = m_parts->details.value;
        if (c && c->targetUserId) {
            spawn(u"Chat", requestFriendFromChat(*c->targetUserId, c->name.value_or(m_args.name)));
        }
    });

    parts.pinnedBar = new PinnedMessageBar(m_args.chatId, m_args.chatType == ChatType::Private,
                                           [self = QPointer<ChatDetailPage>(this)](const QString &id) {
                                               if (self) {
                                                   spawn(u"Chat", self->jumpToMessageById(id));
                                               }
                                           });
    m_pinnedSlot->layout()->addWidget(parts.pinnedBar);

    parts.membershipBar = new MembershipBar(m_bottomArea);
    m_bottomArea->layout()->addWidget(parts.membershipBar);
    connect(parts.membershipBar, &MembershipBar::joinRequested, this,
            [this](bool isChannel) { spawn(u"Chat", joinChat(isChannel)); });

    // The page watches its messages only with a container, while signed in.
    if (m_messages) {
        ProviderContainer &c = providerContainer();
        parts.pinnedBar->followPinnedMessages();
        // Must precede the details subscription: its immediate callback reaches
        // refreshBottomChoice, which takes a non-empty myUuid to mean signed in.
        if (const std::optional<User> &user = c.read(authServiceProvider).state().user) {
            parts.myUuid = user->uuid;
        }
        // The immediate call settles the bars from details already held, without waiting for the
        // next change.
        parts.detailsWatch = c.listen(
            chatDetailProvider(m_args.chatId),
            [this](const ChatDetailState &state) { onConversationDetails(state); }, FireImmediately::Yes);
        // Gives the header this conversation's row from the chat list, or nullopt when the list
        // has no such row, so a removed row doesn't linger in the header.
        parts.rowWatch = c.listen(
            chatListProvider,
            [this](const ChatListState &state) {
                for (const ChatItem &row : state.allChats()) {
                    if (row.id == m_args.chatId) {
                        m_parts->header->setListRow(row);
                        return;
                    }
                }
                m_parts->header->setListRow(std::nullopt);
            },
            FireImmediately::Yes);
        // The official lists: empty until the settings have loaded.
        spawn(u"Chat", [](QPointer<ChatDetailPage> self) -> QCoro::Task<> {
            // The page comes in as a parameter, not a capture: parameters are copied into the
            // coroutine frame, while captures would die with the temporary lambda at the first
            // suspension.
            QCoro::Task<QSet<QString>> loadingUsers = providerContainer().read(officialUsersProvider).get();
            QSet<QString> users = co_await loadingUsers;
            if (!self) {
                co_return;
            }
            QCoro::Task<QSet<QString>> loadingChats = providerContainer().read(officialChatsProvider).get();
            QSet<QString> chats = co_await loadingChats;
            // Both sets are handed over together, after the second wait, so the header doesn't see
            // one without the other.
            if (self && self->m_parts) {
                self->m_parts->header->setOfficialSets(std::move(users), std::move(chats));
            }
        }(this));
    }
    followThemeAndLanguage(parts.header, [this] {
        m_parts->header->rebuild();
        m_parts->friendBanner->update();
        m_parts->joinRequestBar->update();
        m_parts->membershipBar->update();
        m_parts->pinnedBar->update();
    });
    // Also needed without a container, when no subscription has fired and the bars have to be
    // settled from the arguments alone.
    refreshConversationParts();
}

// Stores the details the bars work from. The first loading state passes through, so the bars can
// tell loading from loaded; later loading states are dropped, or the bars would flicker on each
// invalidate.
void ChatDetailPage::onConversationDetails(const ChatDetailState &state)
{
    ConversationParts &parts = *m_parts;
    // While discarded details load again, the bars keep the previous ones.
    if (state.isLoading && parts.detailsLoadedOnce) {
        return;
    }
    // Once true it stays true, whatever later states say.
    parts.detailsLoadedOnce = parts.detailsLoadedOnce || !state.isLoading;
    parts.details = state;
    refreshConversationParts();
}

// Derives each bar from the stored details and the chat type the screen was opened with. It keeps
// no state between calls, so it can run again after any change, such as a friend request just
// sent.
void ChatDetailPage::refreshConversationParts()
{
    ConversationParts &parts = *m_parts;
    parts.header->setDetails(parts.details);
    const std::optional<wire::Chat> &c = parts.details.value;
    const ChatType type = m_args.chatType;

    FriendBanner::Mode banner = FriendBanner::Mode::Hidden;
    // Until details arrive the banner stays hidden: an unknown canMessage is not treated as a
    // refusal.
    if (type == ChatType::Private && c && !c->canMessage) {
        // Either source is enough for Pending: the loaded details, or m_friendRequestSent, which
        // is set here on the client before the details have been loaded again.
        banner = c->friendRequestPending || m_friendRequestSent ? FriendBanner::Mode::Pending
                                                                : FriendBanner::Mode::NeedFriend;
    }
    parts.friendBanner->setMode(banner);
    // A count of 0 is passed for private chats, for missing details and for plain members. With 4
    // pending requests, a role above member gets 4 and a member gets 0.
    parts.joinRequestBar->setCount(
        type != ChatType::Private && c && c->myRole > wire::ChatRole::kMember ? c->pendingJoinCount : 0);
    // In a private chat both sides may unpin; elsewhere it takes loaded details with at least the
    // admin role.
    parts.pinnedBar->setCanUnpin(type == ChatType::Private || (c && c->myRole >= wire::ChatRole::kAdmin));
    refreshBottomChoice();
}

// Decides whether the composer or the membership bar fills the bottom area, and swaps them. Runs
// after details, mute status or selection mode change, so repeated calls with the same answer must
// leave the widgets alone.
void ChatDetailPage::refreshBottomChoice()
{
    ConversationParts &parts = *m_parts;
    BottomInputs in{.type = m_args.chatType,
                    .details = parts.details,
                    .signedIn = parts.myUuid && !parts.myUuid->isEmpty(),
                    .now = clock().now()};
    // The mute status is watched only while the decision reaches it.
    BottomInputs probe = in;
    // A trial run of the rules as if the user were muted. If the answer is the muted text, no
    // earlier rule has decided and the real mute status matters; any other answer makes the status
    // irrelevant.
    probe.mute = {.isLoading = false, .value = wire::MuteStatus{.isMuted = true}};
    const bool needsMute = chooseBottomArea(probe).textKey == u"cd_you_are_muted";
    if (needsMute && !parts.mute) {
        NIMBREL_CHECK(hasProviderContainer(), return );
        parts.muteKey = MuteStatusKey{m_args.chatId, *parts.myUuid};
        // A change of the mute status comes back through this same method. The watch then exists
        // already, so the second pass reads it instead of making another.
        parts.mute = providerContainer().watch(myMuteStatusProvider(*parts.muteKey), [this] {
            if (m_parts) {
                refreshBottomChoice();
            }
        });
    } else if (!needsMute && parts.mute) {
        // Dropping the watch ends its callbacks as soon as another rule decides.
        parts.mute.reset();
    }
    if (parts.mute) {
        in.mute = parts.mute->state();
    } else {
        in.mute = {.isLoading = needsMute};
    }
    // Selection mode and voice recording bypass the rules with a default choice, even for a user
    // whom the rules would give a bar.
    const BottomChoice choice =
        m_isSelectionMode || m_isRecordingVoice ? BottomChoice{} : chooseBottomArea(in);
    const bool showBar = choice.kind != BottomKind::Composer;
    // The list doubles as the "already hidden" mark. While it has entries a further call hides
    // nothing more, so the record of what to restore stays as it was.
    if (showBar && parts.hiddenComposer.isEmpty()) {
        for (QWidget *child : m_bottomArea->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // isVisibleTo ignores whether the page itself is on screen, which matters because the
            // first call comes from the constructor. Children hidden for other reasons are not
            // recorded and so are not shown later.
            if (child != parts.membershipBar && child->isVisibleTo(m_bottomArea)) {
                parts.hiddenComposer.append(child);
                child->hide();
            }
        }
    } else if (!showBar) {
        // Strips can be deleted while hidden, so each pointer is tested before it is shown again.
        for (const QPointer<QWidget> &child : std::as_const(parts.hiddenComposer)) {
            if (child) {
                child->show();
            }
        }
        parts.hiddenComposer.clear();
    }
    parts.membershipBar->setChoice(choice);
}

// ---- profile and calls ---------------------------------------------------------------------------

void ChatDetailPage::showChatInfo()
{
    const ChatDetailState &details = m_parts->details;
    // The conditional makes a temporary copy, and binding it to a const reference keeps it alive
    // for the whole method.
    const std::optional<wire::Chat> &c = details.isLoading ? std::nullopt : details.value;
    const QString peer = c && c->targetUserId ? *c->targetUserId : m_args.chatId;
    // An embedded page opens no route: it writes the profile to show into desktopProfileProvider
    // and stops there.
    if (isEmbedded()) {
        NIMBREL_CHECK(hasProviderContainer(), return );
        DesktopProfileInfo info{.id = m_args.chatId, .name = m_args.name, .avatar = m_args.avatar};
        switch (m_args.chatType) {
        case ChatType::Group:
            info.type = DesktopPanelType::groupProfile;
            break;
        case ChatType::Channel:
            info.type = DesktopPanelType::channelProfile;
            break;
        case ChatType::Private:
            info.type = DesktopPanelType::userProfile;
            // A user's profile is keyed by the peer, so the conversation id has to travel
            // separately in chatId.
            info.id = peer;
            info.chatId = m_args.chatId;
            break;
        }
        providerContainer().read(desktopProfileProvider).set(info);
        return;
    }
    switch (m_args.chatType) {
    case ChatType::Group:
        AppNavigation::openGroupProfile(this, m_args.avatar, m_args.chatId, m_args.name);
        break;
    case ChatType::Channel:
        AppNavigation::openChannelProfile(this, m_args.avatar, m_args.chatId, m_args.name);
        break;
    case ChatType::Private:
        AppNavigation::openUserProfile(this, m_args.name, peer, m_args.avatar, m_args.chatId);
        break;
    }
}

void ChatDetailPage::startCall(bool video)
{
    Q_EMIT callRequested(video);
    spawn(u"Chat", runStartCall(video));
}

// Copies peer, name and avatar before the wait, preferring loaded details to the arguments, so a
// reload during the call set-up can't change them.
QCoro::Task<> ChatDetailPage::runStartCall(bool video)
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<ChatDetailPage> self(this);
    const std::optional<wire::Chat> c =
        m_parts && !m_parts->details.isLoading ? m_parts->details.value : std::nullopt;
    const QString peer = c && c->targetUserId ? *c->targetUserId : m_args.chatId;
    const QString name = c && c->name ? *c->name : m_args.name;
    const std::optional<QString> avatar = c && c->avatar ? c->avatar : m_args.avatar;
    // Held weakly because the service is asked for its error text after the wait.
    QPointer<CallService> calls = &providerContainer().read(callServiceProvider);
    GlobalHaptics::medium();
    QCoro::Task<bool> starting =
        calls->startCall(avatar, name, peer, video ? CallType::Video : CallType::Voice);
    const bool placed = co_await starting;
    // A placed call needs nothing more from here; a page that is gone has nowhere to show the
    // error.
    if (placed || !self) {
        co_return;
    }
    const QString error =
        calls && calls->errorMessage() ? *calls->errorMessage() : nimbrel::tr(u"cd_start_call_failed"_s);
    SnackBarHost::show(this, SnackBarOptions(error));
}

// ---- typing --------------------------------------------------------------------------------------

void ChatDetailPage::setupTypingListener()
{
    // A non-empty id means the handler is registered, so a second call adds no second one.
    if (!m_parts || !m_parts->typingHandlerId.isEmpty()) {
        return;
    }
    NIMBREL_CHECK(hasProviderContainer(), return );
    WebSocketService &ws = providerContainer().read(webSocketServiceProvider);
    m_parts->webSocket = &ws;
    const QPointer<ChatDetailPage> self(this);
    // The registry can outlive the page, so the handler holds the page weakly.
    m_parts->typingHandlerId = ws.registry().registerHandler(u"typing"_s, [self](const Json &frame) {
        if (self) {
            self->onTypingFrame(frame);
        }
    });
    m_typingHandlerId = m_parts->typingHandlerId;
}

// Keeps the set of users now typing and one expiry timer per user, then passes the set's size to
// the header. Frames for another conversation, without a user id or from the user's own account
// are dropped.
void ChatDetailPage::onTypingFrame(const Json &frame)
{
    if (!frame.is_object() || jsonText(frame, "chat_id") != m_args.chatId) {
        return;
    }
    const std::optional<QString> user = jsonText(frame, "user_id");
    if (!user || user == m_parts->myUuid) {
        return;
    }
    // take() removes the old timer from the map before anything else, so a repeated "start"
    // replaces the period instead of adding a second timer, and a stop leaves none behind.
    if (Timer *old = m_typingExpiryTimers.take(*user)) {
        old->stop();
        old->deleteLater();
    }
    if (jsonText(frame, "action") == u"start") {
        m_typingUsers.insert(*user);
        auto *timer = new Timer(this);
        timer->setSingleShot(true);
        connect(timer, &Timer::timeout, this, [this, timer, id = *user] {
            // Acts only if it is still the timer on record for this user; a timer replaced
            // meanwhile must not end the newer period.
            if (m_typingExpiryTimers.value(id) == timer) {
                m_typingExpiryTimers.remove(id);
                m_typingUsers.remove(id);
                m_typingCount = int(m_typingUsers.size());
                m_parts->header->setTypingCount(m_typingCount);
            }
            timer->deleteLater();
        });
        timer->start(kTypingExpiry);
        m_typingExpiryTimers.insert(*user, timer);
    } else {
        // Anything other than "start", a missing action included, counts as having stopped.
        m_typingUsers.remove(*user);
    }
    // Taken from the set and not counted up and down: if two users type and one sends "start"
    // again, it stays 2.
    m_typingCount = int(m_typingUsers.size());
    m_parts->header->setTypingCount(m_typingCount);
}

// ---- joining -------------------------------------------------------------------------------------

QCoro::Task<> ChatDetailPage::joinChat(bool isChannel)
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<ChatDetailPage> self(this);
    // The id and the result are all that cross the wait; the page is tested before its members are
    // used again.
    QCoro::Task<JoinChatResult> joining =
        providerContainer().read(chatListProvider).joinChatFromServer(m_args.chatId);
    const JoinChatResult result = co_await joining;
    if (!self) {
        co_return;
    }
    const auto snack = [this](const QString &text) { SnackBarHost::show(this, SnackBarOptions(text)); };
    if (result.success && result.requiresApproval) {
        snack(result.message && !result.message->isEmpty()
                  ? *result.message
                  : nimbrel::tr(isChannel ? u"cd_subscribe_request_submitted"_s
                                          : u"cd_join_request_submitted"_s));
        // The details are loaded again so that the membership bar is chosen from the server's view
        // of the request.
        providerContainer().invalidate(chatDetailProvider(m_args.chatId));
    } else if (result.success) {
        providerContainer().invalidate(chatDetailProvider(m_args.chatId));
        snack(nimbrel::tr(isChannel ? u"cd_channel_subscribed"_s : u"cd_group_joined"_s));
    } else {
        // A message from the server takes precedence; an empty one counts as none.
        snack(result.error && !result.error->isEmpty()
                  ? *result.error
                  : nimbrel::tr(isChannel ? u"cd_subscribe_failed"_s : u"cd_join_failed"_s));
    }
}

// ---- friend guard --------------------------------------------------------------------------------

bool ChatDetailPage::guardFriendship()
{
    // Returns true when the send has to stop, and then the user has been told why. It takes the
    // loaded chat type, where refreshConversationParts uses the type from the arguments.
    if (currentChatType() != ChatType::Private || !m_parts) {
        return false;
    }
    const ChatDetailState &details = m_parts->details;
    // Unknown details let the send go ahead; it is stopped only on a loaded refusal.
    if (details.isLoading || !details.value || details.value->canMessage) {
        return false;
    }
    const wire::Chat &c = *details.value;
    GlobalHaptics::light();
    if (!c.friendRequestPending && !m_friendRequestSent) {
        if (c.targetUserId && !c.targetUserId->isEmpty()) {
            spawn(u"Chat", showNeedFriendSheet(*c.targetUserId, c.name.value_or(m_args.name)));
        } else {
            // Without the peer's id no request can be offered; say why the send stopped.
            SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"ct_need_friend_desc"_s)));
        }
        return true;
    }
    // Clears the bar on show first, so the pending notice replaces it on repeated attempts.
    if (SnackBarHost *bars = SnackBarHost::of(this)) {
        bars->hideCurrent();
    }
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"ct_banner_pending"_s))
                                 .withRadius(kPendingSnackRadius)
                                 .withDuration(kPendingSnackDuration));
    return true;
}

// The strings come by value because the coroutine reads them after the question has been answered,
// when the caller's own are gone.
QCoro::Task<> ChatDetailPage::showNeedFriendSheet(QString peerId, QString name)
{
    if (peerId.isEmpty()) {
        co_return;
    }
    const QPointer<ChatDetailPage> self(this);
    dismissKeyboardAndEmoji();
    QCoro::Task<bool> asking = askToAddFriend(this);
    const bool add = co_await asking;
    if (add && self) {
        QCoro::Task<> requesting = requestFriendFromChat(peerId, name);
        co_await requesting;
    }
}

QCoro::Task<> ChatDetailPage::requestFriendFromChat(QString peerId, QString name)
{
    if (peerId.isEmpty()) {
        co_return;
    }
    const QPointer<ChatDetailPage> self(this);
    // This reference into m_parts is used before the wait only, since the page may be gone
    // afterwards.
    const std::optional<wire::Chat> &c = m_parts->details.value;
    QCoro::Task<std::optional<AddFriendResult>> adding = ConversationParts::addFriendOpener()(
        this, {.userId = peerId, .displayName = name, .avatar = c ? c->avatar : std::nullopt});
    const std::optional<AddFriendResult> result = co_await adding;
    // No result means the dialog ended without an answer, which changes nothing here.
    if (!self || !result) {
        co_return;
    }
    switch (result->status) {
    case AddFriendStatus::Added:
        NIMBREL_CHECK(hasProviderContainer(), co_return );
        // Now friends: fresh details bring canMessage, and through it the banner and the send
        // guard, up to date.
        providerContainer().invalidate(chatDetailProvider(m_args.chatId));
        break;
    case AddFriendStatus::Requested:
        // Remembered on the page so the banner and guardFriendship say Pending at once, without a
        // reload.
        m_friendRequestSent = true;
        refreshConversationParts();
        break;
    case AddFriendStatus::Failed:
        break;
    }
}

// ---- join requests -------------------------------------------------------------------------------

void ChatDetailPage::openJoinRequests()
{
    // The nearest navigator above the page wins, so a page inside a nested one opens its requests
    // there; the root navigator is the fallback.
    Navigator *navigator = nullptr;
    for (QWidget *w = parentWidget(); w && !navigator; w = w->parentWidget()) {
        navigator = qobject_cast<Navigator *>(w);
    }
    if (!navigator) {
        navigator = rootNavigatorKey.currentNavigator();
    }
    if (!navigator) {
        return;
    }
    // Created after the navigator is certain, as an early return would otherwise leave a page
    // without an owner.
    auto *page = new JoinRequestsPage(m_args.chatId, m_args.chatType);
    // When the page goes, the count is asked for again.
    connect(page, &QObject::destroyed, this, [this] {
        NIMBREL_CHECK(hasProviderContainer(), return );
        providerContainer().invalidate(chatDetailProvider(m_args.chatId));
    });
    navigator->pushPage(createPageRoute(page));
}

} // namespace nimbrel
