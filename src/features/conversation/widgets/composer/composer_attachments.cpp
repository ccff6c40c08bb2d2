/*
 * Carries the attach button's actions from choice to message: a menu, or the media picker directly
 * when the menu has nowhere to open, starts coroutines for media, files, transfers and red
 * packets. Picked photos and videos only join the composer's pending list and go out later through
 * flush, while picked files, dropped files and wallet records go to the message notifier at once.
 * Each of these sends also updates the conversation's row in the chat list. Dialogs and pages can
 * outlast this object, so coroutines that use it after a wait test a QPointer first.
 */
#include "features/conversation/widgets/composer/composer_attachments.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/file_picker.h"
#include "core/platform/plugin_registry.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/system_settings_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/utils/pending_result.h"
#include "core/widgets/overlay_host.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/chat/providers/message_list_provider.h"
#include "features/conversation/widgets/composer/attach_menu.h"
#include "features/conversation/widgets/composer/attachment_rules.h"
#include "features/conversation/widgets/composer/file_size_dialog.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "features/real_name/providers/real_name_gate.h"
#include "features/wallet/pages/send_red_packet_page.h"
#include "features/wallet/pages/transfer_page.h"

#include <QFileInfo>
#include <QWidget>

#include <exception>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// Wraps default-constructed settings in a task, because readSettings is no coroutine itself and
// has to return one when there is no provider container.
QCoro::Task<SystemSettings> defaultSettings()
{
    co_return SystemSettings{};
}

// The signed-in user, when there is one.
std::optional<User> composerAttachmentsSignedInUser()
{
    NIMBREL_CHECK(hasProviderContainer(), return std::nullopt);
    return providerContainer().read(authServiceProvider).state().user;
}

// Walks up from the parent, so context itself is not considered even if it is a Navigator. A null
// context, or one with no Navigator above it, gets the root one, which the caller tests for null.
Navigator *navigatorAbove(QWidget *context)
{
    for (QWidget *w = context ? context->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            return navigator;
        }
    }
    return rootNavigatorKey.currentNavigator();
}

// Pushes the page and completes once it has left the navigator's stack, with the page's result as
// it was then; none when there is no navigator or the page went with the navigator.
template <class Page, class Result>
QCoro::Task<std::optional<Result>> pushForResult(QWidget *context, Page *page)
{
    Navigator *navigator = navigatorAbove(context);
    if (!navigator) {
        delete page;
        co_return std::nullopt;
    }
    // Both handlers below hold a copy of this result while the coroutine waits on it, so copies
    // must share one state. After a normal close destroyed fires as well, and the code relies on
    // the first completion standing.
    PendingResult<std::optional<Result>> left;
    const QPointer<Page> guard(page);
    const QPointer<Navigator> nav(navigator);
    // A page taken off the stack is hidden and deleted later: its result is still there now.
    QObject::connect(navigator, &Navigator::topChanged, page, [left, guard, nav]() mutable {
        // The top can also change because another page covers this one; only absence from the
        // stack counts as closing.
        if (guard && nav && !nav->pages().contains(guard.data())) {
            left.complete(guard->result());
        }
    });
    QObject::connect(page, &QObject::destroyed, [left]() mutable { left.complete(std::nullopt); });
    navigator->pushPage(createPageRoute(page));
    co_return co_await left;
}

} // namespace

ComposerAttachments::ComposerAttachments(QWidget *screen, QString chatId, Composer *composer,
                                         QWidget *attachButton)
    : QObject(screen)
    , m_screen(screen)
    , m_chatId(std::move(chatId))
    , m_composer(composer)
    , m_attachButton(attachButton)
{
    // The default page hooks only build the page and hand back pushForResult's task. The transfer
    // page is addressed by the receiver, the red packet page by the conversation.
    m_hooks.openTransferPage = [this](WalletTarget target) {
        return pushForResult<TransferPage, TransferInfo>(
            m_screen, new TransferPage(target.receiverId, target.name, target.avatar));
    };
    m_hooks.openRedPacketPage = [this](WalletTarget target, bool isGroup) {
        return pushForResult<SendRedPacketPage, RedPacketInfo>(
            m_screen, new SendRedPacketPage(m_chatId, target.name, target.avatar, isGroup));
    };
}

ComposerAttachments::~ComposerAttachments()
{
    // The menu sits in the overlay and its entries capture this object, so it has to be closed
    // before they could call into a destroyed one.
    if (m_menu) {
        m_menu->dismiss();
    }
}

void ComposerAttachments::setNotifiers(MessageListNotifier *messages, ChatListNotifier *chats)
{
    m_messages = messages;
    m_chats = chats;
}

bool ComposerAttachments::realNameBlocks() const
{
    if (m_hooks.realNameGuard) {
        return m_hooks.realNameGuard();
    }
    NIMBREL_CHECK(hasProviderContainer(), return false);
    return providerContainer().read(realNameGateProvider).guard();
}

QCoro::Task<SystemSettings> ComposerAttachments::readSettings()
{
    if (m_hooks.settings) {
        return m_hooks.settings();
    }
    NIMBREL_CHECK(hasProviderContainer(), return defaultSettings());
    return providerContainer().read(systemSettingsServiceProvider).getSettings();
}

void ComposerAttachments::updateRow(const QString &text, MessageItemType kind)
{
    if (m_chats) {
        m_chats->updateLastMessage(m_chatId, text, kind);
    }
}

// ---- the menu ------------------------------------------------------------------------------------

void ComposerAttachments::showAttachmentOptions()
{
    if (m_hooks.friendGuard && m_hooks.friendGuard()) {
        return;
    }
    showMenu(m_hooks.chatType() == ChatType::Private);
}

void ComposerAttachments::showMenu(bool isPrivate)
{
    OverlayHost *overlay = m_screen ? OverlayHost::of(m_screen) : nullptr;
    // The menu is placed against the button's rectangle, so without an overlay or a visible,
    // non-empty button the media picker opens straight away and the other entries are not offered.
    const bool laidOut = m_attachButton && m_attachButton->isVisible() && !m_attachButton->size().isEmpty();
    if (!overlay || !laidOut) {
        spawn(u"Chat", pickAndSendMedia());
        return;
    }
    if (m_menu) {
        m_menu->dismiss();
    }
    QList<AttachMenuEntry> entries = {
        {AttachIcon::Image, AppTheme::current().brand(), nimbrel::tr(u"cd_photo_or_video"_s),
         u"attachPhotos"_s, [this] { spawn(u"Chat", pickAndSendMedia()); }},
        {AttachIcon::File, QColor(kMarkGreen), nimbrel::tr(u"file"_s), u"attachFile"_s,
         [this] { spawn(u"Chat", pickFile()); }},
    };
    if (isPrivate) {
        entries.append({AttachIcon::Gift, QColor(kMarkRed), nimbrel::tr(u"cd_red_packet"_s),
                        u"attachRedPacket"_s, [this] { spawn(u"Chat", sendRedPacket()); }});
        entries.append({AttachIcon::Wallet, QColor(kMarkOrange), nimbrel::tr(u"cd_transfer"_s),
                        u"attachTransfer"_s, [this] { spawn(u"Chat", transfer()); }});
    }
    // Button and menu must share one coordinate system, so the rectangle is mapped to the same
    // window that is handed to the menu. mapTo needs that window to be an ancestor of the button.
    QWidget *window = overlay->window();
    const QRect button(m_attachButton->mapTo(window, QPoint()), m_attachButton->size());
    m_menu = new AttachMenu(entries, button, AppTheme::current().isDark(), window);
    overlay->insert(m_menu);
}

// ---- picking -------------------------------------------------------------------------------------

QCoro::Task<std::optional<ComposerAttachments::Choice>> ComposerAttachments::chooseFiles(QString title)
{
    // Shared first half of media and file picking. It gives nothing when there is no picker, the
    // dialog returns no paths or this object is gone, so callers handle all of these with one
    // test.
    const QPointer<ComposerAttachments> self(this);
    NIMBREL_CHECK(hasPlatform(), co_return std::nullopt);
    auto *picker = platform().find<FilePickerService>();
    if (!picker) {
        log(u"Chat", u"No file dialog: %1"_s.arg(notAvailableError(Component::FilePicker)));
        co_return std::nullopt;
    }
    QCoro::Task<QStringList> picking = picker->pickFiles(title, true);
    QStringList chosen = co_await picking;
    if (!self || chosen.isEmpty()) {
        co_return std::nullopt;
    }
    // Settings are read only after something was chosen, so a cancelled dialog costs no lookup and
    // the limits are as recent as the choice.
    QCoro::Task<SystemSettings> reading = readSettings();
    SystemSettings settings = co_await reading;
    if (!self) {
        co_return std::nullopt;
    }
    co_return Choice{std::move(chosen), std::move(settings)};
}

QCoro::Task<> ComposerAttachments::pickAndSendMedia()
{
    const QPointer<ComposerAttachments> self(this);
    QCoro::Task<std::optional<Choice>> choosing = chooseFiles(nimbrel::tr(u"cd_photo_or_video"_s));
    const std::optional<Choice> choice = co_await choosing;
    if (!self || !choice || !m_composer) {
        co_return;
    }
    const QStringList &chosen = choice->paths;
    const SystemSettings &settings = choice->settings;
    // Refused files take no place under the cap: with one place left, an oversized photo followed
    // by a small one shows the size dialog for the first and accepts the second.
    const int alreadyPending = int(m_composer->pendingMedia().size());
    QList<PendingMedium> accepted;
    for (const QString &path : chosen) {
        if (alreadyPending + accepted.size() >= kMaxPendingMedia) {
            break;
        }
        // The dialog offers every file; what is not a photo or video is left out.
        if (!isPickableMedia(path)) {
            continue;
        }
        const bool isVideo = isPickedVideo(path);
        const qint64 limit = isVideo ? settings.maxVideoBytes() : settings.maxImageBytes();
        const qint64 size = QFileInfo(path).size();
        if (tooLarge(size, limit)) {
            showFileSizeExceeded(size, limit, nimbrel::tr(isVideo ? u"video"_s : u"photo"_s));
            continue;
        }
        PendingMedium medium{.path = path, .isVideo = isVideo};
        if (!isVideo) {
            // A photo whose size can't be read is still accepted, with width and height left
            // unset, as they are for videos.
            if (const std::optional<QSize> pixels = readImageSize(path)) {
                medium.width = pixels->width();
                medium.height = pixels->height();
            }
        }
        accepted.append(medium);
    }
    if (accepted.isEmpty()) {
        co_return;
    }
    m_composer->setPendingMedia(m_composer->pendingMedia() + accepted);
    m_composer->keepInputFocus();
}

// Unlike media, files skip the pending list: each one within the limit becomes its own message,
// and an oversized one is reported without stopping the rest. Sends are spawned, not awaited, so
// the loop does not wait for one to finish.
QCoro::Task<> ComposerAttachments::pickFile()
{
    const QPointer<ComposerAttachments> self(this);
    QCoro::Task<std::optional<Choice>> choosing = chooseFiles(nimbrel::tr(u"file"_s));
    const std::optional<Choice> choice = co_await choosing;
    if (!self || !choice) {
        co_return;
    }
    const QStringList &chosen = choice->paths;
    const SystemSettings &settings = choice->settings;
    for (const QString &path : chosen) {
        const qint64 size = QFileInfo(path).size();
        if (tooLarge(size, settings.maxFileBytes())) {
            showFileSizeExceeded(size, settings.maxFileBytes(), nimbrel::tr(u"file"_s));
            continue;
        }
        if (m_messages) {
            spawn(u"Chat", m_messages->sendFileMessage(path, fileNameOf(path)));
        }
        updateRow(nimbrel::tr(u"cd_preview_file"_s), MessageItemType::File);
    }
    m_hooks.scrollToBottom();
}

void ComposerAttachments::showFileSizeExceeded(qint64 actualBytes, qint64 limitBytes, const QString &typeWord)
{
    if (m_screen) {
        showFileSizeDialog(m_screen, actualBytes, limitBytes, typeWord);
    }
}

void ComposerAttachments::removePending(int index)
{
    if (!m_composer || index < 0 || index >= m_composer->pendingMedia().size()) {
        return;
    }
    // Works on a copy and sets it back, so the composer's file marks and its change signal follow.
    // Removing index 1 from A, B, C leaves A, C.
    QList<PendingMedium> media = m_composer->pendingMedia();
    media.removeAt(index);
    m_composer->setPendingMedia(media);
}

// ---- sending -------------------------------------------------------------------------------------

void ComposerAttachments::flush(const QList<PendingMedium> &items, const std::optional<QString> &caption)
{
    if (items.isEmpty()) {
        return;
    }
    // The caption is trimmed again here, so a blank one counts as none whoever calls: three spaces
    // give no caption, and hi with spaces around it is passed on as hi.
    const std::optional<QString> text =
        caption && !caption->trimmed().isEmpty() ? std::optional<QString>(caption->trimmed()) : std::nullopt;
    // All items go as one album, even a single one. The pending list is not emptied here; the
    // composer does that before it calls its flushMedia hook.
    if (m_messages) {
        QList<AlbumInputItem> album;
        for (const PendingMedium &m : items) {
            album.append({.path = m.path,
                          .isVideo = m.isVideo,
                          .width = m.width,
                          .height = m.height,
                          .duration = m.duration});
        }
        spawn(u"Chat", m_messages->sendMediaAlbumMessage(album, text));
    }
    const MediaPreview preview = mediaSendPreview(items, text);
    updateRow(preview.text, preview.kind);
    m_hooks.scrollToBottom();
}

QCoro::Task<> ComposerAttachments::handleDroppedFiles(QStringList paths)
{
    // Dropped files are sent at once, one message per path in the order given, bypassing the
    // pending list. Nothing here suspends, so the whole loop runs in one go.
    for (const QString &path : paths) {
        switch (droppedKind(path)) {
        case DroppedKind::Image: {
            const std::optional<QSize> pixels = readImageSize(path);
            if (m_messages) {
                spawn(u"Chat", m_messages->sendImageMessage(
                                   path, pixels ? std::optional<qint64>(pixels->width()) : std::nullopt,
                                   pixels ? std::optional<qint64>(pixels->height()) : std::nullopt));
            }
            updateRow(nimbrel::tr(u"cd_preview_photo"_s), MessageItemType::Image);
            break;
        }
        case DroppedKind::Video:
            if (m_messages) {
                spawn(u"Chat", m_messages->sendVideoMessage(path));
            }
            updateRow(nimbrel::tr(u"cd_preview_video"_s), MessageItemType::Video);
            break;
        case DroppedKind::File: {
            const QString name = fileNameOf(path);
            if (m_messages) {
                spawn(u"Chat", m_messages->sendFileMessage(path, name));
            }
            updateRow(nimbrel::tr(u"cd_preview_file"_s) + u' ' + name, MessageItemType::File);
            break;
        }
        }
    }
    m_hooks.scrollToBottom();
    co_return;
}

// ---- the wallet ----------------------------------------------------------------------------------

std::pair<QString, std::optional<QString>> ComposerAttachments::sender() const
{
    std::pair<QString, std::optional<QString>> me;
    // The hook, when set, replaces the signed-in user entirely. Either way an empty name, also
    // when nobody is signed in, becomes the translated word for me, while the avatar is left as
    // found.
    if (m_hooks.me) {
        me = m_hooks.me();
    } else if (const std::optional<User> &user = composerAttachmentsSignedInUser()) {
        me = {user->nickname, user->avatar};
    }
    if (me.first.isEmpty()) {
        me.first = nimbrel::tr(u"me"_s);
    }
    return me;
}

QCoro::Task<> ComposerAttachments::transfer()
{
    if (realNameBlocks()) {
        co_return;
    }
    const QPointer<ComposerAttachments> self(this);
    QCoro::Task<std::optional<TransferInfo>> paying = m_hooks.openTransferPage(m_hooks.walletTarget());
    const std::optional<TransferInfo> made = co_await paying;
    // A page left without a result gives none, and then nothing is added. self comes first because
    // the screen may have gone while the page was open.
    if (self && made) {
        addWalletMessage(made->toJson(), MessageItemType::Transfer);
    }
}

QCoro::Task<> ComposerAttachments::sendRedPacket()
{
    if (realNameBlocks()) {
        co_return;
    }
    const QPointer<ComposerAttachments> self(this);
    QCoro::Task<std::optional<RedPacketInfo>> sending =
        m_hooks.openRedPacketPage(m_hooks.walletTarget(), m_hooks.chatType() == ChatType::Group);
    const std::optional<RedPacketInfo> made = co_await sending;
    if (self && made) {
        addWalletMessage(made->toJson(), MessageItemType::RedPacket);
    }
}

// Any kind other than Transfer is treated as a red packet. A standard exception is logged and not
// passed on, so the coroutine that called this still ends normally.
void ComposerAttachments::addWalletMessage(const Json &record, MessageItemType kind)
{
    const bool isTransfer = kind == MessageItemType::Transfer;
    const QString what = isTransfer ? u"transfer"_s : u"red packet"_s;
    try {
        // The text is made before anything is added, so a record that can't be dumped leaves the
        // message list and the chat row unchanged.
        const QString json = dumpJsonText(record);
        const auto [name, avatar] = sender();
        // The two notifier methods take the same three values in different orders: avatar, name,
        // json here, but json, avatar, name for red packets.
        if (m_messages && isTransfer) {
            m_messages->addTransferMessage(avatar, name, json);
        } else if (m_messages) {
            m_messages->addRedPacketMessage(json, avatar, name);
        }
        updateRow(nimbrel::tr(isTransfer ? u"cd_preview_transfer"_s : u"cd_preview_red_packet"_s), kind);
        m_hooks.scrollToBottom();
        log(u"Chat", (isTransfer ? u"Transfer"_s : u"Red packet"_s) + u" message added"_s);
    } catch (const std::exception &error) {
        log(u"Chat", u"Error adding "_s + what + u" message: "_s + QString::fromUtf8(error.what()));
    }
}

} // namespace nimbrel
