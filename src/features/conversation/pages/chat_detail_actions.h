#pragma once

// What the user can do to one message of the open conversation, for ChatDetailPage: the context menu
// with the actions that apply at the moment it opens, and each action (react, reply, copy, forward,
// pin, save as, show in folder, open, edit, select, recall, delete), with the delete burst and the
// top toast over the window. The page owns one:
//
//   m_actions = new ChatDetailActions(*this);
//   m_actions->showMessageOptions(messageId, globalPos);     // a bubble's long press or right click
//
// Every handler checks after each wait that the page is still there; when it is not, it shows nothing
// and what the conversation state did stays done.

#include <QCoroTask>

#include "features/chat/providers/message_item.h"
#include "features/conversation/utils/message_action_rules.h"
#include "features/conversation/widgets/message_context_menu.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace nimbrel {

class ChatDetailPage;

class ChatDetailActions : public QObject {
    Q_OBJECT
public:
    static constexpr auto kShortSnack = std::chrono::seconds{1};
    static constexpr auto kSnack = std::chrono::seconds{2};
    static constexpr double kSnackRadius = 10;
    static constexpr auto kDownloadTimeout = std::chrono::seconds{60};

    explicit ChatDetailActions(ChatDetailPage &page);
    ~ChatDetailActions() override;

    // The menu's values for a message with the pointer at `windowPos`: which actions apply, whether it
    // is pinned; read once, now.
    MessageMenuArgs menuFor(const MessageItem &message, QPoint windowPos);
    void showMessageOptions(const QString &messageId, QPoint globalPos);

    QCoro::Task<> handleReaction(MessageItem message, QString emoji);
    void handleReply(const MessageItem &message);
    void handleCopy(const MessageItem &message);
    QCoro::Task<> showForwardDialog(MessageItem message);
    QCoro::Task<> forwardMessageTo(MessageItem message, QString targetChatId, QString targetName);
    QCoro::Task<> handleTogglePin(MessageItem message, bool pinned);
    QCoro::Task<> handleSaveAs(MessageItem message);
    QCoro::Task<> handleShowInFolder(MessageItem message);
    QCoro::Task<> handleOpenFile(MessageItem message);
    void handleEdit(const MessageItem &message);
    QCoro::Task<> handleRecall(MessageItem message);
    // The burst over the window, then the deletion (for this user).
    QCoro::Task<> playDeleteAnimation(MessageItem message);

    // The confirming toast near the top of the window.
    void showTopToast(const QString &text);
    // A red snack bar (rounded, 2 s).
    void showErrorSnack(const QString &text);
    // The server kept its copy of a message deleted here: a red "operation failed" for 1 s.
    void reportRefusedDelete();

    // Where the open and show-in-folder actions keep a message's attachment: its own folder inside
    // media_cache, named after the conversation and message, so files of different messages never
    // meet; none when the name would leave media_cache.
    static std::optional<QString> cachedAttachmentPath(const QString &mediaCache, const QString &chatId,
                                                       const QString &messageId, const QString &name);
    // The absolute address of an attachment (an address or a server path).
    static QString fullMediaUrl(const QString &address);

private:
    enum class FileAction { ShowInFolder, Open };
    QCoro::Task<> fetchAndHandOver(MessageItem message, FileAction action);
    // The age of a message now, for the recall and edit windows.
    std::chrono::microseconds ageOf(const MessageItem &message) const;
    void showSnack(const QString &text, std::chrono::milliseconds duration, bool error = false,
                   bool rounded = false);

    QPointer<ChatDetailPage> m_page;
    QNetworkAccessManager *m_http;
};

} // namespace nimbrel
