/*
 * Holds the local server's state in memory, from users, tokens and conversations to uploaded
 * files, and turns it into the JSON records that clients read. attach() connects it to a
 * LocalServer: requests and sessions are then checked against the tokens, files are served from
 * here and client frames arrive in onClientFrame(). New messages pass through store(), which
 * numbers them and updates the members; sendMessage() and markRead() then tell people through
 * push(). Users and conversations are held by unique_ptr, so a pointer to one stays valid when the
 * lists grow.
 */
#include "support/server/backend.h"

#include "support/server/backend_routes.h"
#include "support/server/call_routes.h"
#include "support/server/contact_routes.h"
#include "support/server/device_routes.h"
#include "support/server/friend_request_routes.h"
#include "support/server/local_server.h"
#include "support/server/sticker_routes.h"
#include "support/server/ws_session.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>
#include <core/utils/log.h>

#include <QCryptographicHash>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace nimbrel::server {
namespace {

constexpr int kBackendSaltBytes = 16;
constexpr int kTokenBytes = 32;
constexpr int kMinPasswordLength = 6;
constexpr int kMaxNicknameLength = 32;
constexpr int kMaxBioLength = 200;
constexpr int kMaxHistoryPage = 100;
constexpr qint64 kBackendMessageTypeText = 1;
constexpr qint64 kStatusSent = 1;
constexpr qint64 kStatusRead = 3;
constexpr int kMaxExtensionLength = 8;

const QString kUploadsPrefix = QStringLiteral("/uploads/");

// Filled in words of four bytes, so the count must be a multiple of four: 16 gives 4 words and 32
// gives 8. Any remainder would stay uninitialised.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                          count / int(sizeof(quint32)));
    return bytes;
}

// The salt goes first, then the password as UTF-8. addUser() and checkPassword() both come through
// here, so the two digests are built alike.
QByteArray hashPassword(const QByteArray &salt, const QString &password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString isoTime(const QDateTime &time)
{
    return formatIsoTime(time.toUTC());
}

// Clients get null, not "", for a text that isn't set.
Json optionalText(const QString &text)
{
    return text.isEmpty() ? Json() : Json(text);
}

// The same pattern as in the user-name check of the auth routes. Keep the two alike, or that check
// would offer names that addUser() refuses.
bool isValidUsername(const QString &username)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]{3,32}$"));
    return pattern.match(username).hasMatch();
}

Backend::Refusal backendBadRequest(const QString &message)
{
    return {400, 400, message};
}

// The list's preview of a message. A kind the clients label themselves (a picture, a voice note, a
// red packet, ...) has no text, so each client shows its own label in its user's language, the
// same as when the message arrives; a sticker is named by its own name when it has one.
QString previewOf(const Backend::Message &message)
{
    // The kinds that return here give an empty text, which chatRowJson() sends as null.
    switch (message.type) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 10:
    case 12:
    case 13:
        return {};
    case 8: {
        const auto sticker = message.content.find("sticker");
        // The type is tested before get(), which throws on a value that isn't a string. A sticker
        // named "Wave" is shown as "[Wave]"; one without a usable name gets an empty preview.
        if (sticker != message.content.end() && sticker->is_object() && sticker->contains("name") &&
            (*sticker)["name"].is_string() && !(*sticker)["name"].get<std::string>().empty()) {
            return u'[' + QString::fromStdString((*sticker)["name"].get<std::string>()) + u']';
        }
        return {};
    }
    default:
        break;
    }
    const auto text = message.content.find("text");
    return text != message.content.end() && text->is_string()
               ? QString::fromStdString(text->get<std::string>())
               : QString();
}

// Gives "Photo.JPG" the extension ".jpg" and "archive.tar.gz" just ".gz". Only digits and the
// letters a to z pass, so no path separator can enter the stored path. The test for a dot is
// needed because section() returns the whole name when there is none, and "readme" would become
// ".readme".
QString safeExtension(const QString &fileName)
{
    const QString suffix = fileName.section(QLatin1Char('.'), -1).toLower();
    if (fileName.contains(QLatin1Char('.')) && !suffix.isEmpty() && suffix.size() <= kMaxExtensionLength &&
        std::all_of(suffix.begin(), suffix.end(),
                    [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'z'); })) {
        return QLatin1Char('.') + suffix;
    }
    return {};
}

// Builds a new object for each Backend, so changing the settings of one server doesn't affect
// another in the same process.
Json defaultSettings()
{
    Json s = Json::object();
    s["app_version_ios"] = "";
    s["app_version_android"] = "";
    s["app_force_update"] = false;
    s["app_update_url"] = "";
    s["app_update_url_ios"] = "";
    s["app_update_url_android"] = "";
    s["app_update_message"] = "";
    s["allow_register"] = true;
    s["require_phone_bind"] = false;
    s["require_real_name"] = false;
    s["enable_moment_post"] = true;
    s["new_user_follow_official"] = false;
    s["new_user_join_group"] = false;
    s["new_user_join_channel"] = false;
    s["official_users"] = Json::array();
    s["official_groups"] = Json::array();
    s["official_channels"] = Json::array();
    s["group_max_members"] = 200000;
    s["channel_max_members"] = 0;
    s["max_image_size"] = 10;
    s["max_video_size"] = 100;
    s["max_file_size"] = 100;
    s["max_voice_size"] = 20;
    s["jpush_enabled"] = false;
    s["jpush_app_key"] = "";
    return s;
}

} // namespace

// --- Chat ----------------------------------------------------------------------------------------

const Backend::Member *Backend::Chat::member(const QString &userId) const
{
    // Gives null for someone who isn't a member. The result points into the member list, so don't
    // keep it while members are added or removed.
    const auto it =
        std::find_if(members.begin(), members.end(), [&](const Member &m) { return m.userId == userId; });
    return it == members.end() ? nullptr : &*it;
}

Backend::Member *Backend::Chat::member(const QString &userId)
{
    // Reuses the const search. Casting the const away is allowed because this overload is only
    // called on a Chat that isn't const.
    return const_cast<Member *>(std::as_const(*this).member(userId));
}

// --- Backend -------------------------------------------------------------------------------------

Backend::Backend(QObject *parent)
    : QObject(parent)
    , m_settings(defaultSettings())
{
}

Backend::~Backend() = default;

// The callbacks set here capture this object, so it has to live as long as the server may call
// them.
void Backend::attach(LocalServer &server)
{
    // Set first, because push() and isOnline() treat a missing server as nobody being connected.
    m_server = &server;
    installBackendRoutes(server.routes(), *this);
    server.routes().setAuthenticator(
        [this](const ServerRequest &request) -> std::variant<QString, ServerReply> {
            if (std::optional<QString> user = userForToken(request.bearerToken())) {
                // The device desk hears of a token only after it has resolved to a user, so
                // unknown or expired tokens don't reach it.
                DeviceDesk::of(*this).touch(request.bearerToken(), *user);
                return *user;
            }
            return ServerReply::signInRequired();
        });
    // The same check for callers that hold a bare token and no request. Keep it in step with the
    // authenticator above.
    server.setTokenResolver([this](const QString &token) {
        std::optional<QString> user = userForToken(token);
        if (user) {
            DeviceDesk::of(*this).touch(token, *user);
        }
        return user;
    });
    DeviceDesk::of(*this).setServer(&server);
    CallDesk::of(*this).setServer(&server);
    server.setFileSource([this](const QString &path) { return file(path); });
    connect(&server, &LocalServer::frameReceived, this, &Backend::onClientFrame);
    contact_routes::followPresence(*this, server);
}

// Users, conversations and messages draw from this one counter, so a number isn't used twice among
// them. It is kept as decimal text, and the wire records turn it back into a number.
QString Backend::nextId()
{
    return QString::number(++m_nextId);
}

// --- accounts ------------------------------------------------------------------------------------

Backend::Result<QString> Backend::addUser(const NewUser &newUser)
{
    // The refusals all come before the user is created, so a refused call leaves no trace and uses
    // up no id.
    if (!isValidUsername(newUser.username)) {
        return backendBadRequest(
            QStringLiteral("The username must be 3 to 32 letters, digits or underscores"));
    }
    if (newUser.password.size() < kMinPasswordLength) {
        return backendBadRequest(
            QStringLiteral("The password must have at least %1 characters").arg(kMinPasswordLength));
    }
    // A blank nickname falls back to the user name: "  " for user "anna" becomes "anna". The
    // fallback always fits, since a user name has at most 32 characters and that is also the
    // nickname limit.
    const QString nickname =
        newUser.nickname.trimmed().isEmpty() ? newUser.username : newUser.nickname.trimmed();
    if (nickname.size() > kMaxNicknameLength) {
        return backendBadRequest(QStringLiteral("The nickname is too long"));
    }
    if (userByUsername(newUser.username)) {
        return Refusal{409, 409, QStringLiteral("This username is already taken")};
    }
    auto user = std::make_unique<User>();
    user->id = nextId();
    user->uuid = newUuid();
    user->username = newUser.username;
    user->nickname = nickname;
    user->avatar = newUser.avatar;
    user->bio = newUser.bio;
    user->nicknameColor = newUser.nicknameColor;
    user->createdAt = clock().now();
    // Each user gets a salt of their own, so two users with the same password have different
    // digests.
    user->passwordSalt = randomBytes(kBackendSaltBytes);
    user->passwordHash = hashPassword(user->passwordSalt, newUser.password);
    // Copied before the move below, which leaves the local pointer null.
    const QString uuid = user->uuid;
    m_users.push_back(std::move(user));
    return uuid;
}

// Takes the uuid, not the numeric id. Gives null when there is no such user.
const Backend::User *Backend::user(const QString &uuid) const
{
    for (const auto &u : m_users) {
        if (u->uuid == uuid) {
            return u.get();
        }
    }
    return nullptr;
}

// Ignores case, which makes "Anna" and "anna" one name at sign-in as well as when a name is
// chosen.
const Backend::User *Backend::userByUsername(const QString &username) const
{
    for (const auto &u : m_users) {
        if (u->username.compare(username, Qt::CaseInsensitive) == 0) {
            return u.get();
        }
    }
    return nullptr;
}

// A dissolved conversation frees its name, and conversations without a name don't match an empty
// one. The excepted conversation is given by its numeric id, not its uuid, so that it can keep the
// name it has.
const Backend::Chat *Backend::chatByUsername(const QString &username, const QString &exceptId) const
{
    for (const auto &c : m_chats) {
        if (!c->dissolved && c->id != exceptId && !c->username.isEmpty() &&
            c->username.compare(username, Qt::CaseInsensitive) == 0) {
            return c.get();
        }
    }
    return nullptr;
}

QList<const Backend::User *> Backend::users() const
{
    QList<const User *> out;
    for (const auto &u : m_users) {
        out.append(u.get());
    }
    return out;
}

bool Backend::checkPassword(const QString &username, const QString &password) const
{
    // An unknown name gives null, and the test below then answers false without reading a digest.
    const User *u = userByUsername(username);
    // Compare the whole digest, never stopping at the first difference.
    return u &&
           QCryptographicHash::hash(u->passwordHash, QCryptographicHash::Sha256) ==
               QCryptographicHash::hash(hashPassword(u->passwordSalt, password), QCryptographicHash::Sha256);
}

// Works in two passes: first the fields are read and checked, then those present are written. One
// bad field therefore refuses the whole change and leaves the user as it was.
Backend::Result<QString> Backend::updateUser(const QString &uuid, const Json &changes)
{
    auto it = std::find_if(m_users.begin(), m_users.end(), [&](const auto &u) { return u->uuid == uuid; });
    if (it == m_users.end()) {
        return Refusal{404, 404, QStringLiteral("No such user")};
    }
    // An absent field stays empty and is skipped below, while a present but empty one is applied,
    // so an empty "bio" clears the text. Reading errors are collected and asked for once, after
    // the last field.
    JsonReader r(changes);
    const std::optional<QString> nickname = r.optString("nickname");
    const std::optional<QString> username = r.optString("username");
    const std::optional<QString> avatar = r.optString("avatar");
    const std::optional<QString> bio = r.optString("bio");
    const std::optional<QString> emoji = r.optString("emoji_avatar");
    const std::optional<QString> nicknameColor = r.optString("nickname_color");
    // Only after its SMS code was checked: "/user/me" never passes it on.
    const std::optional<QString> phone = r.optString("phone");
    if (!r.ok()) {
        return backendBadRequest(r.error());
    }
    // The length counts without outer spaces, since the trimmed text is what gets stored: 32
    // letters with a space on each side are accepted.
    if (nickname && (nickname->trimmed().isEmpty() || nickname->trimmed().size() > kMaxNicknameLength)) {
        return backendBadRequest(
            QStringLiteral("The nickname must have 1 to %1 characters").arg(kMaxNicknameLength));
    }
    if (username) {
        if (!isValidUsername(*username)) {
            return backendBadRequest(
                QStringLiteral("The username must be 3 to 32 letters, digits or underscores"));
        }
        // Finding oneself is no conflict. The lookup ignores case, so without the uuid test a user
        // couldn't change "anna" to "Anna".
        if (const User *other = userByUsername(*username); other && other->uuid != uuid) {
            return Refusal{409, 409, QStringLiteral("This username is already taken")};
        }
    }
    if (bio && bio->size() > kMaxBioLength) {
        return backendBadRequest(QStringLiteral("The bio is too long"));
    }
    User &u = **it;
    if (nickname) {
        u.nickname = nickname->trimmed();
    }
    if (username) {
        u.username = *username;
    }
    if (avatar) {
        u.avatar = *avatar;
    }
    if (bio) {
        u.bio = *bio;
    }
    if (emoji) {
        u.emojiAvatar = *emoji;
    }
    if (nicknameColor) {
        u.nicknameColor = *nicknameColor;
    }
    if (phone) {
        u.phone = *phone;
    }
    return uuid;
}

// --- tokens --------------------------------------------------------------------------------------

QString Backend::issueToken(const QString &uuid)
{
    // 32 random bytes become 64 hexadecimal characters. Tokens issued earlier stay valid, so a
    // user can be signed in on several devices.
    const QString token = QString::fromLatin1(randomBytes(kTokenBytes).toHex());
    m_tokens.insert(token, {uuid, TokenState::Valid});
    return token;
}

// Only a Valid token of a user who still exists counts. Expired and revoked tokens look the same
// to the caller here; refreshToken() tells them apart.
std::optional<QString> Backend::userForToken(const QString &token) const
{
    const auto it = m_tokens.constFind(token);
    if (token.isEmpty() || it == m_tokens.cend() || it->second != TokenState::Valid || !user(it->first)) {
        return std::nullopt;
    }
    return it->first;
}

std::optional<QString> Backend::refreshToken(const QString &token)
{
    // An expired token may still be exchanged for a new one, but a revoked one may not. The old
    // token keeps its state.
    const auto it = m_tokens.constFind(token);
    if (token.isEmpty() || it == m_tokens.cend() || it->second == TokenState::Revoked || !user(it->first)) {
        return std::nullopt;
    }
    return issueToken(it->first);
}

void Backend::expireToken(const QString &token)
{
    // Only a Valid token can expire. Without this test a revoked token would become Expired, and
    // refreshToken() would accept it again.
    if (auto it = m_tokens.find(token); it != m_tokens.end() && it->second == TokenState::Valid) {
        it->second = TokenState::Expired;
    }
}

void Backend::revokeToken(const QString &token)
{
    if (auto it = m_tokens.find(token); it != m_tokens.end()) {
        it->second = TokenState::Revoked;
    }
}

// Expired tokens are revoked too, so none of the user's tokens can be refreshed afterwards.
void Backend::revokeTokensOf(const QString &uuid)
{
    for (auto it = m_tokens.begin(); it != m_tokens.end(); ++it) {
        if (it->first == uuid) {
            it->second = TokenState::Revoked;
        }
    }
}

// --- conversations -------------------------------------------------------------------------------

QString Backend::addChat(const NewChat &newChat)
{
    auto chat = std::make_unique<Chat>();
    chat->id = nextId();
    chat->uuid = newUuid();
    chat->type = newChat.type;
    chat->name = newChat.name;
    chat->description = newChat.description;
    chat->avatar = newChat.avatar;
    chat->ownerId = newChat.ownerId;
    chat->isPublic = newChat.isPublic;
    chat->createdAt = clock().now();
    // The owner goes in first, because the loop below skips people who are already members. With
    // owner A and the ids A, B, B the result is A as Creator and B once as Member.
    if (!newChat.ownerId.isEmpty()) {
        chat->members.push_back(Member{newChat.ownerId, Role::Creator});
    }
    for (const QString &id : newChat.memberIds) {
        if (!chat->member(id)) {
            chat->members.push_back(Member{id, Role::Member});
        }
    }
    const QString uuid = chat->uuid;
    m_chats.push_back(std::move(chat));
    return uuid;
}

QString Backend::addPrivateChat(const QString &userA, const QString &userB)
{
    // The order of the two users doesn't matter, and an existing conversation is returned even
    // when one of them has hidden it. Calling this twice makes no second conversation.
    for (const auto &c : m_chats) {
        if (c->type == ChatType::Private && c->member(userA) && c->member(userB)) {
            return c->uuid;
        }
    }
    NewChat chat;
    chat.type = ChatType::Private;
    chat.memberIds = {userA, userB};
    const QString id = addChat(chat);
    for (Member &m : findChat(id)->members) {
        m.role = Role::Member;
    }
    return id;
}

// The id here is the conversation's uuid, which clients see as "chat_id". The numeric id doesn't
// match.
const Backend::Chat *Backend::chat(const QString &chatId) const
{
    for (const auto &c : m_chats) {
        if (c->uuid == chatId) {
            return c.get();
        }
    }
    return nullptr;
}

Backend::Chat *Backend::findChat(const QString &chatId)
{
    return const_cast<Chat *>(std::as_const(*this).chat(chatId));
}

Backend::User *Backend::findUser(const QString &uuid)
{
    return const_cast<User *>(std::as_const(*this).user(uuid));
}

// Leaves out conversations the user isn't in or has hidden; store() brings a hidden one back.
// Pinned ones come first, and within each group the latest activity leads.
QList<const Backend::Chat *> Backend::chatsOf(const QString &uuid) const
{
    QList<const Chat *> out;
    for (const auto &c : m_chats) {
        if (const Member *m = c->member(uuid); m && !m->hidden) {
            out.append(c.get());
        }
    }
    // A conversation without messages is placed by its creation time, so a new one appears near
    // the top.
    const auto lastActivity = [](const Chat *c) {
        return c->messages.empty() ? c->createdAt : c->messages.back().createdAt;
    };
    // member() can't give null here, since only conversations with this member were collected. The
    // stable sort keeps ties in the order in which the conversations were created.
    std::stable_sort(out.begin(), out.end(), [&](const Chat *a, const Chat *b) {
        const bool pinnedA = a->member(uuid)->pinned;
        const bool pinnedB = b->member(uuid)->pinned;
        if (pinnedA != pinnedB) {
            return pinnedA;
        }
        return lastActivity(a) > lastActivity(b);
    });
    return out;
}

QStringList Backend::memberIds(const Chat &chat) const
{
    QStringList ids;
    for (const Member &m : chat.members) {
        ids << m.userId;
    }
    return ids;
}

// The one place in this class that appends a message. It trusts the caller to have checked the
// rights and the content, and it pushes nothing. The returned reference points into the message
// list, so use it before storing another message there.
Backend::Message &Backend::store(Chat &chat, const QString &senderId, qint64 type, const Json &content,
                                 const QDateTime &at)
{
    Message message;
    message.id = nextId();
    message.msgId = newUuid();
    // Numbers grow by one within a conversation: after 7 comes 8. Read marks, unread counts and
    // paging all compare these numbers, not the times.
    message.seq = ++chat.lastSeq;
    message.senderId = senderId;
    message.type = type;
    message.content = content;
    message.createdAt = at;
    chat.messages.push_back(std::move(message));
    // Writing counts as having read everything up to this message. The sender may be missing from
    // the member list, because storeHistory() and addMessage() don't check membership.
    if (Member *sender = chat.member(senderId)) {
        sender->readSeq = chat.lastSeq;
    }
    for (Member &m : chat.members) {
        m.hidden = false; // a new message brings a hidden conversation back
    }
    return chat.messages.back();
}

// Puts in past messages without telling anyone. The sequence follows the order of the calls and
// not the given times, so store the oldest first, or the lists will show them out of order.
bool Backend::storeHistory(const QString &chatId, const QString &senderId, qint64 type, const Json &content,
                           const QDateTime &at)
{
    Chat *c = findChat(chatId);
    if (!c) {
        return false;
    }
    store(*c, senderId, type, content, at);
    return true;
}

Backend::Result<Json> Backend::addMessage(const QString &chatId, const QString &senderId, qint64 type,
                                          const Json &content, const QDateTime &at)
{
    Chat *c = findChat(chatId);
    if (!c) {
        return Refusal{404, 404, QStringLiteral("No such conversation")};
    }
    // Like storeHistory() this skips the checks and the push of sendMessage(), but it answers with
    // the stored message's record.
    return messageJson(*c, store(*c, senderId, type, content, at));
}

Backend::Result<Json> Backend::sendMessage(const QString &chatId, const QString &senderId, qint64 type,
                                           const Json &content, const QString &clientMsgId,
                                           const Json &replyTo)
{
    // The kinds a client may send. previewOf() also knows 12 and 13, which are refused here and
    // can only come in through the other ways of storing.
    static const QList<qint64> clientTypes = {1, 2, 3, 4, 5, 8, 10, 20};
    Chat *c = findChat(chatId);
    if (!c) {
        return Refusal{404, 404, QStringLiteral("No such conversation")};
    }
    const Member *sender = c->member(senderId);
    if (!sender) {
        return Refusal{403, 403, QStringLiteral("You are not a member of this conversation")};
    }
    // Roles are ordered, so this refuses everyone below Admin. Owners rank above it and may post.
    if (c->type == ChatType::Channel && sender->role < Role::Admin) {
        return Refusal{403, 403, QStringLiteral("Only the channel's admins can post")};
    }
    if (!clientTypes.contains(type)) {
        return backendBadRequest(QStringLiteral("Unsupported message type"));
    }
    if (!content.is_object()) {
        return backendBadRequest(QStringLiteral("The content must be an object"));
    }
    // Only this kind has its content looked into, and a text of nothing but spaces is refused. For
    // the other kinds it is enough that the content is an object.
    if (type == kBackendMessageTypeText) {
        const auto text = content.find("text");
        if (text == content.end() || !text->is_string() ||
            QString::fromStdString(text->get<std::string>()).trimmed().isEmpty()) {
            return backendBadRequest(QStringLiteral("A text message needs a text"));
        }
    }
    if (!replyTo.is_null() && !replyTo.is_object()) {
        return backendBadRequest(QStringLiteral("\"reply_to\" must be an object"));
    }
    // Lets a client repeat a send after a lost answer. The match is by sender within this
    // conversation, and the first stored message is returned even if the repeat carries other
    // content. Without a client id this check is skipped and each call stores a new message.
    if (!clientMsgId.isEmpty()) {
        for (const Message &m : c->messages) {
            if (m.senderId == senderId && m.clientMsgId == clientMsgId) {
                return messageJson(*c, m); // a repeated send: nothing new is stored or pushed
            }
        }
    }
    // The quote's sender comes from the quoted message, whatever the client wrote.
    Json quote = replyTo;
    // The "msg_id" of a quote is compared with the message's numeric id in text form, not with its
    // uuid.
    if (quote.is_object() && quote.contains("msg_id") && quote["msg_id"].is_string()) {
        const QString quotedId = QString::fromStdString(quote["msg_id"].get<std::string>());
        for (const Message &m : c->messages) {
            if (m.id == quotedId) {
                quote["sender_id"] = m.senderId;
                break;
            }
        }
    }
    Message &message = store(*c, senderId, type, content, clock().now());
    // The client id and the quote are set on the stored message before the record is built, so the
    // answer, the push and later history requests agree.
    message.clientMsgId = clientMsgId;
    message.replyTo = quote;
    const Json json = messageJson(*c, message);
    // The sender is among the recipients, so a client may get its own message both as the answer
    // and as a push.
    push(memberIds(*c), QStringLiteral("new_message"), {{"chat_id", chatId}, {"message", json}});
    return json;
}

Backend::Result<Json> Backend::history(const QString &chatId, const QString &viewerId, qint64 beforeSeq,
                                       int limit) const
{
    const Chat *c = chat(chatId);
    // Someone who isn't a member gets the same answer as for a conversation that doesn't exist.
    if (!c || !c->member(viewerId)) {
        return Refusal{404, 404, QStringLiteral("No such conversation")};
    }
    // At least one and at most 100 messages: a limit of 0 becomes 1 and 500 becomes 100.
    limit = std::clamp(limit, 1, kMaxHistoryPage);
    Json list = Json::array();
    // Walks from the newest message back. Hidden messages don't use up the limit, so a page is
    // short only when the history ends: before 50 with limit 20 gives 49 down to 30 when none is
    // hidden.
    for (auto it = c->messages.rbegin(); it != c->messages.rend() && int(list.size()) < limit; ++it) {
        // Zero or less means no upper bound, which gives the newest page.
        if ((beforeSeq <= 0 || it->seq < beforeSeq) && !it->hiddenFor.contains(viewerId)) {
            list.push_back(messageJson(*c, *it));
        }
    }
    return list;
}

Backend::Result<Json> Backend::messagesAfter(const QString &chatId, const QString &viewerId,
                                             qint64 lastSeq) const
{
    const Chat *c = chat(chatId);
    if (!c || !c->member(viewerId)) {
        return Refusal{404, 404, QStringLiteral("No such conversation")};
    }
    // Oldest first, the reverse of history(), and without a limit, so a client can append what it
    // missed. After 40 the list starts with 41.
    Json list = Json::array();
    for (const Message &m : c->messages) {
        if (m.seq > lastSeq && !m.hiddenFor.contains(viewerId)) {
            list.push_back(messageJson(*c, m));
        }
    }
    return list;
}

Backend::Result<Json> Backend::markRead(const QString &chatId, const QString &userId,
                                        std::optional<qint64> seq)
{
    Chat *c = findChat(chatId);
    // Null both for an unknown conversation and for someone who isn't a member, so one test covers
    // the two.
    Member *member = c ? c->member(userId) : nullptr;
    if (!member) {
        return Refusal{404, 404, QStringLiteral("No such conversation")};
    }
    // Without a number everything is read. Others are kept in range: with the last message at 10,
    // 25 becomes 10 and -3 becomes 0.
    const qint64 upTo = std::clamp<qint64>(seq.value_or(c->lastSeq), 0, c->lastSeq);
    // Cleared even when the read mark doesn't move, since a conversation marked unread by hand may
    // have nothing new in it.
    member->markedUnread = false;
    // The mark only moves forward, and only a move is pushed. With the mark at 8, a late request
    // for 5 changes nothing, and the answer still says 8.
    if (upTo > member->readSeq) {
        member->readSeq = upTo;
        QStringList others = memberIds(*c);
        others.removeAll(userId);
        push(others, QStringLiteral("read"), {{"chat_id", chatId}, {"user_id", userId}, {"msg_seq", upTo}});
    }
    return Json{{"chat_id", chatId}, {"msg_seq", member->readSeq}};
}

// --- wire records --------------------------------------------------------------------------------

Json Backend::userJson(const User &u) const
{
    Json j = Json::object();
    j["id"] = u.id.toLongLong();
    j["uuid"] = u.uuid;
    j["username"] = u.username;
    j["nickname"] = u.nickname;
    j["phone"] = optionalText(u.phone);
    j["avatar"] = u.avatar;
    j["bio"] = optionalText(u.bio);
    j["status"] = 1;
    // Null while the user is online, and also when no time is known.
    j["last_seen"] = isOnline(u.uuid) || !u.lastSeen.isValid() ? Json() : Json(isoTime(u.lastSeen));
    j["created_at"] = isoTime(u.createdAt);
    j["emoji_avatar"] = optionalText(u.emojiAvatar);
    j["nickname_color"] = optionalText(u.nicknameColor);
    return j;
}

// The other person in a one-to-one conversation. Null for other types, and also when that account
// can't be found; callers then fall back to the conversation's own name and picture.
const Backend::User *Backend::peerOf(const Chat &c, const QString &viewerId) const
{
    if (c.type != ChatType::Private) {
        return nullptr;
    }
    for (const Member &m : c.members) {
        if (m.userId != viewerId) {
            return user(m.userId);
        }
    }
    return nullptr;
}

namespace {

// A waiting friend request between the two, in either direction.
bool friendRequestPendingBetween(const Backend &backend, const QString &a, const QString &b)
{
    // Only looks for the desk and doesn't create it: this runs while a record is being built from
    // a const Backend. Without a desk there can be no waiting request.
    const auto *desk = backend.findChild<FriendRequestDesk *>(QStringLiteral("friendRequestDesk"),
                                                              Qt::FindDirectChildrenOnly);
    if (!desk) {
        return false;
    }
    return std::any_of(desk->requests().begin(), desk->requests().end(),
                       [&](const FriendRequestDesk::Request &r) {
                           return r.status == FriendRequestDesk::Pending &&
                                  ((r.from == a && r.to == b) || (r.from == b && r.to == a));
                       });
}

} // namespace

Json Backend::chatJson(const Chat &c, const QString &viewerId) const
{
    // Null when the viewer isn't a member, for example when looking at a public group. The role is
    // then 0.
    const Member *me = c.member(viewerId);
    const User *peer = peerOf(c, viewerId);
    // A one-to-one conversation counts its peer alone: whoever asks is online themselves.
    int online = 0;
    for (const Member &m : c.members) {
        const bool counted = c.type != ChatType::Private || m.userId != viewerId;
        online += counted && isOnline(m.userId) ? 1 : 0;
    }
    Json j = Json::object();
    j["id"] = c.id.toLongLong();
    j["uuid"] = c.uuid;
    j["type"] = int(c.type);
    // A one-to-one conversation shows the other person's name and picture, so its two members get
    // different records. That is why the viewer must be given.
    j["name"] = peer ? peer->nickname : c.name;
    j["avatar"] = peer ? peer->avatar : c.avatar;
    j["description"] = optionalText(c.description);
    j["member_count"] = qint64(c.members.size());
    j["online_count"] = online;
    j["my_role"] = me ? int(me->role) : 0;
    const bool asked = std::any_of(c.joinRequests.begin(), c.joinRequests.end(),
                                   [&](const JoinRequest &r) { return r.userId == viewerId; });
    j["pending_request"] = asked;
    // Someone who was removed and has joined again is a member, and so isn't reported as removed
    // even if the list still names them.
    j["removed"] = !me && c.removedUsers.contains(viewerId);
    // Only admins and above learn how many people wait to join; others see 0.
    j["pending_join_count"] = me && me->role >= Role::Admin ? qint64(c.joinRequests.size()) : 0;
    // False only when the peer accepts messages from friends alone and the two aren't friends.
    // Without a peer it is true.
    j["can_message"] = !peer || !peer->friendsOnly || m_contacts.areFriends(viewerId, peer->uuid);
    j["friend_request_pending"] = peer && friendRequestPendingBetween(*this, viewerId, peer->uuid);
    j["is_public"] = c.isPublic;
    j["status"] = c.dissolved ? 2 : 0;
    j["invite_link"] = optionalText(c.inviteLink);
    j["username"] = optionalText(c.username);
    j["target_user_id"] = peer ? Json(peer->uuid) : Json();
    j["emoji_avatar"] = peer ? optionalText(peer->emojiAvatar) : Json();
    j["nickname_color"] = peer ? optionalText(peer->nicknameColor) : Json();
    j["can_send_message"] = c.canSendMessage;
    j["can_send_media"] = c.canSendMedia;
    j["can_send_links"] = c.canSendLinks;
    j["can_add_members"] = c.canAddMembers;
    j["can_pin_messages"] = c.canPinMessages;
    j["allow_view_profile"] = c.allowViewProfile;
    j["join_approval"] = c.joinApproval;
    j["created_at"] = isoTime(c.createdAt);
    j["owner_id"] = optionalText(c.ownerId);
    return j;
}

Json Backend::chatRowJson(const Chat &c, const QString &viewerId) const
{
    const Member *me = c.member(viewerId);
    const User *peer = peerOf(c, viewerId);
    // Messages the viewer deleted or cleared for themselves neither count nor show in the row.
    qint64 unread = 0;
    const Message *last = nullptr;
    for (const Message &m : c.messages) {
        if (m.hiddenFor.contains(viewerId)) {
            continue;
        }
        last = &m;
        // One's own messages don't count. With the mark at 5, then 6 from someone else, 7 from the
        // viewer and 8 from someone else, two are unread.
        if (me && m.seq > me->readSeq && m.senderId != viewerId) {
            ++unread;
        }
    }
    // A conversation marked unread by hand shows 1, but the mark adds nothing to a real count.
    if (me && me->markedUnread && unread == 0) {
        unread = 1;
    }
    // Null when there is no visible message or its sender can't be found; the sender fields are
    // then null while the text and time may still be given.
    const User *lastSender = last ? user(last->senderId) : nullptr;
    Json j = Json::object();
    j["id"] = c.id.toLongLong();
    j["chat_id"] = c.uuid;
    j["target_id"] = peer ? Json(peer->id.toLongLong()) : Json();
    j["target_uuid"] = peer ? Json(peer->uuid) : Json();
    j["last_msg_text"] = last ? optionalText(previewOf(*last)) : Json();
    j["last_msg_time"] = last ? Json(isoTime(last->createdAt)) : Json();
    j["last_msg_type"] = last ? Json(last->type) : Json();
    j["last_msg_sender"] = lastSender ? Json(lastSender->nickname) : Json();
    // The list names the last sender by the numeric user id.
    j["last_msg_sender_id"] = lastSender ? Json(lastSender->id.toLongLong()) : Json();
    j["unread_count"] = unread;
    j["is_pinned"] = me && me->pinned;
    j["is_muted"] = me && me->muted;
    j["name"] = peer ? peer->nickname : c.name;
    j["avatar"] = peer ? peer->avatar : c.avatar;
    j["type"] = int(c.type);
    j["member_count"] = qint64(c.members.size());
    j["status"] = 0;
    j["emoji_avatar"] = peer ? optionalText(peer->emojiAvatar) : Json();
    j["nickname_color"] = peer ? optionalText(peer->nicknameColor) : Json();
    j["is_archived"] = false;
    return j;
}

Json Backend::messageJson(const Chat &c, const Message &m) const
{
    const User *sender = user(m.senderId);
    bool readByOthers = false;
    // One other reader is enough for the whole message to count as read, in groups too. The sender
    // is left out because store() moves their own mark to each message they write.
    for (const Member &member : c.members) {
        readByOthers = readByOthers || (member.userId != m.senderId && member.readSeq >= m.seq);
    }
    Json j = Json::object();
    j["id"] = m.id.toLongLong();
    j["msg_id"] = m.msgId;
    j["client_msg_id"] = m.clientMsgId;
    j["chat_id"] = c.uuid;
    j["seq"] = m.seq;
    j["sender_id"] = m.senderId;
    j["sender_name"] = sender ? sender->nickname : QString();
    j["sender_avatar"] = sender ? sender->avatar : QString();
    j["sender_nickname_color"] = sender ? optionalText(sender->nicknameColor) : Json();
    j["sender_emoji_avatar"] = sender ? optionalText(sender->emojiAvatar) : Json();
    j["type"] = m.type;
    j["content"] = m.revoked ? Json::object() : m.content; // a recalled message shows nothing
    j["reply_to"] = m.replyTo;
    j["reactions"] = m.reactions;
    j["status"] = readByOthers ? kStatusRead : kStatusSent;
    j["is_revoked"] = m.revoked;
    j["is_edited"] = m.editedAt.has_value();
    j["created_at"] = isoTime(m.createdAt);
    j["edited_at"] = m.editedAt ? Json(isoTime(*m.editedAt)) : Json();
    return j;
}

// --- files ---------------------------------------------------------------------------------------

QString Backend::storeFile(const QString &kind, const QString &fileName, QByteArray bytes,
                           QByteArray contentType)
{
    // The type is worked out from name and content only when the caller gave none or the generic
    // one. This has to happen before the bytes are moved away below.
    if (contentType.isEmpty() || contentType == "application/octet-stream") {
        contentType = QMimeDatabase().mimeTypeForFileNameAndData(fileName, bytes).name().toUtf8();
    }
    // The name is 32 random hexadecimal characters, and only the extension comes from the uploaded
    // name. Two uploads of "cat.png" therefore get different paths.
    const QString path = kUploadsPrefix + kind + QLatin1Char('/') +
                         QString::fromLatin1(randomBytes(kBackendSaltBytes).toHex()) +
                         safeExtension(fileName);
    // Counted before the move, after which the array no longer has its size.
    m_storedBytes += bytes.size();
    m_files.insert(path, {std::move(bytes), std::move(contentType)});
    return path;
}

StickerCatalog &Backend::stickers()
{
    // Made on first use and then kept for the life of this object.
    if (!m_stickers) {
        m_stickers = std::make_unique<StickerCatalog>();
    }
    return *m_stickers;
}

std::optional<QPair<QByteArray, QByteArray>> Backend::file(const QString &path) const
{
    // The path must be exactly as storeFile() returned it, with the "/uploads/" prefix.
    const auto it = m_files.constFind(path);
    if (it == m_files.cend()) {
        return std::nullopt;
    }
    // Served as what it claims to be only for media; anything else is a plain download.
    const QByteArray &type = it->second;
    const bool media = type.startsWith("image/") || type.startsWith("video/") || type.startsWith("audio/");
    return QPair<QByteArray, QByteArray>(it->first, media ? type : QByteArray("application/octet-stream"));
}

// --- sessions ------------------------------------------------------------------------------------

bool Backend::isOnline(const QString &uuid) const
{
    if (!m_server) {
        return false;
    }
    const QList<WsSession *> open = m_server->openSessions();
    // One open session is enough, so a user with two devices stays online when one of them
    // disconnects.
    return std::any_of(open.begin(), open.end(), [&](const WsSession *s) { return s->userId() == uuid; });
}

void Backend::push(const QStringList &userIds, const QString &type, const Json &fields)
{
    // Without a server the stored change stands and nobody is told, so data can be filled in
    // before attach().
    if (m_server) {
        m_server->pushToUsers(userIds, type, fields);
    }
}

// Passes on typing notices and ignores other frames. A malformed one is dropped without an answer,
// since the sender isn't waiting for a reply.
void Backend::onClientFrame(WsSession *session, const Json &frame)
{
    JsonReader r(frame);
    if (r.string("type") != QLatin1String("typing")) {
        return;
    }
    const Json *data = r.object("data");
    if (!data) {
        return;
    }
    JsonReader d(*data);
    const QString chatId = d.string("chat_id");
    const QString action = d.string("action");
    const Chat *c = chat(chatId);
    // The reader is asked before its values are used, and only members may report typing in a
    // conversation.
    if (!d.ok() || !c || !c->member(session->userId()) ||
        (action != QLatin1String("start") && action != QLatin1String("stop"))) {
        return;
    }
    QStringList others = memberIds(*c);
    // Removed by user id, so the typist's other devices don't get the notice either.
    others.removeAll(session->userId());
    push(others, QStringLiteral("typing"),
         {{"chat_id", chatId}, {"user_id", session->userId()}, {"action", action}});
}

} // namespace nimbrel::server
