#pragma once

#include "support/server/contact_book.h"

#include <core/utils/json.h>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>

#include <QMetaType>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace nimbrel::server {

class LocalServer;
class StickerCatalog;
class WsSession;

// The in-memory data behind the local server: accounts and tokens, conversations with members and
// history, read marks, uploaded files and the system settings. Nothing is written to disk.
//
// Users are known to clients by their uuid (the "sender_id", "user_id" and member ids of the wire);
// the numeric "id" is the record id. Conversations are known by their uuid ("chat_id").
class Backend : public QObject {
    Q_OBJECT
public:
    enum class ChatType { Private = 1, Group = 2, Channel = 3 };
    enum class Role { None = 0, Member = 1, Admin = 2, Creator = 3 };

    struct User {
        QString id;
        QString uuid;
        QString username;
        QString nickname;
        QString phone;
        QString avatar;
        QString bio;
        QString emojiAvatar;
        QString nicknameColor;
        QDateTime createdAt;
        QDateTime lastSeen;
        QByteArray passwordSalt;
        QByteArray passwordHash;
        bool friendsOnly = false; // takes one-to-one messages from friends only
    };

    struct NewUser {
        QString username;
        QString password;
        QString nickname;
        QString avatar;
        QString bio;
        QString nicknameColor;
    };

    struct Member {
        QString userId;
        Role role = Role::Member;
        qint64 readSeq = 0;
        bool pinned = false;
        bool muted = false;
        bool hidden = false;
        bool markedUnread = false;
        bool speechMuted = false;                    // an admin took the member's right to speak
        std::optional<QDateTime> speechMutedUntil{}; // none: without end
    };

    struct Message {
        QString id;
        QString msgId;
        QString clientMsgId;
        qint64 seq = 0;
        QString senderId;
        qint64 type = 1;
        Json content = Json::object();
        Json replyTo; // null when not a reply
        QDateTime createdAt;
        std::optional<QDateTime> editedAt;
        bool revoked = false;
        bool pinned = false;
        Json reactions = Json::array(); // {"emoji", "user_id", "user_name", "created_at"}, oldest first
        QStringList hiddenFor;          // members who deleted it for themselves
    };

    // A request to join a conversation that needs an admin's approval.
    struct JoinRequest {
        QString id;
        QString userId;
        QDateTime createdAt;
    };

    struct Chat {
        QString id;
        QString uuid;
        ChatType type = ChatType::Private;
        QString name;
        QString avatar;
        QString description;
        QString ownerId;
        QString username;   // the public handle of a group or channel; empty for none
        QString inviteLink; // the link that lets others join; empty for none
        bool isPublic = false;
        bool joinApproval = false;
        bool canSendMessage = true;
        bool canSendMedia = true;
        bool canSendLinks = true;
        bool canAddMembers = false;
        bool canPinMessages = false;
        bool allowViewProfile = true;
        QDateTime createdAt;
        std::vector<Member> members;
        std::vector<Message> messages; // by seq, oldest first
        qint64 lastSeq = 0;
        std::vector<JoinRequest> joinRequests; // pending, oldest first
        qint64 lastJoinRequest = 0;
        bool dissolved = false;
        QStringList removedUsers; // members an admin removed

        const Member *member(const QString &userId) const;
        Member *member(const QString &userId);
    };

    struct NewChat {
        ChatType type = ChatType::Group;
        QString name;
        QString description;
        QString avatar;
        QString ownerId;
        QStringList memberIds; // besides the owner
        bool isPublic = false;
    };

    // Why a call was refused: an HTTP status with the envelope's code and message.
    struct Refusal {
        int status;
        qint64 code;
        QString message;
    };
    template <typename T> using Result = std::variant<T, Refusal>;

    explicit Backend(QObject *parent = nullptr);
    ~Backend() override;

    // Installs the routes, the WebSocket token check, the file source and the handling of the
    // clients' frames on the server.
    void attach(LocalServer &server);

    // --- accounts --------------------------------------------------------------------------------
    Result<QString> addUser(const NewUser &user); // gives the new user's uuid
    const User *user(const QString &uuid) const;
    const User *userByUsername(const QString &username) const;
    // A live group or channel whose public username is `username` (any case), other than `exceptId`.
    const Chat *chatByUsername(const QString &username, const QString &exceptId = {}) const;
    QList<const User *> users() const;
    Result<QString> updateUser(const QString &uuid, const Json &changes);
    bool checkPassword(const QString &username, const QString &password) const;

    // --- tokens ----------------------------------------------------------------------------------
    QString issueToken(const QString &uuid);
    // The user of a token that is valid now; none for unknown, expired and revoked tokens.
    std::optional<QString> userForToken(const QString &token) const;
    // A new token for a token that is valid or expired; none for unknown and revoked ones. The old
    // token keeps its state, so a WebSocket that still uses it can reconnect.
    std::optional<QString> refreshToken(const QString &token);
    // Makes a token answer 401 until it is refreshed (refresh still works).
    void expireToken(const QString &token);
    // Makes a token useless, also for refresh.
    void revokeToken(const QString &token);
    void revokeTokensOf(const QString &uuid);

    // --- conversations ---------------------------------------------------------------------------
    QString addChat(const NewChat &chat); // gives the conversation id
    QString addPrivateChat(const QString &userA, const QString &userB);
    const Chat *chat(const QString &chatId) const;
    // The conversations the user is a member of and has not hidden, pinned first, then by their
    // last activity, newest first.
    QList<const Chat *> chatsOf(const QString &uuid) const;
    // Stores a message as if it had been sent at `at` (history for demo data); pushes nothing.
    // False when there is no such conversation. Seeding uses it: it builds no reply.
    bool storeHistory(const QString &chatId, const QString &senderId, qint64 type, const Json &content,
                      const QDateTime &at);
    // As storeHistory, and gives the message as the API shows it.
    Result<Json> addMessage(const QString &chatId, const QString &senderId, qint64 type, const Json &content,
                            const QDateTime &at);
    // Stores a message sent by a user now and pushes "new_message" to every member's sessions. A
    // repeated client message id of the same sender in the same conversation gives the message
    // stored the first time and stores nothing.
    Result<Json> sendMessage(const QString &chatId, const QString &senderId, qint64 type, const Json &content,
                             const QString &clientMsgId, const Json &replyTo);
    // Messages before a sequence number (0: the newest), newest first, at most `limit`.
    Result<Json> history(const QString &chatId, const QString &viewerId, qint64 beforeSeq, int limit) const;
    // Messages after a sequence number, oldest first.
    Result<Json> messagesAfter(const QString &chatId, const QString &viewerId, qint64 lastSeq) const;
    // Marks the conversation read up to a sequence number (the newest when none) and tells the other
    // members with a "read" event when the mark moved.
    Result<Json> markRead(const QString &chatId, const QString &userId, std::optional<qint64> seq);

    // --- wire records ----------------------------------------------------------------------------
    Json userJson(const User &user) const;
    Json chatJson(const Chat &chat, const QString &viewerId) const;
    Json chatRowJson(const Chat &chat, const QString &viewerId) const;
    Json messageJson(const Chat &chat, const Message &message) const;

    // --- files -----------------------------------------------------------------------------------
    // Keeps the bytes and gives the path they are served under ("/uploads/<kind>/<name>").
    QString storeFile(const QString &kind, const QString &fileName, QByteArray bytes, QByteArray contentType);
    std::optional<QPair<QByteArray, QByteArray>> file(const QString &path) const;
    qint64 storedBytes() const { return m_storedBytes; }

    // --- settings --------------------------------------------------------------------------------
    // The payload of "/app/settings"; tests and the program may change it.
    Json &settings() { return m_settings; }

    // Users with an open WebSocket session.
    bool isOnline(const QString &uuid) const;

    // Pushes an event to every open session of these users.
    void push(const QStringList &userIds, const QString &type, const Json &fields);

    // A conversation to change in place (the conversation routes of chat_routes.cpp).
    Chat *findChat(const QString &chatId);
    User *findUser(const QString &uuid);

    // The sticker packs and their installs (sticker_routes.cpp).
    StickerCatalog &stickers();
    // Friendships and last-seen times (the contact routes of contact_routes.cpp).
    ContactBook &contacts() { return m_contacts; }
    const ContactBook &contacts() const { return m_contacts; }

private:
    enum class TokenState { Valid, Expired, Revoked };

    void onClientFrame(WsSession *session, const Json &frame);
    QString nextId();
    QStringList memberIds(const Chat &chat) const;
    // The other member of a one-to-one conversation; none for groups and channels.
    const User *peerOf(const Chat &chat, const QString &viewerId) const;
    Message &store(Chat &chat, const QString &senderId, qint64 type, const Json &content,
                   const QDateTime &at);

    QPointer<LocalServer> m_server;
    qint64 m_nextId = 10000;
    std::vector<std::unique_ptr<User>> m_users;
    QHash<QString, QPair<QString, TokenState>> m_tokens; // token -> user uuid, state
    std::vector<std::unique_ptr<Chat>> m_chats;
    QHash<QString, QPair<QByteArray, QByteArray>> m_files; // path -> bytes, content type
    qint64 m_storedBytes = 0;
    Json m_settings;
    std::unique_ptr<StickerCatalog> m_stickers;
    ContactBook m_contacts;
};

} // namespace nimbrel::server

Q_DECLARE_METATYPE(nimbrel::server::Backend::Role)
