#pragma once

// Everything the composer sends that is not typed: the attachment menu above the attach button,
// the photo-and-video pick that fills the pending strip, the file pick that sends at once, the
// server's size limits with their dialog, the flush of the pending media as one message or one
// album, files dropped on the conversation, and the wallet's transfer and red-packet entries.
//
//   auto *attachments = new ComposerAttachments(page, chatId, composer, attachButton);
//   attachments->setNotifiers(&messages, &chats);
//   attachments->hooks().friendGuard = [page] { return page->guardFriendship(); };
//   connect(bar, &ChatInputBar::attachRequested, attachments, &ComposerAttachments::showAttachmentOptions);
//   composer->hooks().flushMedia = [attachments](auto items, auto caption) { attachments->flush(items,
//   caption); };
//
// The files come from the platform's file dialog (FilePickerService); sizes are checked against
// the system settings (MB of 1,048,576 bytes; more than the limit is too large).

#include "core/models/chat_type.h"
#include "core/services/api/system_settings.h"
#include "core/utils/json_fwd.h"
#include "features/chat/providers/chat_item.h"
#include "features/conversation/widgets/composer/attach_menu.h"
#include "features/conversation/widgets/composer/composer.h"
#include "features/wallet/models/red_packet_info.h"
#include "features/wallet/models/transfer_info.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace nimbrel {

class ChatListNotifier;
class MessageListNotifier;

// Who a wallet page is opened for.
struct WalletTarget {
    QString receiverId; // the peer (transfer) or the conversation (red packet)
    QString name;
    std::optional<QString> avatar;
};

class ComposerAttachments : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // True when the action must stop (and the user has been told why).
        std::function<bool()> friendGuard = [] { return false; };
        std::function<bool()> realNameGuard; // the real-name gate unless replaced
        std::function<void()> scrollToBottom = [] {};
        std::function<ChatType()> chatType = [] { return ChatType::Private; };
        // The peer of a one-to-one conversation: its details' user, name and avatar, each falling
        // back to the conversation's own while the details are missing.
        std::function<WalletTarget()> walletTarget = [] { return WalletTarget{}; };
        // The wallet's pages; each completes when its page has closed, with what it made, if anything.
        std::function<QCoro::Task<std::optional<TransferInfo>>(WalletTarget)> openTransferPage;
        std::function<QCoro::Task<std::optional<RedPacketInfo>>(WalletTarget, bool isGroup)>
            openRedPacketPage;
        // The signed-in user as a wallet entry's sender: nickname and avatar.
        std::function<std::pair<QString, std::optional<QString>>()> me;
        std::function<QCoro::Task<SystemSettings>()> settings;
    };

    // `screen` hosts the menu and dialogs (its window's overlay); `attachButton` anchors the menu.
    ComposerAttachments(QWidget *screen, QString chatId, Composer *composer, QWidget *attachButton);
    ~ComposerAttachments() override;

    void setNotifiers(MessageListNotifier *messages, ChatListNotifier *chats);
    Hooks &hooks() { return m_hooks; }

    // The attach button: the friend guard, then the menu.
    void showAttachmentOptions();
    // The menu (photos and videos, file; a one-to-one conversation adds red packet and transfer),
    // or the photo pick at once when the button or the overlay cannot be found.
    void showMenu(bool isPrivate);
    AttachMenu *menu() const { return m_menu; }

    QCoro::Task<> pickAndSendMedia();
    QCoro::Task<> pickFile();
    void showFileSizeExceeded(qint64 actualBytes, qint64 limitBytes, const QString &typeWord);
    void removePending(int index);
    // The pending media as one message (one item) or one album, with the caption.
    void flush(const QList<PendingMedium> &items, const std::optional<QString> &caption);
    // Each dropped file goes out at once as its own message: no guard, limits or cap.
    QCoro::Task<> handleDroppedFiles(QStringList paths);
    QCoro::Task<> transfer();
    QCoro::Task<> sendRedPacket();

private:
    // Files chosen in the dialog, with the limits that apply to them.
    struct Choice {
        QStringList paths;
        SystemSettings settings;
    };
    // None when the dialog is missing or cancelled, or this is gone meanwhile.
    QCoro::Task<std::optional<Choice>> chooseFiles(QString title);
    QCoro::Task<SystemSettings> readSettings();
    bool realNameBlocks() const;
    void updateRow(const QString &text, MessageItemType kind);
    // A transfer or red packet the wallet made, shown as the user's own message (a failure is logged).
    void addWalletMessage(const Json &record, MessageItemType kind);
    std::pair<QString, std::optional<QString>> sender() const;

    QPointer<QWidget> m_screen;
    QString m_chatId;
    QPointer<Composer> m_composer;
    QPointer<QWidget> m_attachButton;
    QPointer<MessageListNotifier> m_messages;
    QPointer<ChatListNotifier> m_chats;
    QPointer<AttachMenu> m_menu;
    Hooks m_hooks;
};

} // namespace nimbrel
