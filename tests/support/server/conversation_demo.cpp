/*
 * Fills one group with a long generated history and creates a second group that stays empty. A
 * loop rolls the sender, the time step and the kind of each message, stores it, then marks some of
 * the stored messages as replies, recalled or pinned. Once the loop is done, all times are moved
 * together so that the last message falls at a fixed distance before the present, and the members'
 * read positions are set. Every choice comes from one Dice, so the order of the rolls is part of
 * the result.
 */
#include "support/server/conversation_demo.h"

#include "support/server/avatar_art.h"
#include "support/server/backend.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <array>

using namespace Qt::StringLiterals;

namespace nimbrel::server {
namespace {

constexpr int kMessageCount = 3000;
// Sets only where the clock of the loop starts; the shift after the loop decides the final dates.
constexpr int kDays = 77;
constexpr qint64 kConversationDemoText = 1;
constexpr qint64 kConversationDemoImage = 2;
constexpr qint64 kConversationDemoContact = 10;
constexpr qint64 kSystem = 99;
// The newest message lies this far back, so the everyday conversations stay on top of the list.
constexpr qint64 kNewestMinutesAgo = 300;
constexpr int kQuietCornerAgeDays = 12;

constexpr std::array kShort = {
    "Morning!",
    "ok",
    "On my way",
    "Sounds good 👍",
    "Ha!",
    "Who's in?",
    "Same",
    "See you there",
    "Thanks!",
    "Nice one",
    "I'll bring snacks",
    "Running 10 min late",
    "好的",
    "明天见",
    "哈哈哈",
};
constexpr std::array kLong = {
    "Trail report: the upper path past the waterfall is muddy after Tuesday's rain, but the ridge "
    "is dry and the view is worth every step. Bring poles if you have them.",
    "Packing list for Saturday: water (2 l), a warm layer, rain jacket, lunch, sun cream, the first "
    "aid kit, a head torch just in case, and good socks. Meet at the car park at 7:30.",
    "I checked the weather three times: clear until mid-afternoon, then a chance of showers. If we "
    "start early we'll be back at the cars before anything happens.",
    "周末的路线我看了一下，从北门上山大约两个半小时，山顶有一个小亭子可以休息吃午饭，下山走东边的石阶会快一些"
    "。",
    "Photos from last weekend are up in the shared album. The one of the fog in the valley came out "
    "better than I hoped — thanks to whoever insisted we wait ten more minutes.",
};
constexpr std::array kQuestions = {
    "Does anyone have a spare map of the north loop?",
    "Is the bus to the trailhead still running on Sundays?",
    "What time do we meet?",
    "Has anyone tried the new hut on the east side?",
};

// A small deterministic generator, so every run of the server shows the same history.
class Dice {
public:
    // A linear congruential step whose unsigned arithmetic wraps by design. The low bits of such a
    // generator repeat quickly, so the top 31 are used. The result lies in 0 to sides - 1, and
    // sides must be above zero because it is a divisor.
    int roll(int sides)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((m_state >> 33) % quint64(sides));
    }

private:
    // The fixed start value makes the sequence repeat. A roll added or removed anywhere changes
    // every message after it.
    quint64 m_state = 0x5eed;
};

Json conversationDemoText(const char *value)
{
    // The literals hold Chinese text and emoji, so they must be read as UTF-8.
    return Json{{"text", QString::fromUtf8(value)}};
}

} // namespace

std::pair<QString, QString> seedConversationDemo(Backend &backend, const QHash<QString, QString> &ids)
{
    // The ids must hold these four names, since a missing one gives an empty uuid. The first
    // becomes the owner and the other three the members.
    const QStringList members = {ids.value(u"alice"_s), ids.value(u"bob"_s), ids.value(u"carol"_s),
                                 ids.value(u"mei"_s)};
    Backend::NewChat hikers;
    hikers.type = Backend::ChatType::Group;
    hikers.name = u"Trail Journal"_s;
    hikers.description = u"Trails, weather and who brings the snacks."_s;
    hikers.ownerId = members.first();
    hikers.memberIds = members.mid(1);
    hikers.avatar = backend.storeFile(
        u"avatar"_s, u"hikers.png"_s,
        paintAvatarPng(u"TJ"_s, QColor(0x80, 0xcb, 0xc4), QColor(0x00, 0x69, 0x5c)), "image/png");
    const QString hikersId = backend.addChat(hikers);
    // Both pictures are stored once and shared by all image messages. Their sizes must match the
    // width and height written into the content further down.
    const QString wide =
        backend.storeFile(u"image"_s, u"ridge.png"_s, paintLandscapePng(1200, 700), "image/png");
    const QString tall =
        backend.storeFile(u"image"_s, u"waterfall.png"_s, paintLandscapePng(600, 900), "image/png");
    const auto nameOf = [&backend](const QString &uuid) {
        const Backend::User *user = backend.user(uuid);
        return user ? user->nickname : QString();
    };

    Dice dice;
    const QDateTime newest = clock().now().addSecs(-kNewestMinutesAgo * 60);
    // Bursts of one sender a few minutes apart, bursts hours apart: about forty messages a day.
    QDateTime at = newest.addDays(-kDays);
    QString sender = members.at(0);
    for (int i = 0; i < kMessageCount; ++i) {
        // One message in three, on average, starts a new burst, which may fall to the same sender
        // again. The pause is then 10 to 249 minutes; within a burst it is 20 to 299 seconds.
        const bool newBurst = dice.roll(3) == 0;
        if (newBurst) {
            sender = members.at(dice.roll(int(members.size())));
            at = at.addSecs(60 * (10 + dice.roll(240)));
        } else {
            at = at.addSecs(20 + dice.roll(280));
        }
        // A percentage that the branches cut up: 60 short texts, 18 long, 6 questions, 5 pictures,
        // 2 notices, 1 contact card. The last 8 are short texts too, and of these 92 to 95 may
        // become replies and 96 to 97 are recalled.
        const int kind = dice.roll(100);
        Json content;
        qint64 type = kConversationDemoText;
        if (kind < 60) {
            content = conversationDemoText(kShort[std::size_t(dice.roll(int(kShort.size())))]);
        } else if (kind < 78) {
            content = conversationDemoText(kLong[std::size_t(dice.roll(int(kLong.size())))]);
        } else if (kind < 84) {
            content = conversationDemoText(kQuestions[std::size_t(dice.roll(int(kQuestions.size())))]);
        } else if (kind < 89) {
            const bool isWide = dice.roll(2) == 0;
            type = kConversationDemoImage;
            content = Json{{"media", Json{{"url", isWide ? wide : tall},
                                          {"width", isWide ? 1200 : 600},
                                          {"height", isWide ? 700 : 900},
                                          {"mime_type", "image/png"}}},
                           {"text", dice.roll(2) == 0 ? u"From the ridge"_s : QString()}};
        } else if (kind < 91) {
            type = kSystem;
            // Half of the notices carry a JSON object as their text and half a plain sentence, so
            // a client meets both forms.
            const QString notice =
                dice.roll(2) == 0
                    ? QString::fromStdString(
                          Json{{"type", "red_packet_claimed"}, {"claimer_name", nameOf(sender)}}.dump())
                    : u"%1 joined the group"_s.arg(nameOf(sender));
            content = Json{{"text", notice}};
        } else if (kind < 92) {
            type = kConversationDemoContact;
            const QString dave = ids.value(u"dave"_s);
            content =
                Json{{"contact", Json{{"user_id", dave}, {"nickname", nameOf(dave)}, {"username", "dave"}}}};
        } else {
            content = conversationDemoText(kShort[std::size_t(dice.roll(int(kShort.size())))]);
        }
        backend.storeHistory(hikersId, sender, type, content, at);
        // Replies, recalls and pins are set on the stored message, which has to be the last one in
        // the chat. The chat is looked up anew after each store, so no pointer is kept across a
        // change of the list.
        Backend::Chat *chat = backend.findChat(hikersId);
        Backend::Message &message = chat->messages.back();
        if (kind >= 92 && kind < 96 && chat->messages.size() > 20) {
            // A reply to something said a little earlier.
            const Backend::Message &quoted =
                chat->messages[chat->messages.size() - 2 - std::size_t(dice.roll(15))];
            // When the roll hits a picture, a notice, a contact card or a recalled message, the
            // new message stays an ordinary short text.
            if (quoted.type == kConversationDemoText && !quoted.revoked) {
                message.content = conversationDemoText(kShort[std::size_t(dice.roll(int(kShort.size())))]);
                message.replyTo =
                    Json{{"msg_id", quoted.msgId},
                         {"sender_id", quoted.senderId},
                         {"sender_name", nameOf(quoted.senderId)},
                         {"content", quoted.content.contains("text") ? quoted.content["text"] : Json("")}};
            }
        } else if (kind >= 96 && kind < 98 && type == kConversationDemoText) {
            message.revoked = true;
        }
        if (i == 40) {
            message.pinned = true;
        }
    }
    // The bursts above take more than kDays; the history is moved so that it ends at `newest`,
    // never in the future.
    Backend::Chat *journal = backend.findChat(hikersId);
    // By the averages of the two pauses a step takes about 2,696 seconds, so 3,000 messages span
    // some 94 days instead of 77. The shift is negative then, and adding the same amount to each
    // message keeps the gaps and the order.
    const qint64 shift = journal->messages.back().createdAt.secsTo(newest);
    for (Backend::Message &message : journal->messages) {
        message.createdAt = message.createdAt.addSecs(shift);
    }
    for (const QString &member : members) {
        backend.markRead(hikersId, member, std::nullopt);
    }

    Backend::NewChat quiet;
    quiet.type = Backend::ChatType::Group;
    quiet.name = u"Quiet Corner"_s;
    quiet.description = u"Nothing said here yet."_s;
    quiet.ownerId = ids.value(u"alice"_s);
    quiet.memberIds = {ids.value(u"dave"_s), ids.value(u"erin"_s)};
    quiet.avatar = backend.storeFile(
        u"avatar"_s, u"quiet.png"_s,
        paintAvatarPng(u"QC"_s, QColor(0xb0, 0xbe, 0xc5), QColor(0x37, 0x47, 0x4f)), "image/png");
    const QString quietId = backend.addChat(quiet);
    // Made a while ago: an empty conversation of the demo is not a new one.
    backend.findChat(quietId)->createdAt = newest.addDays(-kQuietCornerAgeDays);
    return {hikersId, quietId};
}

} // namespace nimbrel::server
