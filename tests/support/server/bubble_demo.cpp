/*
 * Seeds one group chat with a fixed script of messages in many forms, for looking at how they are
 * drawn. The seeding function creates the group, then drives a small helper that writes messages
 * straight into the history with back-dated times and hands out their positions. Replies,
 * reactions and edits are applied afterwards to the stored messages through those positions.
 * Marking the chat as read has to come last, as it uses the sequence number of the latest message.
 */
#include "support/server/bubble_demo.h"

#include "support/server/avatar_art.h"
#include "support/server/backend.h"
#include "support/server/sticker_routes.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

using namespace Qt::StringLiterals;

namespace nimbrel::server {

namespace {

constexpr qint64 kBubbleDemoText = 1;
constexpr qint64 kBubbleDemoImage = 2;
constexpr qint64 kSticker = 8;
constexpr qint64 kBubbleDemoContact = 10;
constexpr qint64 kCall = 11;
// Two days back, so the tour sits below the everyday conversations.
constexpr int kBubbleDemoStartMinutesAgo = 2900;

// Writes the script into one chat. It keeps references to the backend and the name map, so both
// must outlive it, and the chat must exist before the first call.
class Tour {
public:
    Tour(Backend &backend, const QHash<QString, QString> &ids, QString chatId)
        : m_backend(backend)
        , m_ids(ids)
        , m_chatId(std::move(chatId))
        , m_now(clock().now())
    {
    }

    // Adds a message one minute after the previous one; gives its position in the history.
    std::size_t add(const char *who, qint64 type, const Json &content)
    {
        // The first message is dated 2900 minutes before m_now, the second 2899, and so on. The
        // counter moves on with every message, so the order of the calls is the order in time.
        m_backend.storeHistory(m_chatId, m_ids.value(QString::fromLatin1(who)), type, content,
                               m_now.addSecs(-qint64(kBubbleDemoStartMinutesAgo - m_minute++) * 60));
        // A position is returned instead of a reference, because adding later messages may move
        // the stored ones.
        return chat()->messages.size() - 1;
    }
    std::size_t say(const char *who, const char *text)
    {
        return add(who, kBubbleDemoText, Json{{"text", QString::fromUtf8(text)}});
    }

    Backend::Message &message(std::size_t index) { return chat()->messages[index]; }

    void replyTo(std::size_t index, std::size_t quoted)
    {
        const Backend::Message &q = message(quoted);
        // A quoted message without text, such as a sticker, gives an empty string here. The
        // conditional yields a temporary, which the const reference keeps alive to the end of the
        // function.
        const Json &text = q.content.contains("text") ? q.content["text"] : Json(QString());
        message(index).replyTo = Json{{"msg_id", q.msgId},
                                      {"sender_id", q.senderId},
                                      {"sender_name", nameOf(q.senderId)},
                                      {"content", text}};
    }

    void react(std::size_t index, const char *who, const char *emoji)
    {
        const QString id = m_ids.value(QString::fromLatin1(who));
        // The reaction takes the time of the message itself, so it does not show the moment of
        // seeding.
        message(index).reactions.push_back(
            {{"emoji", QString::fromUtf8(emoji)},
             {"user_id", id},
             {"user_name", nameOf(id)},
             {"created_at", message(index).createdAt.toUTC().toString(Qt::ISODate)}});
    }

    void edit(std::size_t index, const char *text)
    {
        message(index).content["text"] = QString::fromUtf8(text);
        // Thirty seconds later still falls before the next message, which comes a full minute
        // after this one.
        message(index).editedAt = message(index).createdAt.addSecs(30);
    }

    QString picture(const QString &name, int width, int height)
    {
        return m_backend.storeFile(u"image"_s, name, paintLandscapePng(width, height), "image/png");
    }

    void photo(const char *who, const QString &name, int width, int height, const char *caption)
    {
        // The file is stored first because the message refers to it by URL. The width and height
        // sent are the ones it was painted with.
        const QString url = picture(name, width, height);
        add(who, kBubbleDemoImage,
            Json{{"media",
                  Json{{"url", url}, {"width", width}, {"height", height}, {"mime_type", "image/png"}}},
                 {"text", QString::fromUtf8(caption)}});
    }

    void readAll()
    {
        // Moves every member's read mark to the last sequence number, so the demo chat starts
        // without unread messages.
        Backend::Chat *c = chat();
        for (const Backend::Member &m : c->members) {
            m_backend.markRead(m_chatId, m.userId, c->lastSeq);
        }
    }

    QString nameOf(const QString &uuid) const
    {
        const Backend::User *user = m_backend.user(uuid);
        // An unknown uuid gives an empty name instead of a failure.
        return user ? user->nickname : QString();
    }

private:
    // Looks the chat up anew on every use, so no pointer is held while messages are being added.
    Backend::Chat *chat() { return m_backend.findChat(m_chatId); }

    Backend &m_backend;
    const QHash<QString, QString> &m_ids;
    QString m_chatId;
    // Taken once at construction, which keeps the gaps between messages at exactly one minute
    // however long seeding takes.
    QDateTime m_now;
    int m_minute = 0;
};

// The first sticker of a demo pack, as a sticker message carries it.
Json stickerOf(Backend &backend, qint64 pack, std::size_t index)
{
    // The index counts from zero, so pack 3 with index 1 means the second sticker of that pack.
    const std::optional<Json> json = backend.stickers().packJson(pack, QString());
    // A missing pack or too high an index gives an empty object, so the message is still added but
    // carries no sticker.
    if (!json || json->at("stickers").size() <= index) {
        return Json::object();
    }
    const Json &s = json->at("stickers").at(index);
    // The ids are numbers in the pack but are sent as strings in a message.
    return Json{{"sticker", Json{{"pack_id", std::to_string(pack)},
                                 {"sticker_id", std::to_string(s.at("id").get<qint64>())},
                                 {"url", s.at("url")},
                                 {"emoji", s.at("emoji")},
                                 {"name", s.at("name")},
                                 {"format", s.at("format")}}}};
}

} // namespace

QString seedBubbleDemo(Backend &backend, const QHash<QString, QString> &ids)
{
    Backend::NewChat club;
    club.type = Backend::ChatType::Group;
    club.name = u"Photo Club"_s;
    club.description = u"Pictures, stickers and the odd call."_s;
    // A name missing from the map gives an empty id, so bob, alice, carol, mei and dave should all
    // be present.
    club.ownerId = ids.value(u"bob"_s);
    club.memberIds = {ids.value(u"alice"_s), ids.value(u"carol"_s), ids.value(u"mei"_s)};
    club.avatar = backend.storeFile(
        u"avatar"_s, u"club.png"_s,
        paintAvatarPng(u"PC"_s, QColor(0xce, 0x93, 0xd8), QColor(0x6a, 0x1b, 0x9a)), "image/png");
    const QString chatId = backend.addChat(club);

    Tour t(backend, ids, chatId);
    const std::size_t plan =
        t.say("bob", "Welcome to the club! Rules and tips: https://example.org/photo-club");
    t.react(plan, "alice", "👍");
    t.react(plan, "carol", "❤️");
    t.react(plan, "mei", "👍");
    const std::size_t hi = t.say("alice", "Glad to be here");
    // Only the final text remains in the history; the edit replaces the words said just above.
    t.edit(hi, "Glad to be here, thanks Bob!");
    t.say("carol", "🎉");
    t.say("mei", "📷📷📷");
    t.photo("carol", u"panorama.png"_s, 1800, 300, "");
    t.photo("mei", u"portrait.png"_s, 400, 1200, "雨后的小巷");
    t.photo("alice", u"square.png"_s, 900, 900, "");
    const std::size_t question = t.say("bob", "Who took the panorama?");
    const std::size_t answer = t.say("carol", "Me, from the ridge at sunrise.");
    t.replyTo(answer, question);
    t.react(answer, "bob", "🔥");
    // Dave is not a member of the club; he appears only on this card, with his nickname read from
    // the backend.
    t.add("mei", kBubbleDemoContact,
          Json{{"contact", Json{{"user_id", ids.value(u"dave"_s)},
                                {"nickname", t.nameOf(ids.value(u"dave"_s))},
                                {"username", "dave"}}}});
    t.add("bob", kCall, Json{{"text", "通话时长 12:04"}});
    t.add("alice", kCall, Json{{"text", "视频通话 对方已拒绝"}});
    t.add("carol", kCall, Json{{"text", "未接来电"}});
    t.add("mei", kSticker, stickerOf(backend, 1, 0));
    const std::size_t still = t.add("alice", kSticker, stickerOf(backend, 3, 1));
    const std::size_t thanks = t.say("bob", "Ha, love that one");
    // Quotes a sticker, which shows a reply whose original has no text.
    t.replyTo(thanks, still);
    t.say("alice", "👍");
    t.readAll();
    return chatId;
}

} // namespace nimbrel::server
