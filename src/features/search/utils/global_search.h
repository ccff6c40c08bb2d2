#pragma once

// What the global search finds on the device: conversations and contacts by name (and by the
// pinyin of the name), and stored messages by their text.
//
//   SearchNameIndex names;                                       // keep it: readings are cached per name
//   const QList<ChatItem> chats = names.matchChats(chatList.allChats(), query);
//   const QList<ContactItem> people = names.matchContacts(contacts, query);
//   const QList<MessageSearchHit> hits = messageHitsOf(co_await found, chatList);  // found =
//   searchStoredMessages(db, query) if (const auto range = highlightRange(hit.text, query)) { ... }
//
// Letter case never matters; nothing is trimmed (a query of blanks finds blanks).

#include "core/models/chat_type.h"
#include "core/services/storage/store_result.h"
#include "features/chat/providers/chat_item.h"
#include "features/contacts/providers/contact_item.h"

#include <QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace nimbrel {

struct ChatListState;

namespace storage {
class LocalDatabase;
struct MessageModel;
} // namespace storage

// One stored message that holds the query, with the conversation it belongs to as the loaded
// conversation list knows it.
struct MessageSearchHit {
    QString chatId;
    QString chatName;                 // "" when the conversation is not in the list
    QString chatAvatar;               // "" when it has none or is not in the list
    std::optional<ChatType> chatType; // none when the conversation is not in the list
    QString messageId;
    qint64 seq = 0; // 0 when not yet confirmed by the server
    QString text;
    QString senderId;
    QString senderName;
    QDateTime createdAt; // invalid when the record has no time

    bool operator==(const MessageSearchHit &) const = default;
};

// Matching of conversation and contact names with each name's readings computed once.
class SearchNameIndex {
public:
    // Each section shows at most this many matches.
    static constexpr int kMaxMatches = 5;

    // The name, its full pinyin or its short pinyin holds the query (any letter case).
    bool nameMatches(const QString &name, const QString &query);

    // Pinned rows, then the others, in their order: the first kMaxMatches whose name matches.
    QList<ChatItem> matchChats(const QList<ChatItem> &rows, const QString &query);
    // In list order: the first kMaxMatches whose name, user name or bio holds the query, or whose
    // name matches by pinyin.
    QList<ContactItem> matchContacts(const QList<ContactItem> &contacts, const QString &query);

    // Names whose readings are kept.
    qsizetype cachedNames() const { return m_readings.size(); }

private:
    // The full and the short pinyin of a name; both empty when no character of it has a reading, so
    // such a name is matched by its own text alone.
    struct Readings {
        QString full;
        QString initials;
    };
    const Readings &readingsOf(const QString &name);

    QHash<QString, Readings> m_readings;
};

// Stored messages whose text holds the query in any letter case, newest first, at most kMaxHits.
// A failure of the store is an empty list (and a log line).
inline constexpr int kMaxMessageHits = 50;
QCoro::Task<QList<storage::MessageModel>> searchStoredMessages(storage::LocalDatabase *db, QString query);

// The hits of stored messages, in their order, named after the conversations of the list.
QList<MessageSearchHit> messageHitsOf(const QList<storage::MessageModel> &records,
                                      const ChatListState &chats);

// The part of `text` to highlight: where the query first occurs in any letter case, as long as the
// query; none when it does not occur or the query is empty.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const TextRange &) const = default;
};
std::optional<TextRange> highlightRange(const QString &text, const QString &query);

// A hit's time: "HH:mm" on the day of `now` (local time), else "M/d"; "" for an invalid time.
QString searchHitTimeText(const QDateTime &createdAt, const QDateTime &now);

// The kind a hit opens as: its conversation's, one-to-one when the conversation is unknown.
ChatType hitChatType(const MessageSearchHit &hit);

} // namespace nimbrel
