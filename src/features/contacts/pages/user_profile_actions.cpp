// What a user's profile does to the user: open the conversation, call, mute, befriend, unfriend,
// block, report, share or send the contact, search and clear the conversation. Every flow reports
// its outcome in a snack bar on the page and stops quietly once the page is gone; the server-side
// effect (and, when clearing, the local deletion) still completes.

#include "features/contacts/pages/user_profile_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/services/alert_feedback.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_path.h"
#include "core/services/api/chat_service.h"
#include "core/services/call_service.h"
#include "core/services/storage/local_database.h"
#include "core/services/storage/local_db_provider.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/snack_bar_host.h"
#include "features/chat/providers/chat_item.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/chat/providers/message_list_provider.h"
#include "features/contacts/pages/report_page.h"
#include "features/contacts/providers/contact_list_provider.h"
#include "features/contacts/utils/stored_messages.h"
#include "features/contacts/widgets/add_friend_dialog.h"
#include "features/contacts/widgets/friend_selector_sheet.h"
#include "features/contacts/widgets/share_contact_sheet.h"
#include "features/profiles/pages/search_messages_page.h"
#include "features/profiles/widgets/profile_kit.h"
#include "shared/navigation/desktop_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr auto kMuteSnackDuration = 1s;
const QColor kSuccessGreen(0x34, 0xc7, 0x59);
const QColor kFailureRed(0xff, 0x3b, 0x30);
const QString kUserProfileActionsLogArea = u"UserProfile"_s;
const QString kUserProfileActionsCheck = u"✓  "_s;

// Looks for the nearest Navigator above the widget and falls back to the root one, so pages open
// inside the area that holds the profile when it has its own. The result can be null, and the
// callers test it.
Navigator *userProfileActionsNavigatorOf(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            return navigator;
        }
    }
    return rootNavigatorKey.currentNavigator();
}

// The "uuid" of a "/chat/create" reply's data; none when the reply is refused or has none.
std::optional<QString> createdChatUuid(const ApiResponse<Json> &reply)
{
    if (!reply.isSuccess() || !reply.data || !reply.data->is_object()) {
        return std::nullopt;
    }
    // A missing "uuid", one that is not a string and an empty one all come out as no value, so
    // callers have a single case to test before they put the id into a path or a message.
    const auto uuid = reply.data->find("uuid");
    if (uuid == reply.data->end() || !uuid->is_string()) {
        return std::nullopt;
    }
    const QString id = QString::fromStdString(uuid->get<std::string>());
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

// Used wherever a flow needs the conversation's id from "/chat/create". Json::array keeps the
// member ids a list although there is just one.
Json privateChatBody(const QString &userId)
{
    return {{"type", 1}, {"member_ids", Json::array({userId})}};
}

// An action sheet whose entries close it first, then act.
void showConfirmingSheet(QWidget *context, ProfileSheetOptions options)
{
    // The entries need the sheet, but it does not exist until showProfileActionSheet returns. They
    // therefore share one slot that is filled at the end, and the QPointer in it turns null once
    // the sheet is destroyed.
    auto sheet = std::make_shared<QPointer<ProfileActionSheet>>();
    for (ProfileSheetItem &item : options.items) {
        // The old action is moved into the capture before the new function is assigned to onTap,
        // so the wrapper holds the original action and does not call itself.
        item.onTap = [sheet, action = std::move(item.onTap)] {
            if (*sheet) {
                closeActionSheetOf(*sheet);
            }
            action();
        };
    }
    options.cancelText = nimbrel::tr(u"cancel"_s);
    *sheet = showProfileActionSheet(context, std::move(options));
}

} // namespace

// ---- helpers -----------------------------------------------------------------------------------

QString UserProfilePage::nameOrUser() const
{
    // A missing name and an empty one are treated alike. Besides being shown, the result is passed
    // on as the conversation's and the call's name.
    return m_name && !m_name->isEmpty() ? *m_name : nimbrel::tr(u"user"_s);
}

// Same rule as nameOrUser with another fallback word, meant for the questions in the block,
// unblock and clear sheets.
QString UserProfilePage::nameOrThisUser() const
{
    return m_name && !m_name->isEmpty() ? *m_name : nimbrel::tr(u"ch_this_user"_s);
}

// Prefers the id the server gave and falls back to the one the page was opened with. Adding,
// removing, the contact card and clearing use this id, while chat creation for messages and
// muting, calls, blocking, reports and search use m_userId; keep the two apart when changing a
// flow.
QString UserProfilePage::friendshipId() const
{
    return m_serverUserId && !m_serverUserId->isEmpty() ? *m_serverUserId : m_userId;
}

void UserProfilePage::showSnack(const QString &text)
{
    SnackBarHost::show(this, SnackBarOptions(text).fixed());
}

void UserProfilePage::showFloatingSnack(const QString &text, const std::optional<QColor> &background)
{
    SnackBarOptions options(text);
    // Without a colour the options keep their own background. withBackground returns the changed
    // options, so the result must be assigned back.
    if (background) {
        options = options.withBackground(*background);
    }
    SnackBarHost::show(this, options);
}

Json UserProfilePage::contactCard() const
{
    // The avatar loaded with the profile wins over the one passed to the page, and an empty string
    // stands for neither. Other unknown values become empty strings too, so the card has the same
    // keys for any user.
    const QString avatar =
        m_profileAvatar && !m_profileAvatar->isEmpty() ? *m_profileAvatar : m_avatar.value_or(QString());
    return {{"user_id", friendshipId()},
            {"nickname", displayName()},
            {"username", m_username.value_or(QString())},
            {"avatar", avatar},
            {"bio", m_bio.value_or(QString())},
            {"nickname_color", m_nicknameColor.value_or(QString())},
            {"emoji_avatar", m_emojiAvatar.value_or(QString())}};
}

QString UserProfilePage::contactText() const
{
    const QString username = m_username.value_or(QString());
    const QString handle = username.isEmpty() ? QString() : u"@"_s + username;
    const QString text = displayName() + u'\n' + handle + u'\n' + m_bio.value_or(QString()) + u'\n';
    // Trimming removes the line breaks that empty parts leave at the end: a name alone gives
    // "Name\n\n\n" and becomes "Name". A missing username before a bio still leaves its empty line
    // in the middle.
    return text.trimmed();
}

// ---- message and calls -------------------------------------------------------------------------

void UserProfilePage::startChat()
{
    // QCoro tasks start running at once, so runStartChat has normally raised this flag before the
    // first click returns, and a second click during the wait ends here.
    if (m_isStartingChat) {
        return;
    }
    spawn(kUserProfileActionsLogArea, runStartChat());
}

QCoro::Task<> UserProfilePage::runStartChat()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    ProviderContainer &container = providerContainer();
    if (m_presentation == Presentation::Embedded && m_chatId && !m_chatId->isEmpty()) {
        // Opened beside that very conversation: it shows already.
        closeDesktopPanel(container);
        co_return;
    }
    // Everything after the co_await depends on this pointer: the page may be closed while the
    // server creates the conversation.
    const QPointer<UserProfilePage> self(this);
    m_isStartingChat = true;
    rebuild();
    QCoro::Task<std::optional<ChatItem>> creating =
        container.read(chatListProvider).createPrivateChatFromServer(m_userId, nameOrUser(), m_avatar);
    const std::optional<ChatItem> row = co_await creating;
    if (!self) {
        co_return;
    }
    if (row) {
        // The rail stays where it is; a page shown as a route stays open.
        container.read(selectedChatInfoProvider)
            .set(SelectedChatInfo{
                .chatId = row->id, .name = nameOrUser(), .avatar = m_avatar, .type = ChatType::Private});
        // The info was set one step earlier, so code that reacts to the new id can already read
        // the matching name and avatar.
        container.read(selectedChatIdProvider).set(row->id);
        container.read(desktopProfileProvider).set(DesktopProfileInfo::closed());
    }
    // Closing the desktop profile can take this page with it, so the pointer is tested again
    // although nothing was awaited in between.
    if (!self) {
        co_return;
    }
    // Also reached when no conversation came back: the selection is then unchanged, and the button
    // becomes usable again.
    m_isStartingChat = false;
    rebuild();
}

void UserProfilePage::startCall(CallType type)
{
    spawn(kUserProfileActionsLogArea, runStartCall(type));
}

QCoro::Task<> UserProfilePage::runStartCall(CallType type)
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<UserProfilePage> self(this);
    // The call service is held weakly as well, since it may be gone by the time the call has been
    // answered for.
    QPointer<CallService> calls = &providerContainer().read(callServiceProvider);
    QCoro::Task<bool> starting = calls->startCall(m_avatar, nameOrUser(), m_userId, type);
    const bool placed = co_await starting;
    // A call that was placed needs nothing more from this page. The error text is read from the
    // service only when the call failed and both the page and the service still exist.
    if (placed || !self || !calls) {
        co_return;
    }
    if (const std::optional<QString> &error = calls->errorMessage(); error && !error->isEmpty()) {
        showSnack(*error);
    }
}

// ---- mute --------------------------------------------------------------------------------------

void UserProfilePage::toggleMute()
{
    spawn(kUserProfileActionsLogArea, runToggleMute());
}

QCoro::Task<> UserProfilePage::runToggleMute()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    ProviderContainer &container = providerContainer();
    const QPointer<UserProfilePage> self(this);
    // The id found by an earlier toggle comes first, then the one the page was opened with. An
    // empty string counts as no id, so it does not end up in the request.
    std::optional<QString> chatId = m_privateChatId ? m_privateChatId : m_chatId;
    if (chatId && chatId->isEmpty()) {
        chatId.reset();
    }
    // Muting belongs to a conversation, so a user without one gets it created first. If that
    // fails, or the page closes meanwhile, no mute request is sent.
    if (!chatId) {
        QCoro::Task<std::optional<ChatItem>> creating =
            container.read(chatListProvider).createPrivateChatFromServer(m_userId, nameOrUser(), m_avatar);
        const std::optional<ChatItem> row = co_await creating;
        if (!self || !row) {
            co_return;
        }
        chatId = row->id;
        // Kept so that the next toggle goes straight to the mute request.
        m_privateChatId = row->id;
    }
    QCoro::Task<ApiResponse<bool>> toggling = container.read(chatServiceProvider).toggleMuteChat(*chatId);
    const ApiResponse<bool> reply = co_await toggling;
    if (!self) {
        co_return;
    }
    if (!reply.isSuccess()) {
        showSnack(nimbrel::tr(u"ch_set_failed_reason"_s, {{u"reason", reply.message.value_or(QString())}}));
        co_return;
    }
    // The server's answer decides. If the reply succeeds without a value, the state is flipped
    // instead: from false to true, for example.
    m_isMuted = reply.data.value_or(!m_isMuted);
    // The list's row follows the server, so the conversation stops (or starts) alerting.
    ChatListNotifier &chats = container.read(chatListProvider);
    // The list may not hold this conversation, and a row that already agrees is left alone, which
    // spares it a needless update.
    if (const std::optional<ChatItem> row = chats.findChatById(*chatId); row && row->isMuted != m_isMuted) {
        chats.updateChat(row->copyWith({.isMuted = m_isMuted}));
    }
    rebuild();
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(m_isMuted ? u"muted"_s : u"ch_unmuted"_s))
                                 .fixed()
                                 .withDuration(kMuteSnackDuration));
}

// ---- friendship --------------------------------------------------------------------------------

void UserProfilePage::addFriend()
{
    spawn(kUserProfileActionsLogArea, runAddFriend());
}

// Opens the dialog and takes over its outcome; the request itself is not made here. The page's
// values are read before the wait, and m_isContact or m_isRequestPending changes afterwards.
QCoro::Task<> UserProfilePage::runAddFriend()
{
    const QPointer<UserProfilePage> self(this);
    const QString avatar =
        m_profileAvatar && !m_profileAvatar->isEmpty() ? *m_profileAvatar : m_avatar.value_or(QString());
    QCoro::Task<std::optional<AddFriendResult>> asking =
        showAddFriendDialog(this, {.userId = friendshipId(),
                                   .displayName = displayName(),
                                   .avatar = avatar.isEmpty() ? std::nullopt : std::optional<QString>(avatar),
                                   .nicknameColor = m_nicknameColor});
    const std::optional<AddFriendResult> result = co_await asking;
    // No result means the dialog ended without an outcome, and the page stays as it is.
    if (!self || !result) {
        co_return;
    }
    // Added makes the user a contact right away, whereas Requested marks the request as pending
    // and leaves m_isContact untouched. Any other status returns before the rebuild, as nothing on
    // the page has changed.
    if (result->status == AddFriendStatus::Added) {
        m_isContact = true;
    } else if (result->status == AddFriendStatus::Requested) {
        m_isRequestPending = true;
    } else {
        co_return;
    }
    rebuild();
}

namespace {

// "Remove contact?" with cancel and a red remove; answers true for remove.
class RemoveContactBody : public QWidget {
public:
    // Builds the question and its two buttons. The colours are read once here, so a dialog that is
    // already open keeps them through a theme change.
    explicit RemoveContactBody(const QString &name)
    {
        setObjectName(u"removeContactDialog"_s);
        setFixedWidth(300);
        const AppTheme &theme = AppTheme::current();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 22, 20, 14);
        column->setSpacing(10);
        auto *heading = new QLabel(nimbrel::tr(u"ch_remove_contact"_s), this);
        heading->setFont(pixelFont(17, QFont::DemiBold));
        heading->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
        column->addWidget(heading);
        auto *question = new QLabel(nimbrel::tr(u"ch_remove_contact_confirm"_s, {{u"name", name}}), this);
        // The question contains the user's name, which must appear as typed and not be taken for
        // markup.
        question->setTextFormat(Qt::PlainText);
        question->setWordWrap(true);
        question->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
        column->addWidget(question);
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(
            answerButton(u"removeContactCancel"_s, nimbrel::tr(u"cancel"_s), theme.brand(), false));
        row->addWidget(
            answerButton(u"removeContactAccept"_s, nimbrel::tr(u"ch_remove"_s), kFailureRed, true));
        column->addLayout(row);
    }

private:
    QPushButton *answerButton(const QString &name, const QString &text, const QColor &color, bool answer)
    {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            u"QPushButton { color: %1; border: none; padding: 8px 10px; }"_s.arg(color.name()));
        // Both buttons end the same way: they close the route that shows this widget, passing
        // their own answer. That value comes out of showDialog as a QVariant in runRemoveContact.
        connect(button, &QPushButton::clicked, this, [this, answer] {
            if (ModalRoute *route = ModalRoute::of(this)) {
                route->close(answer);
            }
        });
        return button;
    }
};

} // namespace

// Adding goes to the add dialog, removing first asks for confirmation. The state is read at the
// moment of the call, not when the menu was opened.
void UserProfilePage::toggleContact()
{
    if (!m_isContact) {
        addFriend();
        return;
    }
    spawn(kUserProfileActionsLogArea, runRemoveContact());
}

QCoro::Task<> UserProfilePage::runRemoveContact()
{
    const QPointer<UserProfilePage> self(this);
    QCoro::Task<QVariant> asking = showDialog(this, new RemoveContactBody(displayName()));
    const QVariant answer = co_await asking;
    // An empty QVariant converts to false, so a dialog that yields no answer counts as a cancel.
    if (!self || !answer.toBool()) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    QCoro::Task<bool> removing = providerContainer().read(contactListProvider).removeContact(friendshipId());
    const bool removed = co_await removing;
    if (!self) {
        co_return;
    }
    // The contact state changes after the removal is confirmed, so a failure leaves the page as it
    // was and the user can simply try again.
    if (removed) {
        m_isContact = false;
        rebuild();
        showFloatingSnack(nimbrel::tr(u"ch_contact_removed"_s, {{u"name", displayName()}}), std::nullopt);
    } else {
        showFloatingSnack(nimbrel::tr(u"ch_remove_failed_retry"_s), kFailureRed);
    }
}

// ---- block -------------------------------------------------------------------------------------

void UserProfilePage::showBlockDialog()
{
    // Nothing is sent from here: blockUser starts when the entry is tapped, after the sheet has
    // been closed.
    showConfirmingSheet(this,
                        {.title = nimbrel::tr(u"ch_block_user_confirm"_s, {{u"name", nameOrThisUser()}}),
                         .message = nimbrel::tr(u"ch_block_user_hint"_s),
                         .items = {{nimbrel::tr(u"ch_block"_s), true,
                                    [this] { spawn(kUserProfileActionsLogArea, blockUser()); }}}});
}

void UserProfilePage::showUnblockDialog()
{
    showConfirmingSheet(this,
                        {.title = nimbrel::tr(u"ch_unblock_user_confirm"_s, {{u"name", nameOrThisUser()}}),
                         .message = nimbrel::tr(u"ch_unblock_user_hint"_s),
                         .items = {{nimbrel::tr(u"ch_unblock"_s), true,
                                    [this] { spawn(kUserProfileActionsLogArea, unblockUser()); }}}});
}

QCoro::Task<> UserProfilePage::blockUser()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    // The haptic comes before the request, so it answers the tap at once and says nothing about
    // the outcome.
    alertFeedback().haptic(HapticKind::Medium);
    const QPointer<UserProfilePage> self(this);
    QCoro::Task<ApiResponse<Json>> sending =
        providerContainer().read(apiClientProvider).post(u"/user/blocked"_s, Json{{"user_id", m_userId}});
    const ApiResponse<Json> reply = co_await sending;
    if (!self) {
        co_return;
    }
    if (!reply.isSuccess()) {
        // The server's own message is preferred; the general retry text stands in when it is
        // missing or empty.
        const QString message = reply.message.value_or(QString());
        showSnack(message.isEmpty() ? nimbrel::tr(u"ch_block_failed_retry"_s) : message);
        co_return;
    }
    // Set after the server has agreed, so the page does not show a block that was refused.
    m_isBlocked = true;
    rebuild();
    showSnack(nimbrel::tr(u"ch_user_blocked"_s));
}

QCoro::Task<> UserProfilePage::unblockUser()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    alertFeedback().haptic(HapticKind::Medium);
    const QPointer<UserProfilePage> self(this);
    // Here the id is part of the path, whereas blocking sends it in the body. If no path can be
    // built from it, the request is skipped and the user gets an error text instead.
    const std::optional<QString> path = apiPath(u"/user/blocked/%1"_s, {m_userId});
    if (!path) {
        showSnack(nimbrel::tr(u"ch_network_error_op_failed"_s));
        co_return;
    }
    QCoro::Task<ApiResponse<Json>> sending = providerContainer().read(apiClientProvider).del(*path);
    const ApiResponse<Json> reply = co_await sending;
    if (!self) {
        co_return;
    }
    if (!reply.isSuccess()) {
        const QString message = reply.message.value_or(QString());
        showSnack(message.isEmpty() ? nimbrel::tr(u"ch_unblock_failed_retry"_s) : message);
        co_return;
    }
    m_isBlocked = false;
    rebuild();
    showSnack(nimbrel::tr(u"ch_user_unblocked"_s));
}

// ---- report, search, more ----------------------------------------------------------------------

void UserProfilePage::showReportPage()
{
    // The report page is created once a Navigator is known, so nothing is built that no one would
    // own. Without a Navigator the tap does nothing.
    if (Navigator *navigator = userProfileActionsNavigatorOf(this)) {
        navigator->pushPage(createPageRoute(new ReportPage(m_userId, u"user"_s, nameOrUser())));
    }
}

void UserProfilePage::searchMessages()
{
    if (Navigator *navigator = userProfileActionsNavigatorOf(this)) {
        navigator->pushPage(
            createPageRoute(new SearchMessagesPage(m_userId, nameOrUser(), ProfileVariant::User)));
    }
}

void UserProfilePage::showMoreOptions()
{
    // One's own profile gets no menu, as its entries all concern another user.
    if (isCurrentUser()) {
        return;
    }
    // The first entry's text and its flag follow m_isContact as it is when the sheet opens. Its
    // action, toggleContact, looks at the state again when tapped.
    showConfirmingSheet(
        this, {.items = {
                   {nimbrel::tr(m_isContact ? u"ch_remove_from_contacts"_s : u"ch_add_to_contacts"_s),
                    m_isContact, [this] { toggleContact(); }},
                   {nimbrel::tr(u"ch_share_contact"_s), false, [this] { shareContact(); }},
                   {nimbrel::tr(u"ch_search_messages"_s), false, [this] { searchMessages(); }},
                   {nimbrel::tr(u"ch_clear_chat_history"_s), true, [this] { showClearChatDialog(); }},
               }});
}

// ---- share and contact card --------------------------------------------------------------------

void UserProfilePage::shareContact()
{
    const QString avatar =
        m_profileAvatar && !m_profileAvatar->isEmpty() ? *m_profileAvatar : m_avatar.value_or(QString());
    // The sheet's callbacks run at some later time, so they hold the page weakly and do nothing
    // once it is gone.
    const QPointer<UserProfilePage> self(this);
    showShareContactSheet(this,
                          {.name = displayName(),
                           .username = m_username.value_or(QString()),
                           .avatar = avatar,
                           .userId = m_userId},
                          {.copy =
                               [self] {
                                   if (self) {
                                       // The text is put together at the tap, so it contains what
                                       // the profile knows by then, not what it knew when the
                                       // sheet opened.
                                       QGuiApplication::clipboard()->setText(self->contactText());
                                       self->showFloatingSnack(kUserProfileActionsCheck +
                                                                   nimbrel::tr(u"ch_contact_info_copied"_s),
                                                               kSuccessGreen);
                                   }
                               },
                           .send =
                               [self] {
                                   if (self) {
                                       self->sendContactCard();
                                   }
                               }});
}

void UserProfilePage::sendContactCard()
{
    const QPointer<UserProfilePage> self(this);
    // The callback has to close the very picker it is passed to, so it goes through a shared slot
    // filled on assignment. The slot holds a QPointer, which does not own the picker, so the two
    // do not keep each other alive.
    auto picker = std::make_shared<QPointer<FriendSelectorSheet>>();
    *picker = new FriendSelectorSheet([self, picker](const QString &id, const QString &name) {
        // The picker closes before anything is sent.
        if (*picker) {
            FriendSelectorSheet::close(*picker);
        }
        // The picker is closed in any case, but without the page nothing is sent.
        if (self) {
            spawn(kUserProfileActionsLogArea, self->sendContactCardTo(id, name));
        }
    });
    // Called after the slot is filled, so the callback finds the picker from the first tap on.
    pushModalBottomSheet(this, *picker, FriendSelectorSheet::sheetOptions());
}

// Both parameters are taken by value because the coroutine outlives the callback that starts it;
// references to the picker's strings could dangle after the first wait.
QCoro::Task<> UserProfilePage::sendContactCardTo(QString friendId, QString friendName)
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<UserProfilePage> self(this);
    // The card and the name are copied before the first wait. From there on the sending needs no
    // member of the page and finishes even if the page closes.
    const Json card = contactCard();
    const QString cardName = displayName();
    ApiClient &api = providerContainer().read(apiClientProvider);
    QCoro::Task<ApiResponse<Json>> creating = api.post(u"/chat/create"_s, privateChatBody(friendId));
    const ApiResponse<Json> created = co_await creating;
    const std::optional<QString> chatUuid = createdChatUuid(created);
    if (!chatUuid) {
        // Only the message depends on the page. The flow ends here either way, because without an
        // id there is no conversation to send to.
        if (self) {
            const QString message = created.message.value_or(QString());
            self->showFloatingSnack(message.isEmpty() ? nimbrel::tr(u"ch_send_failed_retry"_s) : message,
                                    kFailureRed);
        }
        co_return;
    }
    // The card from contactCard sits under "contact" within "content", addressed to the
    // conversation just created.
    const Json body = {{"chat_id", *chatUuid}, {"type", 10}, {"content", {{"contact", card}}}};
    QCoro::Task<ApiResponse<Json>> sending = api.post(u"/message/send"_s, body);
    const ApiResponse<Json> sent = co_await sending;
    if (!self) {
        co_return;
    }
    if (!sent.isSuccess()) {
        const QString message = sent.message.value_or(QString());
        showFloatingSnack(message.isEmpty() ? nimbrel::tr(u"ch_send_failed_retry"_s) : message, kFailureRed);
        co_return;
    }
    // Names both sides from the copies: cardName is the user on the card, friendName the friend
    // who receives it.
    showFloatingSnack(kUserProfileActionsCheck +
                          nimbrel::tr(u"ch_card_sent"_s, {{u"name", cardName}, {u"friend", friendName}}),
                      kSuccessGreen);
}

// ---- clear the history -------------------------------------------------------------------------

void UserProfilePage::showClearChatDialog()
{
    showConfirmingSheet(this,
                        {.title = nimbrel::tr(u"ch_clear_chat_with_confirm"_s, {{u"name", nameOrThisUser()}}),
                         .message = nimbrel::tr(u"ch_action_irreversible"_s),
                         .items = {{nimbrel::tr(u"ch_clear_chat_history"_s), true,
                                    [this] { spawn(kUserProfileActionsLogArea, clearChatHistory()); }}}});
}

// Works in a fixed order: get the conversation's id, clear it on the server, delete the stored
// messages, then refresh what is on screen. Each step needs the one before it to have gone
// through, except the refresh, which also follows a failed local deletion.
QCoro::Task<> UserProfilePage::clearChatHistory()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    ProviderContainer &container = providerContainer();
    const QPointer<UserProfilePage> self(this);
    ApiClient &api = container.read(apiClientProvider);
    // The id is asked from the server with the create request instead of being taken from
    // m_chatId, which is not set on every profile.
    QCoro::Task<ApiResponse<Json>> creating = api.post(u"/chat/create"_s, privateChatBody(friendshipId()));
    const ApiResponse<Json> created = co_await creating;
    const std::optional<QString> chatId = createdChatUuid(created);
    if (!chatId) {
        co_return;
    }
    const std::optional<QString> path = apiPath(u"/chat/%1/clear"_s, {*chatId});
    if (!path) {
        co_return;
    }
    QCoro::Task<ApiResponse<Json>> clearing = api.post(*path);
    const ApiResponse<Json> cleared = co_await clearing;
    // A refusal ends the flow before the local deletion, so the stored messages stay in step with
    // the server's.
    if (!cleared.isSuccess()) {
        if (self) {
            showSnack(cleared.message.value_or(QString()));
        }
        co_return;
    }

    bool deleted = false;
    // The store may not be open, in which case the pointer is null. The flow logs this and goes on
    // with deleted still false, since the server's copy has already been cleared.
    if (storage::LocalDatabase *db = container.read(localDbProvider).get()) {
        QCoro::Task<storage::StoreStatus> deleting = deleteStoredMessages(*db, *chatId);
        const storage::StoreStatus status = co_await deleting;
        deleted = status.ok();
        if (!deleted) {
            log(kUserProfileActionsLogArea, u"Deleting the stored messages failed: "_s + status.error());
        }
    } else {
        log(kUserProfileActionsLogArea, u"Deleting the stored messages failed: the store is not open"_s);
    }
    // An open or later conversation screen loads the conversation again.
    container.invalidate(messageListProvider(*chatId));
    // The page is tested this late on purpose: the local deletion and the reload of the
    // conversation must happen without it too. What follows is for the visible page.
    if (!self) {
        co_return;
    }
    // Refreshing the list runs on its own and is not awaited, so the snack bar below does not wait
    // for it.
    spawn(kUserProfileActionsLogArea, container.read(chatListProvider).refresh());
    // The shared pictures, files and links went with the history.
    spawn(kUserProfileActionsLogArea, loadMediaCounts());
    // The text reports the local deletion. If the server has cleared the history but the store
    // failed, the user is asked to try again, and a repeat goes through both steps once more.
    showSnack(nimbrel::tr(deleted ? u"ch_chat_history_cleared"_s : u"ch_clear_failed_retry"_s));
}

} // namespace nimbrel
