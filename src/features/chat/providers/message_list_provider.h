#pragma once

// The messages of one conversation, newest first, as the conversation screen shows them: stored
// messages at once, then the server's newest page, older pages as the user scrolls, and every change
// the server announces while the holder lives.
//
//   m_messages = container.watch(messageListProvider(chatId), [this] { rebuild(); });
//   spawn(u"Chat", m_messages->initialize());          // shown: load, and report arrivals read
//   ...
//   spawn(u"Chat", m_messages->loadMoreMessages());    // scrolled to the oldest loaded message
//   const bool found = co_await jump;                  // jump = m_messages->ensureMessageLoaded(id, seq)
//   m_messages->setActive(false);                      // left the conversation
//
// The user's own messages go through the same holder: each shows a local copy at once and turns it
// into the server's message when the server answers (or marks it failed):
//
//   spawn(u"Chat", m_messages->sendTextMessage(text, replyTo));   // queued when offline or failing
//   spawn(u"Chat", m_messages->sendImageMessage(path, width, height, caption));
//   spawn(u"Chat", m_messages->sendMediaAlbumMessage(picked, caption));
//   const bool edited = co_await editing;   // editing = m_messages->editMessage(msgId, newText)
//
// A row watches its own message, so a change to one message rebuilds one row:
//
//   m_item = container.watch(messageByIdProvider({chatId, messageId}), [this] { update(); });
//   if (const std::optional<MessageItem> &item = m_item->state()) { ... }
//
// The holder is kept 30 s after the last watcher has gone (so a conversation opened again within
// that time is current at once), renewed up to 20 times while one of the user's own sends in it is
// still pending. It belongs to the signed-in account: sign-out discards every list.

#include "core/services/api/models/message.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/utils/json_fwd.h"
#include "features/chat/providers/message_item.h"

#include <QCoroTask>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace nimbrel {

class ChatService;
class WebSocketService;
class Ref;
struct Sticker;

// One picked picture or video of an album send.
struct AlbumInputItem {
    QString path;
    bool isVideo = false;
    std::optional<qint64> width{};    // pixels
    std::optional<qint64> height{};   // pixels
    std::optional<qint64> duration{}; // milliseconds
};

// What a video send knows about the video besides its file.
struct VideoDetails {
    std::optional<qint64> width{};    // pixels
    std::optional<qint64> height{};   // pixels
    std::optional<qint64> duration{}; // milliseconds
    std::optional<QString> caption{};
};

namespace storage {
struct MessageModel;
} // namespace storage

class MessageListNotifier : public Notifier<QList<MessageItem>> {
    Q_OBJECT
public:
    static constexpr auto kReleaseDelay = std::chrono::seconds{30};
    static constexpr int kMaxReleaseRenewals = 20;
    // A page of the server, and of the local store when scrolling.
    static constexpr int kPageSize = 30;
    // Stored messages shown before the server answers a first load.
    static constexpr int kLocalFirstPageSize = 50;
    // At most this many pages are loaded to find one message.
    static constexpr int kEnsureLoadedMaxRounds = 60;
    // Pages asked at once to join the newest page to the stored messages below a hole.
    static constexpr int kHoleFillMaxPages = 10;
    static constexpr auto kSaveDelay = std::chrono::milliseconds{200};
    static constexpr auto kReadReportDelay = std::chrono::milliseconds{100};
    // A read report says "read up to": while messages keep arriving, at most one goes per interval,
    // with the highest number (the first at once).
    static constexpr auto kReadReportInterval = std::chrono::seconds{1};
    static constexpr auto kPrefetchDelay = std::chrono::milliseconds{500};
    static constexpr auto kPrefetchSpacing = std::chrono::milliseconds{50};
    static constexpr int kPrefetchItems = 5;
    static constexpr int kPrefetchMaxPictures = 5;
    // Preference key of the ids deleted for the user, followed by the conversation id.
    static constexpr QStringView kDeletedIdsKeyPrefix = u"deleted_messages_";
    // The sender name of the user's own local copies.
    static constexpr QStringView kOwnSenderName = u"我";
    // Video posters: a single video's and an album video's.
    static constexpr int kVideoThumbnailWidth = 320;
    static constexpr int kVideoThumbnailQuality = 75;
    static constexpr int kAlbumThumbnailWidth = 400;
    static constexpr int kAlbumThumbnailQuality = 80;

    MessageListNotifier(Ref &ref, QString chatId);
    ~MessageListNotifier() override;

    const QString &chatId() const { return m_chatId; }
    // The signed-in user's uuid when the holder was made ("" when nobody was signed in).
    const QString &currentUserId() const { return m_currentUserId; }
    // The name others know the signed-in user by (nickname, else username; "" when unknown): what a
    // quote of the user's own message names as its sender, since the local copies only say "我".
    const QString &currentUserName() const { return m_currentUserName; }

    // The conversation is shown: arrivals and loads are reported read from now on. Loads.
    QCoro::Task<> initialize();
    void setActive(bool active) { m_isActive = active; }
    bool isActive() const { return m_isActive; }

    // Stored messages first, then the server's newest page merged in.
    QCoro::Task<> loadMessages();
    // The next older messages: stored ones when there are a page of them, else the server's.
    QCoro::Task<> loadMoreMessages();
    // Pages older messages until the one with that id is loaded (at most 60 pages); `seq` is its
    // sequence number when known. Whether it is in the list at the end.
    QCoro::Task<bool> ensureMessageLoaded(QString messageId, std::optional<qint64> seq = std::nullopt);
    // Deletes a message for the user alone: it leaves the list and the store at once and stays
    // hidden from every later page. Whether the server accepted it (the local hide stays either way).
    QCoro::Task<bool> deleteMessage(QString messageId);

    // Keeps the newest `count` messages (and every unconfirmed local copy) and lets the older ones
    // go: the screen calls it while it shows the newest end of a conversation that keeps receiving,
    // so that memory stays flat. Scrolling back loads them again (from the store, else the server).
    void releaseOlderThan(qsizetype count);

    // Some own message is still being sent.
    bool hasPendingSends() const;
    bool hasMore() const { return m_hasMore; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    std::optional<qint64> nextBeforeSeq() const { return m_nextBeforeSeq; }

    // --- the user's own messages -----------------------------------------------------------------
    // Each send consults the real-name gate first and does nothing while it is closed. A text shows
    // its local copy at once; when the network is down, or the send fails, it goes to the offline
    // queue, which sends it again with the same client message id. The media sends upload first;
    // a failure leaves the local copy failed and nothing re-sends it.
    QCoro::Task<> sendTextMessage(QString text, std::optional<ReplyInfo> replyTo = std::nullopt);
    QCoro::Task<> sendStickerMessage(Sticker sticker, std::optional<ReplyInfo> replyTo = std::nullopt);
    QCoro::Task<> sendImageMessage(QString path, std::optional<qint64> width, std::optional<qint64> height,
                                   std::optional<QString> caption = std::nullopt);
    QCoro::Task<> sendVideoMessage(QString path, VideoDetails details = {});
    QCoro::Task<> sendVoiceMessage(QString path, qint64 durationMs);
    // `displayName` is the name the file is sent under (its extension gives the media type).
    QCoro::Task<> sendFileMessage(QString path, QString displayName);
    // One item is sent as a picture or video message; two or more as one album, stored once sent.
    QCoro::Task<> sendMediaAlbumMessage(QList<AlbumInputItem> items, std::optional<QString> caption);

    // These change the list only once the server accepted; each answers whether it did.
    QCoro::Task<bool> editMessage(QString msgId, QString newText);
    QCoro::Task<bool> addReaction(QString msgId, QString emoji, QString userName);
    QCoro::Task<bool> removeReaction(QString msgId, QString emoji);
    QCoro::Task<bool> revokeMessage(QString msgId);
    // None when the server made the copy (it reaches the target conversation as a new message),
    // else the reply's message text.
    QCoro::Task<std::optional<QString>> forwardMessage(QString msgId, QString targetChatId);

    // A transfer or red packet the wallet screens already made, shown as the user's own entry.
    void addTransferMessage(std::optional<QString> avatar, QString name, QString json);
    void addRedPacketMessage(QString json, std::optional<QString> avatar, QString name);

    // The media type of a lower-case file extension.
    static QString mimeTypeForExtension(const QString &ext);
    // The id of a wallet entry ("tf:" or "rp:" and the record's own id), none when the record has
    // none.
    static std::optional<QString> walletMessageKey(const QString &json, QStringView prefix);

    // One "reaction" frame: "msg_id", "user_id", "emoji", "action" ("add" or "remove"), "user_name".
    void handleReactionEvent(const Json &frame);

    // --- for the send operations ----------------------------------------------------------------
    // A recalled message: every copy not yet marked is marked and stored again.
    void markMessageAsRevoked(const QString &msgId);
    // Adds a reaction unless that user already has it; no store write.
    void addLocalReaction(const QString &msgId, const QString &emoji, const QString &userId,
                          const QString &userName);
    void removeLocalReaction(const QString &msgId, const QString &emoji, const QString &userId);
    // Stores the items (an album only once sent), replacing records with the same id.
    QCoro::Task<> saveMessagesToLocal(QList<MessageItem> items);
    // Stores one item; when `oldId` differs from its id, the record under `oldId` goes.
    QCoro::Task<> persistMessageUpdate(QString oldId, MessageItem item);
    // The listed local copies of the user's own that these confirmed messages replace: each copy's
    // id with the message that confirms it.
    using ConfirmedCopies = QList<std::pair<QString, MessageItem>>;
    ConfirmedCopies unconfirmedCopiesOf(const QList<MessageItem> &arrived) const;
    // After the merge: the stored rows of those copies give way to the merged message each became.
    void persistConfirmedCopies(const ConfirmedCopies &copies);
    // The ids deleted for the user in this conversation (read once, then cached).
    QSet<QString> deletedMessageIds();
    QCoro::Task<> addToDeletedMessages(QString messageId);

private:
    friend struct MessageListTestAccess;

    enum class ListShape { Unknown, Settled };
    // Where an older page came from: stored messages that continue the list (the server may have
    // been asked for more after them), the server alone, or nowhere.
    enum class OlderPage { Nothing, FromStore, FromServer };
    // A page read from the store: the rows read, and how many of them continue the list.
    struct StoredPage {
        int read = 0;
        int taken = 0;
    };

    // What the local copy of an own message starts with.
    MessageItem::Fields echoFields(const QString &tempId) const;
    // Puts the local copy at the head of the list and stores it (unless it is an unsent album).
    void showEcho(const MessageItem &echo, bool store = true);
    // A text echo confirmed: rewritten at the place of its first copy, later copies dropped, quotes
    // of the temporary id re-pointed.
    void updateLocalMessage(const QString &tempId, const QString &serverId, const QDateTime &serverTime,
                            qint64 serverSeq);
    // A media echo confirmed with what `update` makes of it.
    void reconcileSentMessage(const QString &tempId, const QString &serverId,
                              const std::function<MessageItem(const MessageItem &)> &update);
    void updateMessageStatus(const QString &id);
    // Posts the message of a media send under its temporary id and confirms the local copy with
    // `sentForm` of it and the server's message, or marks it failed. Nothing once the holder is gone.
    QCoro::Task<>
    postMediaMessage(QString tempId, wire::MessageContent content, qint64 type,
                     std::optional<wire::ReplyInfo> replyTo,
                     std::function<MessageItem(const MessageItem &, const wire::Message &)> sentForm);
    static wire::ReplyInfo wireReplyOf(const ReplyInfo &reply);
    void addWalletEntry(MessageItemType type, QStringView prefix, QStringView localPrefix,
                        std::optional<QString> avatar, QString name, QString json);

    bool mounted() const { return !isDisposed(); }
    void setList(QList<MessageItem> next, ListShape shape = ListShape::Unknown);
    // What a change that keeps every item's ids leaves the list as.
    ListShape currentShape() const { return m_listSettled ? ListShape::Settled : ListShape::Unknown; }
    // Replaces each item with that id by what `change` makes of it (none: unchanged); gives the new
    // items.
    QList<MessageItem>
    changeItems(const QString &msgId,
                const std::function<std::optional<MessageItem>(const MessageItem &)> &change);
    // The items of stored records, the first record of an id counting.
    static QList<MessageItem> itemsOfRows(const QList<storage::MessageModel> &rows);
    // The list rule over the current list followed by these items (a page: its copies win).
    void mergeAfterList(const QList<MessageItem> &items);
    // The same, leaving out the confirmed messages past the first hole below `coveredDownTo` (see
    // message_history_run.h); gives how many were left out.
    qsizetype mergeKeepingRun(const QList<MessageItem> &items, qint64 coveredDownTo);
    QList<MessageItem> itemsOf(const QList<wire::Message> &messages, const QSet<QString> &deleted) const;
    // Raises the newest sequence number the server's stream is known to have brought.
    void noteStreamed(const QList<wire::Message> &messages);
    bool contains(const QString &messageId) const;
    bool holdsCopyOf(const MessageItem &item) const;
    std::optional<qint64> oldestLoadedSeq() const;
    QDateTime oldestLoadedCreatedAt() const;

    // Gives how many stored messages past a hole were left out.
    QCoro::Task<qsizetype> loadFromLocal();
    QCoro::Task<StoredPage> loadMoreFromLocal(QDateTime before);
    QCoro::Task<OlderPage> loadOlder();
    // Pages from the server below the newest page until the list reaches the stored messages it
    // had to leave out (at most kHoleFillMaxPages pages; scrolling goes on from there).
    QCoro::Task<> fillHole(quint64 generation);
    QCoro::Task<> saveLater(QList<MessageItem> items);
    QCoro::Task<> reportReadLater(qint64 seq);
    QCoro::Task<> prefetchMediaThumbnails(QList<MessageItem> items);
    void reportRead(qint64 seq);

    void registerHandlers();
    void unregisterHandlers();
    void onNewMessage(const Json &frame);
    void onMessageRevoked(const Json &frame);
    void onReadReceipt(const Json &frame);
    void onReaction(const Json &frame);
    void onMessageEdited(const Json &frame);
    void onReconnected();
    void addNewMessage(const MessageItem &item);
    void markMessagesAsRead(qint64 upToSeq);
    void handleMessageEdited(const Json &frame);
    QCoro::Task<> deltaSyncAfterReconnect();
    // Fetches what came after `lastSeq`; gives the number up to which the history is then known
    // to be in the list, none when the pass could not tell (its request failed, or it loaded the
    // newest page instead).
    QCoro::Task<std::optional<qint64>> deltaSyncPass(qint64 lastSeq);
    void checkAndRefreshWalletBubbles(const wire::Message &message);

    Ref &m_ref;
    QString m_chatId;
    ChatService *m_chatService;
    QPointer<WebSocketService> m_webSocket;
    QString m_currentUserId;
    QString m_currentUserName;
    bool m_isLoadingMore = false;
    bool m_hasMore = true;
    bool m_isActive = false;
    bool m_isDeltaSyncing = false;
    // Where one more catch-up starts once the running one has ended: the stream's number when the
    // connection came back again meanwhile (none when it did not).
    std::optional<qint64> m_deltaSyncAgainFrom;
    // The newest sequence number known to have come through the server's stream of this
    // conversation (a page, a catch-up or a pushed frame), so that everything up to it has been
    // seen. A send's own reply does not count: frames below it may have been missed while the
    // connection was down, and the catch-up after a reconnect starts here.
    qint64 m_streamSeq = 0;
    bool m_listSettled = true; // the empty list is settled
    std::optional<QSet<QString>> m_deletedIds;
    std::optional<qint64> m_nextBeforeSeq;
    std::optional<qint64> m_pendingReadSeq;
    std::optional<qint64> m_lastReadReportMs; // monotonic
    void sendPendingReadReport();
    quint64 m_loadGeneration = 0;
};

inline const FamilyProvider<MessageListNotifier, QString> messageListProvider(
    [](Ref &ref, const QString &chatId) { return std::make_unique<MessageListNotifier>(ref, chatId); },
    FamilyOptions{.releaseDelay = MessageListNotifier::kReleaseDelay,
                  .maxKeepAliveRenewals = MessageListNotifier::kMaxReleaseRenewals},
    "messageList");

// The watched list of a conversation by message id (an id met twice keeps the later item), kept up
// to date in place: a change of the list touches only the entries it changed. The state counts the
// changes of the map; read the entries with find(). Released as soon as nobody watches it.
class MessageMapNotifier : public Notifier<quint64> {
    Q_OBJECT
public:
    // Beyond this many changed entries the map is built anew rather than updated; an older page
    // (30 entries at the end of the list, found at once) is updated in place.
    static constexpr qsizetype kMaxUpdatedEntries = 64;

    MessageMapNotifier(Ref &ref, const QString &chatId);

    std::optional<MessageItem> find(const QString &id) const;
    qsizetype size() const { return m_byId.size(); }

private:
    void follow(const std::optional<QList<MessageItem>> &previous, const QList<MessageItem> &next);
    void rebuild(const QList<MessageItem> &items);

    QHash<QString, MessageItem> m_byId;
};

inline const FamilyProvider<MessageMapNotifier, QString> messageMapProvider(
    [](Ref &ref, const QString &chatId) { return std::make_unique<MessageMapNotifier>(ref, chatId); },
    FamilyOptions{}, "messageMap");

// A conversation id and a message id.
using MessageKey = std::pair<QString, QString>;

// One message of a conversation's list, or none; changes only when that message does.
class MessageByIdNotifier : public Notifier<std::optional<MessageItem>> {
    Q_OBJECT
public:
    MessageByIdNotifier(Ref &ref, const MessageKey &key);
};

inline const FamilyProvider<MessageByIdNotifier, MessageKey> messageByIdProvider(
    [](Ref &ref, const MessageKey &key) { return std::make_unique<MessageByIdNotifier>(ref, key); },
    FamilyOptions{}, "messageById");

} // namespace nimbrel
