/*
 * Builds the context menu for one message and carries out the action chosen from it.
 * showMessageOptions finds the message by id, and menuFor turns the outcome of the action rules
 * into callbacks that lead back to the handlers here. Recall, delete, forward and reactions go
 * through the page's message list notifier, pins through the pinned messages provider, and files
 * through platform services and m_http. Page and object can be destroyed while a coroutine is
 * suspended, so one that needs members after a wait holds a QPointer to this object and tests it
 * first. Outcomes reach the user through showSnack or showTopToast.
 */
#include "features/conversation/pages/chat_detail_actions.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/app_directories.h"
#include "core/platform/file_picker.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/system_services.h"
#include "core/services/api/api_config.h"
#include "core/services/api/auth_service.h"
#include "core/services/file_download.h"
#include "core/services/global_haptics.h"
#include "core/services/open_received_file.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/utils/safe_file_name.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/overlay_host.h"
#include "core/widgets/snack_bar_host.h"
#include "features/chat/providers/message_list_provider.h"
#include "features/chat/providers/pinned_messages_provider.h"
#include "features/conversation/pages/chat_detail_conversation.h"
#include "features/conversation/pages/chat_detail_page.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "features/conversation/widgets/delete_burst.h"
#include "features/conversation/widgets/forward_sheet.h"
#include "features/conversation/widgets/message_list/message_rows_model.h"
#include "features/conversation/widgets/pin_confirm_dialog.h"
#include "features/conversation/widgets/top_toast.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kChatDetailActionsArea = u"ChatDetail";
// The first 20 of SHA-1's 40 hex digits, that is 80 bits, name an attachment's folder.
constexpr int kChatDetailActionsFolderHashChars = 20;

} // namespace

// The page is the QObject parent and the network manager is a child of this object, so both go
// when the page does.
ChatDetailActions::ChatDetailActions(ChatDetailPage &page)
    : QObject(&page)
    , m_page(&page)
    , m_http(new QNetworkAccessManager(this))
{
}

ChatDetailActions::~ChatDetailActions() = default;

std::chrono::microseconds ChatDetailActions::ageOf(const MessageItem &message) const
{
    // A message without a valid creation time counts as age 0, as if just sent. Otherwise
    // milliseconds become microseconds: 90 s is 90000 ms and so 90000000. A creation time ahead of
    // the clock gives a negative age.
    const qint64 ms = message->createdAt.isValid() ? message->createdAt.msecsTo(clock().now()) : 0;
    return std::chrono::microseconds(ms * 1000);
}

void ChatDetailActions::showSnack(const QString &text, std::chrono::milliseconds duration, bool error,
                                  bool rounded)
{
    // Checked here so that callers which have only made sure this object is alive, such as
    // handleReaction, need no page check of their own.
    if (!m_page) {
        return;
    }
    SnackBarOptions options = SnackBarOptions(text).withDuration(duration);
    if (error) {
        options = options.withBackground(AppTheme::current().colors.error);
    }
    if (rounded) {
        options = options.withRadius(kSnackRadius);
    }
    SnackBarHost::show(m_page, options);
}

// ---- the menu ----------------------------------------------------------------------------------

namespace {

// Whether the message is among the conversation's pinned ones, as far as they have loaded.
bool isPinned(const QString &chatId, const QString &messageId)
{
    NIMBREL_CHECK(hasProviderContainer(), return false);
    // A null result counts as not pinned, the same as a message that is missing from the list.
    auto *pins = providerContainer().find(pinnedMessagesProvider(chatId));
    return pins && pins->isPinned(messageId);
}

} // namespace

MessageMenuArgs ChatDetailActions::menuFor(const MessageItem &message, QPoint windowPos)
{
    // Dereferenced without a check: the caller must know that the page exists, as
    // showMessageOptions does.
    ChatDetailPage &page = *m_page;
    const ChatDetailState *details = page.m_parts ? &page.m_parts->details : nullptr;
    // Null while the details are loading or have no value, so the rules never see half-loaded
    // data. The pointer refers into the page's state and is used only within this call, before
    // anything can replace it.
    const wire::Chat *chat = details && !details->isLoading && details->value ? &*details->value : nullptr;
    const MessageActionSet set = applicableActions(
        {.message = message, .chatType = page.currentChatType(), .details = chat, .age = ageOf(message)});
    const bool pinned = isPinned(page.chatId(), message->id);

    MessageMenuArgs args{.message = message, .isPinned = pinned, .position = windowPos};
    // The menu's callbacks may outlive this object, so they hold a guarded pointer and do nothing
    // once it or the page is gone. Each also carries its own copy of the message, so a list that
    // changes while the menu is open does not affect them.
    const QPointer<ChatDetailActions> self(this);
    const auto run = [self](auto handler) {
        return [self, handler] {
            if (self && self->m_page) {
                handler(*self);
            }
        };
    };
    MessageMenuActions &a = args.actions;
    // Written out because it receives the chosen emoji, while run makes callbacks without
    // arguments.
    a.onReaction = [self, message](const QString &emoji) {
        if (self && self->m_page) {
            spawn(u"Chat", self->handleReaction(message, emoji));
        }
    };
    a.onReply = run([message](ChatDetailActions &s) { s.handleReply(message); });
    a.onCopy = run([message](ChatDetailActions &s) { s.handleCopy(message); });
    a.onForward = run([message](ChatDetailActions &s) { spawn(u"Chat", s.showForwardDialog(message)); });
    a.onDelete = run([message](ChatDetailActions &s) { spawn(u"Chat", s.playDeleteAnimation(message)); });
    a.onSelect = run([message](ChatDetailActions &s) {
        if (s.m_page) {
            s.m_page->enterSelectionMode(message);
        }
    });
    // From here on a callback is set only when the rules allow the action; otherwise it keeps its
    // default value.
    if (set.edit) {
        a.onEdit = run([message](ChatDetailActions &s) { s.handleEdit(message); });
    }
    if (set.togglePin) {
        // The pin state is captured as the menu showed it, so the click does what its entry said
        // even if the pin changes while the menu is open.
        a.onTogglePin = run(
            [message, pinned](ChatDetailActions &s) { spawn(u"Chat", s.handleTogglePin(message, pinned)); });
    }
    if (set.recall) {
        a.onRecall = run([message](ChatDetailActions &s) { spawn(u"Chat", s.handleRecall(message)); });
    }
    if (set.saveAs) {
        a.onSaveAs = run([message](ChatDetailActions &s) { spawn(u"Chat", s.handleSaveAs(message)); });
    }
    if (set.showInFolder) {
        a.onShowInFolder =
            run([message](ChatDetailActions &s) { spawn(u"Chat", s.handleShowInFolder(message)); });
    }
    if (set.openFile) {
        a.onOpenFile = run([message](ChatDetailActions &s) { spawn(u"Chat", s.handleOpenFile(message)); });
    }
    return args;
}

void ChatDetailActions::showMessageOptions(const QString &messageId, QPoint globalPos)
{
    if (!m_page) {
        return;
    }
    const std::optional<MessageItem> message = m_page->messageRows()->findById(messageId);
    // The row may have left the list by the time the menu is asked for; then no menu opens.
    if (!message) {
        return;
    }
    // The menu is placed in window coordinates, while the pointer event gives screen ones.
    const QPoint windowPos = m_page->window()->mapFromGlobal(globalPos);
    spawn(u"Chat", showMessageContextMenu(m_page, menuFor(*message, windowPos)));
}

// ---- reaction, reply, copy, edit ---------------------------------------------------------------

QCoro::Task<> ChatDetailActions::handleReaction(MessageItem message, QString emoji)
{
    // Toggles the user's own reaction. The message and emoji are taken by value because the
    // coroutine needs its own copies across the wait; references could dangle by then.
    GlobalHaptics::light();
    if (!m_page || !m_page->m_messages) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    QString myUuid;
    QString myName;
    if (const std::optional<User> &user = providerContainer().read(authServiceProvider).state().user) {
        myUuid = user->uuid;
        myName = user->nickname;
    }
    // Both the user and the emoji must match. If only somebody else reacted with this emoji, the
    // call adds the user's reaction; if the user did so already, it removes it.
    bool mine = false;
    for (const MessageReaction &reaction : message.reactionList()) {
        if (reaction.userId == myUuid && reaction.emoji == emoji) {
            mine = true;
            break;
        }
    }
    const QPointer<ChatDetailActions> self(this);
    QPointer<MessageListNotifier> messages = &m_page->m_messages.get();
    QCoro::Task<bool> changing = mine ? messages->removeReaction(message->id, emoji)
                                      : messages->addReaction(message->id, emoji, myName);
    const bool ok = co_await changing;
    // The object must be tested before showSnack is called on it; success needs no message.
    if (!ok && self) {
        showSnack(nimbrel::tr(u"operation_failed"_s), kShortSnack, true);
    }
}

void ChatDetailActions::handleReply(const MessageItem &message)
{
    // Uses the page without a check, so it must be reached through the menu's run wrapper or by a
    // caller that knows the page exists. The same holds for handleEdit.
    m_page->composer()->startReply(message);
    m_page->input()->setFocus();
}

void ChatDetailActions::handleCopy(const MessageItem &message)
{
    QGuiApplication::clipboard()->setText(copyTextOf(message));
    GlobalHaptics::light();
}

void ChatDetailActions::handleEdit(const MessageItem &message)
{
    // The rule is checked again at the click, with the age as it is now, because the menu may have
    // stood open past the time limit for editing. The refusal is a translation key, not finished
    // text.
    if (const std::optional<QString> refusal = editRefusal(message, ageOf(message))) {
        showSnack(nimbrel::tr(*refusal), kSnack, false, true);
        return;
    }
    m_page->composer()->startEdit(message);
    m_page->input()->setFocus();
}

// ---- forward -----------------------------------------------------------------------------------

QCoro::Task<> ChatDetailActions::showForwardDialog(MessageItem message)
{
    // Taken before the wait. Afterwards `self` must be tested before m_page, because m_page is a
    // member and reading it would already touch a destroyed object.
    const QPointer<ChatDetailActions> self(this);
    auto *sheet =
        new ForwardSheet({.title = nimbrel::tr(u"cd_forward_to"_s), .excludedChatId = m_page->chatId()});
    QCoro::Task<QVariant> picking = showModalBottomSheet(m_page, sheet, ForwardSheet::sheetOptions());
    const QVariant picked = co_await picking;
    const std::optional<ForwardTarget> target = ForwardSheet::targetOf(picked);
    // A sheet closed without a choice gives no target, and nothing is forwarded.
    if (!self || !m_page || !target) {
        co_return;
    }
    QCoro::Task<> forwarding = forwardMessageTo(message, target->chatId, target->name);
    co_await forwarding;
}

QCoro::Task<> ChatDetailActions::forwardMessageTo(MessageItem message, QString targetChatId,
                                                  QString targetName)
{
    if (!m_page || !m_page->m_messages) {
        co_return;
    }
    const QPointer<ChatDetailActions> self(this);
    QPointer<MessageListNotifier> messages = &m_page->m_messages.get();
    // The result is a failure, not a success: no value means forwarded. A string means failure,
    // and an empty one means failure without a reason. So no value shows the toast, "" shows the
    // general failure text, and any other string is shown as it stands.
    QCoro::Task<std::optional<QString>> forwarding = messages->forwardMessage(message->id, targetChatId);
    const std::optional<QString> failure = co_await forwarding;
    if (!self || !m_page) {
        co_return;
    }
    if (!failure) {
        showTopToast(nimbrel::tr(u"cd_forwarded_to"_s, {{u"name", targetName}}));
        co_return;
    }
    showErrorSnack(failure->isEmpty() ? nimbrel::tr(u"cd_forward_failed"_s) : *failure);
}

// ---- pin ---------------------------------------------------------------------------------------

QCoro::Task<> ChatDetailActions::handleTogglePin(MessageItem message, bool pinned)
{
    if (!m_page) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<ChatDetailActions> self(this);
    // Copied up front, so that the provider can be looked up after the dialog without asking the
    // page again.
    const QString chatId = m_page->chatId();
    QString key;
    // Unpinning goes ahead at once; only pinning asks for confirmation first. Both branches leave
    // just a translation key, which is shown at the end if the page is still there.
    if (pinned) {
        Watch<PinnedMessagesNotifier> pins = providerContainer().watch(pinnedMessagesProvider(chatId));
        QCoro::Task<bool> unpinning = pins->unpin(message->id);
        key = co_await unpinning ? u"cd_unpinned"_s : u"cd_unpin_failed_no_permission"_s;
    } else {
        const bool isPrivate = m_page->currentChatType() == ChatType::Private;
        // The page's own name is the fallback; a non-empty name from the loaded details replaces
        // it in the question.
        QString peerName = m_page->name();
        if (m_page->m_parts && !m_page->m_parts->details.isLoading && m_page->m_parts->details.value &&
            m_page->m_parts->details.value->name && !m_page->m_parts->details.value->name->isEmpty()) {
            peerName = *m_page->m_parts->details.value->name;
        }
        QCoro::Task<std::optional<bool>> asking =
            askToPin(m_page, {.isPrivate = isPrivate, .peerName = peerName});
        const std::optional<bool> confirmed = co_await asking;
        // A dialog closed without an answer gives no value and is treated like a "no".
        if (!self || !m_page || !confirmed.value_or(false)) {
            co_return;
        }
        GlobalHaptics::light();
        Watch<PinnedMessagesNotifier> pins = providerContainer().watch(pinnedMessagesProvider(chatId));
        QCoro::Task<bool> pinning = pins->pin(message->id);
        key = co_await pinning ? u"cd_pinned"_s : u"cd_pin_failed_no_permission"_s;
    }
    // Both branches have waited by now, so this object and the page are tested again before the
    // outcome is shown.
    if (self && m_page) {
        showSnack(nimbrel::tr(key), kShortSnack);
    }
}

// ---- recall and delete -------------------------------------------------------------------------

QCoro::Task<> ChatDetailActions::handleRecall(MessageItem message)
{
    GlobalHaptics::medium();
    if (!m_page || !m_page->m_messages) {
        co_return;
    }
    const QPointer<ChatDetailActions> self(this);
    QPointer<MessageListNotifier> messages = &m_page->m_messages.get();
    QCoro::Task<bool> recalling = messages->revokeMessage(message->id);
    const bool ok = co_await recalling;
    // Success shows nothing here; only a false result brings up a snack.
    if (!ok && self && m_page) {
        showSnack(nimbrel::tr(u"cd_recall_time_expired"_s), kSnack, false, true);
    }
}

QCoro::Task<> ChatDetailActions::playDeleteAnimation(MessageItem message)
{
    if (!m_page) {
        co_return;
    }
    GlobalHaptics::medium();
    // The burst is decoration: without an overlay host it is skipped and the deletion below still
    // runs.
    if (OverlayHost *overlay = OverlayHost::of(m_page)) {
        const QRect window = overlay->window()->rect();
        // Centred on the window, not on the message: in an 800 x 600 window it sits at (400, 300).
        auto *burst = new DeleteBurst(QPointF(window.width() / 2.0, window.height() / 2.0));
        const QPointer<ChatDetailPage> page = m_page;
        const QPointer<OverlayHost> host = overlay;
        // The page and the host can each disappear before the burst ends, so each is guarded
        // separately. The burst is the context object, so the connection goes away with it.
        connect(burst, &DeleteBurst::finished, burst, [burst, page, host] {
            if (page) {
                page->m_activeOverlays.removeAll(burst);
            }
            if (host) {
                host->remove(burst);
            }
        });
        // Listed before it is inserted, so the page already knows the burst when it reaches the
        // screen; the handler above takes it off the list again.
        m_page->m_activeOverlays.append(burst);
        overlay->insert(burst);
    }
    // The deletion itself: it goes on in the message state even when the page closes meanwhile.
    GlobalHaptics::medium();
    if (!m_page->m_messages) {
        co_return;
    }
    const QPointer<ChatDetailActions> self(this);
    QPointer<MessageListNotifier> messages = &m_page->m_messages.get();
    // The deletion does not wait for the burst; the two run side by side.
    QCoro::Task<bool> deleting = messages->deleteMessage(message->id);
    const bool accepted = co_await deleting;
    // The message stays hidden here; the user hears that the server kept its copy.
    if (!accepted && self && m_page) {
        reportRefusedDelete();
    }
}

void ChatDetailActions::reportRefusedDelete()
{
    showSnack(nimbrel::tr(u"operation_failed"_s), kShortSnack, true);
}

void ChatDetailActions::showErrorSnack(const QString &text)
{
    showSnack(text, kSnack, true, true);
}

void ChatDetailActions::showTopToast(const QString &text)
{
    if (!m_page) {
        return;
    }
    OverlayHost *overlay = OverlayHost::of(m_page);
    // Without an overlay host the toast is dropped silently; what it reports has already happened.
    if (!overlay) {
        return;
    }
    auto *toast = new TopToast(text, AppTheme::current().isDark());
    const QPointer<ChatDetailPage> page = m_page;
    const QPointer<OverlayHost> host = overlay;
    // The same clean-up as for the delete burst: off the page's list, then out of the host, each
    // only if it still exists.
    connect(toast, &TopToast::dismissed, toast, [toast, page, host] {
        if (page) {
            page->m_activeOverlays.removeAll(toast);
        }
        if (host) {
            host->remove(toast);
        }
    });
    m_page->m_activeOverlays.append(toast);
    overlay->insert(toast);
}

// ---- files -------------------------------------------------------------------------------------

QString ChatDetailActions::fullMediaUrl(const QString &address)
{
    // An empty address stays empty and is not turned into the address of the server's root. A full
    // http or https address passes unchanged; anything else is taken as a server path.
    if (address.isEmpty()) {
        return {};
    }
    if (address.startsWith(u"http://"_s) || address.startsWith(u"https://"_s)) {
        return address;
    }
    return ApiConfig::getMediaUrl(address);
}

std::optional<QString> ChatDetailActions::cachedAttachmentPath(const QString &mediaCache,
                                                               const QString &chatId,
                                                               const QString &messageId, const QString &name)
{
    // The ids are joined by a slash before hashing, so "c1/m7" names one folder for message m7 of
    // conversation c1. The hex digits keep characters of the ids out of the path, and the same
    // message leads to the same folder each time, which lets a later call find the file again.
    const QString folder = QString::fromLatin1(
        QCryptographicHash::hash((chatId + u'/' + messageId).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(kChatDetailActionsFolderHashChars));
    const QString path = mediaCache + u'/' + folder + u'/' + safeFileBaseName(name, u"file"_s);
    // The folder exists before the check, so that a link planted in its place is seen through.
    if (!QDir().mkpath(mediaCache + u'/' + folder) || !isInsideFolder(path, mediaCache)) {
        // mkpath also succeeds for a folder that already exists, so this is reached only when the
        // folder cannot be made or the path is not inside mediaCache.
        return std::nullopt;
    }
    return path;
}

QCoro::Task<> ChatDetailActions::handleSaveAs(MessageItem message)
{
    const QString address = message->mediaUrl.value_or(QString());
    if (address.isEmpty()) {
        showSnack(nimbrel::tr(u"cd_save_failed_file_missing"_s), kSnack);
        co_return;
    }
    auto *picker = platform().find<FilePickerService>();
    if (!picker) {
        log(kChatDetailActionsArea, u"Save as error: no file dialog"_s);
        showSnack(nimbrel::tr(u"cd_save_failed_error"_s, {{u"error", u"no file dialog"_s}}), kSnack);
        co_return;
    }
    // Read once, so the proposed name and the fallback carry the same time; at 1700000000000 the
    // fallback is "file_1700000000000".
    const qint64 ms = clock().nowMs();
    const QString suggested =
        safeFileBaseName(proposedSaveName(message, ms), u"file_"_s + QString::number(ms));
    const QPointer<ChatDetailActions> self(this);
    // The target is chosen before anything is downloaded, so a cancelled dialog costs no traffic.
    QCoro::Task<QString> choosing = picker->pickSaveTarget(nimbrel::tr(u"cd_save_file"_s), suggested);
    const QString target = co_await choosing;
    if (!self || !m_page || target.isEmpty()) {
        co_return;
    }
    QCoro::Task<FileDownload> fetching =
        downloadToFile(*m_http, QUrl(fullMediaUrl(address)), target, kDownloadTimeout);
    const FileDownload got = co_await fetching;
    // If the page closed during the download, the outcome is neither shown nor logged.
    if (!self || !m_page) {
        co_return;
    }
    if (!got.ok) {
        log(kChatDetailActionsArea, u"Save as error: "_s + got.error);
        showSnack(nimbrel::tr(u"cd_save_failed_error"_s, {{u"error", got.error}}), kSnack);
        co_return;
    }
    showSnack(nimbrel::tr(u"file_saved"_s), kSnack);
}

QCoro::Task<> ChatDetailActions::handleShowInFolder(MessageItem message)
{
    QCoro::Task<> running = fetchAndHandOver(message, FileAction::ShowInFolder);
    co_await running;
}

QCoro::Task<> ChatDetailActions::handleOpenFile(MessageItem message)
{
    QCoro::Task<> running = fetchAndHandOver(message, FileAction::Open);
    co_await running;
}

// Gets the attachment into the media cache if it is not there yet, then opens it or shows it in
// its folder. Both actions share the path and the download; they differ in the file name, the
// error texts and the last step.
QCoro::Task<> ChatDetailActions::fetchAndHandOver(MessageItem message, FileAction action)
{
    const bool open = action == FileAction::Open;
    const QString errorKey = open ? u"cd_open_failed_error"_s : u"cd_operation_failed_error"_s;
    const QString logPrefix = open ? u"Open file error: "_s : u"Show in folder error: "_s;
    const QPointer<ChatDetailActions> self(this);
    // Captures by reference, which holds across waits because these locals live in the coroutine's
    // frame. The error is logged in any case, and `self` is tested before m_page, so it can also
    // be called after this object is gone.
    const auto fail = [&](const QString &error) {
        log(kChatDetailActionsArea, logPrefix + error);
        if (self && m_page) {
            showSnack(nimbrel::tr(errorKey, {{u"error", error}}), kSnack);
        }
    };

    const QString address = message->mediaUrl.value_or(QString());
    if (address.isEmpty()) {
        showSnack(nimbrel::tr(u"cd_file_not_found"_s), kSnack);
        co_return;
    }
    // Showing in folder uses the name taken from the address, while opening prefers the message's
    // own file name. If the address yields a1b2.pdf and the message says report.pdf, the two
    // actions keep separate copies in the same folder.
    QString name = addressFileName(address);
    if (open && message->fileName && !message->fileName->isEmpty()) {
        name = *message->fileName;
    }
    const std::optional<QString> path =
        cachedAttachmentPath(platform().directories().mediaCache(), m_page->chatId(), message->id, name);
    if (!path) {
        fail(u"the file name leaves the download folder"_s);
        co_return;
    }
    auto *shell = platform().find<UrlLauncherService>();
    if (!shell) {
        fail(u"no desktop shell"_s);
        co_return;
    }
    // The download can take up to a minute, and the service may disappear meanwhile; the guard
    // tells before `shell` is used again.
    const QPointer<UrlLauncherService> shellGuard = shell;
    // A file already at this path is used as it is, so opening the same attachment twice downloads
    // it once.
    if (!QFileInfo(*path).isFile()) {
        showSnack(nimbrel::tr(u"cd_downloading_file"_s), kSnack);
        QCoro::Task<FileDownload> fetching =
            downloadToFile(*m_http, QUrl(fullMediaUrl(address)), *path, kDownloadTimeout);
        const FileDownload got = co_await fetching;
        // Tested before the guards, so a failed download is logged even when the page has closed.
        if (!got.ok) {
            fail(got.error);
            co_return;
        }
        if (!self || !shellGuard) {
            co_return;
        }
    }
    if (open) {
        QCoro::Task<OpenOutcome> opening = openReceivedFile(*shell, *path);
        const OpenOutcome outcome = co_await opening;
        // Only these two outcomes are reported; any other ends without a message.
        if (outcome == OpenOutcome::CannotOpen || outcome == OpenOutcome::Missing) {
            fail(outcome == OpenOutcome::Missing ? u"the file is gone"_s : u"no application opens it"_s);
        }
        co_return;
    }
    QCoro::Task<bool> revealing = shell->revealFile(*path);
    if (!co_await revealing) {
        fail(u"the file manager did not answer"_s);
    }
}

} // namespace nimbrel
