#pragma once

// One message as the conversation screens show it. Built from a server message, from a record of the
// local store, or directly by a send for the local copy of an outgoing message:
//
//   const MessageItem item = MessageItem::fromApiMessage(message, currentUserUuid);
//   const MessageItem echo({.id = tempId, .chatId = chatId, .senderName = u"我"_s, .content = text,
//                           .isMe = true, .status = MessageStatus::Sending, .createdAt = clock().now()});
//   const MessageItem sent = echo.copyWith({.id = server.msgId, .clientMsgId = tempId, .seq = server.seq});
//   if (item->isMe && item.isConfirmed()) { ... }
//
// An item is an immutable value that is cheap to copy (its fields are shared), so that a list of
// thousands of them is copied and replaced whole on every change. `item->field` reads a field; an
// item always has fields (a default item has empty ones). A change makes a new item with copyWith,
// which can set but never clear a field.
//
// Equality compares every field, except that the quoted message and the reaction list compare by
// identity: a copy given a new reaction list is a different item even when the reactions read the
// same. The per-message selection relies on this to rebuild a row only when its item changed.

#include "core/services/api/models/message_content.h"
#include "core/utils/json_fwd.h"
#include "features/chat/utils/message_kind.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSharedData>
#include <QString>

#include <memory>
#include <optional>

namespace nimbrel {

namespace wire {
struct Message;
} // namespace wire

namespace storage {
struct MessageModel;
} // namespace storage

// Only local copies of outgoing messages are Sending or Failed.
enum class MessageStatus : quint8 { Sending, Sent, Delivered, Read, Failed };

struct MessageReaction {
    QString emoji{};
    QString userId{};
    QString userName{};
    QDateTime createdAt{};

    // {"emoji", "user_id", "user_name", "created_at"}: absent texts are empty, an absent or unreadable
    // time is now. None when the value is not an object or a text key holds another kind of value.
    static std::optional<MessageReaction> fromJson(const Json &object);
    // The same keys, the time as ISO-8601 text.
    Json toJson() const;

    bool operator==(const MessageReaction &) const = default;
};

// The quoted message of a reply, as an item keeps it (the quoted sender's id is not kept).
struct ReplyInfo {
    QString msgId{};
    QString senderName{};
    QString content{};
    bool fromMe = false; // the quoted message is the user's own: it is shown as "You"

    bool operator==(const ReplyInfo &) const = default;
};

class MessageItem {
public:
    using Reactions = QList<MessageReaction>;

    // Every field, by name. Shared values (the quote, the reactions) are never changed once made.
    struct Fields {
        QString id{}; // the server's id; for a local copy not yet confirmed, its temporary id
        std::optional<QString> clientMsgId{}; // an empty text is kept as none
        QString chatId{};
        QString senderId{}; // the sender's uuid
        QString senderName{};
        std::optional<QString> senderAvatar{};
        std::optional<QString> senderNicknameColor{};
        std::optional<QString> senderEmojiAvatar{};
        MessageItemType type = MessageItemType::Text;
        QString content{}; // the text, or the kind's own text (album JSON, red packet JSON, ...)
        std::optional<QString> mediaUrl{};
        std::optional<QString> localPath{};
        std::optional<QString> thumbnail{}; // an address, or a local path for an outgoing video
        std::optional<qint64> width{};      // pixels
        std::optional<qint64> height{};     // pixels
        std::optional<qint64> mediaSize{};  // bytes
        std::optional<qint64> duration{};   // milliseconds
        std::optional<QString> fileName{};
        bool isMe = false;
        MessageStatus status = MessageStatus::Sent;
        bool isRead = false;
        std::shared_ptr<const ReplyInfo> replyTo{};
        QDateTime createdAt{};
        std::optional<QDateTime> editedAt{};
        bool isEdited = false;
        bool isDeleted = false;                       // recalled by its sender
        qint64 seq = 0;                               // below 1: not confirmed by the server yet
        std::shared_ptr<const Reactions> reactions{}; // none: no reactions; in the order they were added
        std::optional<QString> contactUserId{};
        std::optional<QString> contactName{};
        std::optional<QString> contactAvatar{};
        std::optional<QString> contactUsername{};
        std::optional<QString> contactNicknameColor{};
        std::optional<QString> contactEmojiAvatar{};
    };

    // What copyWith may set; a member left unset (or none) keeps the old value.
    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> clientMsgId{};
        std::optional<MessageItemType> type{};
        std::optional<QString> content{};
        std::optional<QString> mediaUrl{};
        std::optional<QString> localPath{};
        std::optional<QString> thumbnail{};
        std::optional<qint64> mediaSize{};
        std::optional<MessageStatus> status{};
        std::optional<bool> isRead{};
        std::shared_ptr<const ReplyInfo> replyTo{};
        std::optional<QDateTime> createdAt{};
        std::optional<QDateTime> editedAt{};
        std::optional<bool> isEdited{};
        std::optional<bool> isDeleted{};
        std::optional<qint64> seq{};
        std::shared_ptr<const Reactions> reactions{};
    };

    MessageItem();
    MessageItem(Fields fields); // NOLINT(google-explicit-constructor): built from its fields by name

    // From a server message; `currentUserId` is the signed-in user's uuid ("" when nobody is).
    static MessageItem fromApiMessage(const wire::Message &message, const QString &currentUserId);
    // From a stored record, without the corrections of the message list (messageModelToItem).
    static MessageItem fromMessageModel(const storage::MessageModel &model);

    const Fields &operator*() const { return m_d->fields; }
    const Fields *operator->() const { return &m_d->fields; }

    MessageItem copyWith(Changes changes) const;

    bool isConfirmed() const { return m_d->fields.seq >= 1; }
    // The reactions, empty when there are none.
    const Reactions &reactionList() const;

    // The keys by which two copies are the same message: the id (when not empty) and the client id
    // (when present and not empty). Their hashes are computed once, when the item is made.
    bool hasId() const { return !m_d->fields.id.isEmpty(); }
    bool hasClientMsgId() const { return m_d->hasClientMsgId; }
    size_t idHash() const { return m_d->idHash; }
    size_t clientMsgIdHash() const { return m_d->clientMsgIdHash; }
    // Whether an id or client id of one equals an id or client id of the other (cross-wise).
    bool sharesKeyWith(const MessageItem &other) const;

    // True when both are the very same shared value (and so equal).
    bool isSameValue(const MessageItem &other) const { return m_d == other.m_d; }

    bool operator==(const MessageItem &other) const;

private:
    struct Data : QSharedData {
        explicit Data(Fields f);
        Fields fields;
        bool hasClientMsgId = false;
        size_t idHash = 0;
        size_t clientMsgIdHash = 0;
    };

    // One pointer: a list of thousands of items is copied with one count per item.
    QExplicitlySharedDataPointer<const Data> m_d;
};

size_t qHash(const MessageItem &item, size_t seed = 0);

// The content of an album item: the caption and the server's media entries as album JSON (a video
// is an entry whose media type begins with "video").
QString encodeAlbumContent(const std::optional<QString> &caption,
                           const std::optional<QList<wire::MediaInfo>> &medias);

} // namespace nimbrel

Q_DECLARE_TYPEINFO(nimbrel::MessageItem, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(nimbrel::MessageItem)
