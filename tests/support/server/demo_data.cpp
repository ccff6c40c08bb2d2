/*
 * Fills a backend with the demo accounts, their chats, friendships, requests and settings. Seeder
 * creates the people first and remembers their uuids by username; its helpers then write history
 * with times given in minutes before one fixed moment. seedDemoData builds the chats one by one,
 * marks each as read after its messages are in, and hands a growing map of names to the seeders of
 * other features. Ids that one step returns feed later ones, so the order of the calls matters.
 */
#include "support/server/demo_data.h"

#include "support/server/account_routes.h"
#include "support/server/announcement_history.h"
#include "support/server/announcement_routes.h"
#include "support/server/avatar_art.h"
#include "support/server/backend.h"
#include "support/server/bubble_demo.h"
#include "support/server/call_routes.h"
#include "support/server/channel_routes.h"
#include "support/server/conversation_demo.h"
#include "support/server/device_routes.h"
#include "support/server/friend_request_routes.h"
#include "support/server/group_admin_demo.h"
#include "support/server/long_history.h"
#include "support/server/media_demo.h"
#include "support/server/membership_demo.h"
#include "support/server/moment_routes.h"
#include "support/server/profile_media_demo.h"
#include "support/server/real_name_routes.h"
#include "support/server/sticker_routes.h"
#include "support/server/user_profile_routes.h"
#include "support/server/voice_file_demo.h"
#include "support/server/wallet_routes.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QHash>

namespace nimbrel::server {
namespace {

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 400;
constexpr qint64 kDemoDataMessageTypeImage = 2;
constexpr qint64 kMessageTypeFile = 5;
constexpr qint64 kMessageTypeSystem = 99;
constexpr int kDemoStorePacks = 32; // with the four demo packs, two store pages of 30
// Long enough to see a submission pending in the client, short enough to wait for its approval.
constexpr Millis kDemoReviewDelay = std::chrono::seconds(5);

// Usernames and colours are read as Latin-1, while nickname, initials and bio are read as UTF-8
// and may hold any script. An empty bio or nicknameColor is passed on as an empty string.
struct Person {
    const char *username;
    const char *nickname;
    const char *initials;
    QColor from;
    QColor to;
    const char *bio;
    const char *nicknameColor;
};

// The order here is the order in which the accounts are created and returned. Other tables refer
// to a person by username, so renaming one means changing those too.
const Person kPeople[] = {
    {"alice", "Alice Chen", "AC", QColor(0xff, 0x8a, 0x80), QColor(0xd8, 0x1b, 0x60),
     "Product designer. Tea over coffee.", ""},
    {"bob", "Bob Martin", "BM", QColor(0x64, 0xb5, 0xf6), QColor(0x1a, 0x23, 0x7e),
     "Backend, bikes and bread.", "#1e88e5"},
    {"carol", "Carol Díaz", "CD", QColor(0x81, 0xc7, 0x84), QColor(0x1b, 0x5e, 0x20), "", ""},
    {"dave", "Dave Kim", "DK", QColor(0xff, 0xd5, 0x4f), QColor(0xe6, 0x51, 0x00), "Weekend hiker.", ""},
    {"erin", "Erin Novak", "EN", QColor(0xb3, 0x9d, 0xdb), QColor(0x4a, 0x14, 0x8c),
     "Writes the release notes.", "#8e24aa"},
    {"mei", "李梅", "梅", QColor(0x4d, 0xd0, 0xe1), QColor(0x00, 0x60, 0x64), "你好！", ""},
    {"nimbrel", "Nimbrel Team", "N", QColor(0x90, 0xca, 0xf9), QColor(0x0d, 0x47, 0xa1),
     "News and help from the Nimbrel team.", ""},
    {"frank", "Frank Weber", "FW", QColor(0xa1, 0x88, 0x7f), QColor(0x3e, 0x27, 0x23),
     "Climbs, cooks, codes.", ""},
    {"grace", "Grace Liu", "GL", QColor(0xf4, 0x8f, 0xb1), QColor(0x88, 0x0e, 0x4f), "", "#d81b60"},
};

// The official account: every demo account has it among its contacts.
constexpr const char *kOfficialUser = "nimbrel";

// Friendships besides the official account's.
const std::pair<const char *, const char *> kFriendships[] = {
    {"alice", "bob"}, {"alice", "carol"}, {"alice", "dave"}, {"alice", "erin"}, {"bob", "dave"},
    {"bob", "erin"},  {"carol", "mei"},   {"dave", "mei"},   {"erin", "mei"},   {"alice", "mei"},
};

// One line of history: who says it and how many minutes ago.
struct Line {
    // A username from kPeople; any other name resolves to an empty uuid.
    const char *who;
    // Counted back from the moment the Seeder was made, so a larger number is an older line.
    int minutesAgo;
    const char *text;
};

Json textContent(const char *text)
{
    return Json{{"text", QString::fromUtf8(text)}};
}

// Holds what the seeding steps share: the backend, which must outlive it, one clock reading so
// that all ages agree, and the map from username to uuid. people() fills that map and has to run
// before any helper that names a person.
class Seeder {
public:
    explicit Seeder(Backend &backend)
        : m_backend(backend)
        , m_now(clock().now())
    {
    }

    // Stores each avatar before adding its user, because the user record takes the file's address.
    // An account that addUser turns down is left out of both the map and the returned list, and
    // the loop goes on with the next person.
    QList<DemoAccount> people()
    {
        QList<DemoAccount> accounts;
        for (const Person &p : kPeople) {
            const QString username = QString::fromLatin1(p.username);
            const QString avatar =
                m_backend.storeFile(QStringLiteral("avatar"), username + QStringLiteral(".png"),
                                    paintAvatarPng(QString::fromUtf8(p.initials), p.from, p.to), "image/png");
            const QString nickname = QString::fromUtf8(p.nickname);
            const auto added =
                m_backend.addUser({username, kDemoPassword.toString(), nickname, avatar,
                                   QString::fromUtf8(p.bio), QString::fromLatin1(p.nicknameColor)});
            // addUser gives a uuid on success and another alternative otherwise; get_if yields
            // null for the latter.
            if (const auto *uuid = std::get_if<QString>(&added)) {
                m_ids.insert(username, *uuid);
                accounts.append({username, nickname});
            }
        }
        return accounts;
    }

    // Gives an empty string for an unknown name or before people() has run, with no error to point
    // to the typing mistake.
    QString id(const char *username) const { return m_ids.value(QString::fromLatin1(username)); }

    QString groupAvatar(const char *initials, QColor from, QColor to)
    {
        return m_backend.storeFile(QStringLiteral("avatar"), QStringLiteral("group.png"),
                                   paintAvatarPng(QString::fromUtf8(initials), from, to), "image/png");
    }

    // Stores the lines in the order given and does not sort them by age, so callers list the
    // oldest first.
    void say(const QString &chatId, const std::initializer_list<Line> &lines)
    {
        for (const Line &line : lines) {
            m_backend.storeHistory(chatId, id(line.who), 1, textContent(line.text), ago(line.minutesAgo));
        }
    }

    void picture(const QString &chatId, const char *who, int minutesAgo, const char *caption)
    {
        const QByteArray png = paintLandscapePng(kPictureWidth, kPictureHeight);
        const QString url =
            m_backend.storeFile(QStringLiteral("image"), QStringLiteral("ridge.png"), png, "image/png");
        // The size is that of the encoded PNG in bytes, while width and height repeat the
        // constants the picture was painted with.
        const Json media = {{"url", url},
                            {"width", kPictureWidth},
                            {"height", kPictureHeight},
                            {"size", png.size()},
                            {"mime_type", "image/png"}};
        m_backend.storeHistory(chatId, id(who), kDemoDataMessageTypeImage,
                               {{"media", media}, {"text", QString::fromUtf8(caption)}}, ago(minutesAgo));
    }

    // A file message whose file the server serves (the message menu saves, shows and opens it).
    void file(const QString &chatId, const char *who, int minutesAgo, const char *name,
              const QByteArray &body)
    {
        const QString fileName = QString::fromUtf8(name);
        const QString url = m_backend.storeFile(QStringLiteral("file"), fileName, body, "text/plain");
        // The name shown in the message and the name of the stored file come from the same string,
        // and the size is taken from the body, so the three cannot drift apart.
        m_backend.storeHistory(chatId, id(who), kMessageTypeFile,
                               {{"file", {{"url", url}, {"name", fileName}, {"size", body.size()}}}},
                               ago(minutesAgo));
    }

    void notice(const QString &chatId, const char *who, int minutesAgo, const char *text)
    {
        m_backend.storeHistory(chatId, id(who), kMessageTypeSystem, textContent(text), ago(minutesAgo));
    }

    // Everyone has read everything but the last `unreadFor` messages, which `reader` has not read.
    void readAllBut(const QString &chatId, const char *reader, int unreadFor)
    {
        // With lastSeq 8 and unreadFor 3, the reader is marked up to 5 and everyone else up to 8.
        // The chat must exist, as the pointer is used unchecked, and the call belongs after the
        // last message, since later ones are not covered.
        const Backend::Chat *chat = m_backend.chat(chatId);
        for (const Backend::Member &m : chat->members) {
            const qint64 upTo = m.userId == id(reader) ? chat->lastSeq - unreadFor : chat->lastSeq;
            m_backend.markRead(chatId, m.userId, upTo);
        }
    }

private:
    // The cast makes the product 64 bits wide before multiplying, so a large age cannot overflow
    // an int.
    QDateTime ago(int minutes) const { return m_now.addSecs(-qint64(minutes) * 60); }

    Backend &m_backend;
    QDateTime m_now;
    QHash<QString, QString> m_ids;
};

} // namespace

QList<DemoAccount> seedDemoData(Backend &backend)
{
    Seeder s(backend);
    // Has to come before the first s.id(), which reads the map filled here.
    const QList<DemoAccount> accounts = s.people();

    const QString aliceBob = backend.addPrivateChat(s.id("alice"), s.id("bob"));
    s.say(aliceBob, {
                        {"bob", 1500, "Morning! Did the build finish overnight?"},
                        {"alice", 1490, "It did. All green 🎉"},
                        {"bob", 1485, "Nice. I'll cut the release after lunch."},
                        {"alice", 1300, "Can you send me the changelog draft when it's ready?"},
                        {"bob", 1290, "Sure, give me an hour."},
                        {"bob", 1200, "Sent it by mail. The part about uploads needs your eyes."},
                        {"alice", 1190, "Looks good, two small notes inline."},
                    });
    call_routes::addDemo(backend, aliceBob, s.id("alice"), s.id("bob"));
    // The time passed, 1100 minutes ago, lies between the lines before it, which end at 1190, and
    // the ones after it, which begin at 95. This keeps the order of storing in step with the order
    // of time.
    seedSharedMediaPair(backend, aliceBob, s.id("alice"), s.id("bob"), clock().now().addSecs(-1100 * 60));
    s.say(aliceBob, {
                        {"bob", 95, "Are we still on for the review tomorrow?"},
                        {"bob", 94, "10:30 works best for me."},
                    });
    // The two unread messages are Bob's questions about the review, stored last for this reason.
    s.readAllBut(aliceBob, "alice", 2);

    const QString aliceCarol = backend.addPrivateChat(s.id("alice"), s.id("carol"));
    s.say(aliceCarol, {
                          {"carol", 3000, "Here are the colours we talked about."},
                          {"alice", 2990, "Love the green one."},
                      });
    // The picture and the file sit between two say calls because say writes only text. Their ages,
    // 2980 and 2975, continue from 2990 and lead to 2970.
    s.picture(aliceCarol, "carol", 2980, "From the ridge last weekend");
    s.file(aliceCarol, "carol", 2975, "palette-notes.txt", "Greens: #2E7D32, #A5D6A7\nAccent: #EF6C00\n");
    s.say(aliceCarol, {{"alice", 2970, "Wow, that view!"}});
    s.readAllBut(aliceCarol, "alice", 0);

    Backend::NewChat hike;
    hike.type = Backend::ChatType::Group;
    hike.name = QStringLiteral("Weekend Hike");
    hike.description = QStringLiteral("Planning Saturday's trail.");
    hike.ownerId = s.id("alice");
    // Here and in the other groups the owner is named by ownerId alone and memberIds lists the
    // rest.
    hike.memberIds = {s.id("bob"), s.id("carol"), s.id("dave"), s.id("mei")};
    hike.avatar = s.groupAvatar("WH", QColor(0xa5, 0xd6, 0xa7), QColor(0x2e, 0x7d, 0x32));
    const QString hikeId = backend.addChat(hike);
    s.notice(hikeId, "alice", 4000, "Alice Chen created the group");
    s.say(hikeId, {
                      {"alice", 3990, "Who's in for Saturday?"},
                      {"dave", 3980, "Me! Which trail?"},
                      {"carol", 3970, "The ridge loop, 14 km."},
                      {"mei", 3960, "我也去！"},
                      {"bob", 600, "Weather says sunny until 3 pm."},
                      {"dave", 40, "I'll bring snacks."},
                      {"carol", 12, "Meet at the station at 8?"},
                  });
    // Leaves Alice the last three lines: the weather, the snacks and the meeting place.
    s.readAllBut(hikeId, "alice", 3);
    // The trail plan stays pinned above the conversation.
    backend.findChat(hikeId)->messages[3].pinned = true;

    Backend::NewChat design;
    design.type = Backend::ChatType::Group;
    design.name = QStringLiteral("Design Team");
    design.ownerId = s.id("carol");
    design.memberIds = {s.id("alice"), s.id("erin")};
    design.avatar = s.groupAvatar("DT", QColor(0xff, 0xcc, 0x80), QColor(0xef, 0x6c, 0x00));
    const QString designId = backend.addChat(design);
    s.say(designId, {
                        {"carol", 2000, "New icons are in the shared folder."},
                        {"erin", 1980, "I'll use them in the release notes."},
                        {"alice", 1970, "👍"},
                    });
    s.readAllBut(designId, "alice", 0);

    Backend::NewChat news;
    news.type = Backend::ChatType::Channel;
    news.name = QStringLiteral("Nimbrel News");
    news.description = QStringLiteral("Release notes and tips.");
    news.ownerId = s.id("erin");
    news.memberIds = {s.id("alice"), s.id("bob"), s.id("carol"), s.id("dave"), s.id("mei")};
    news.isPublic = true;
    news.avatar = s.groupAvatar("N", QColor(0x90, 0xca, 0xf9), QColor(0x0d, 0x47, 0xa1));
    const QString newsId = backend.addChat(news);
    // The handle is set on the stored chat, once addChat has given the id to find it by.
    backend.findChat(newsId)->username = QStringLiteral("nimbrel_news");
    seedAnnouncements(backend, newsId, s.id("erin"));
    seedAnnouncementDemo(backend);
    // Comes after both announcement seeders, so that the one unread message is counted from the
    // end of all the posts.
    s.readAllBut(newsId, "alice", 1);

    // A public group that the new-contact search finds.
    Backend::NewChat trails;
    trails.type = Backend::ChatType::Group;
    trails.name = QStringLiteral("Open Trails Club");
    trails.description = QStringLiteral("Routes, maps and meet-ups for anyone who hikes.");
    trails.ownerId = s.id("dave");
    trails.memberIds = {s.id("bob"), s.id("mei")};
    trails.isPublic = true;
    trails.avatar = s.groupAvatar("OT", QColor(0xbc, 0xaa, 0xa4), QColor(0x4e, 0x34, 0x2e));
    const QString trailsId = backend.addChat(trails);
    backend.findChat(trailsId)->username = QStringLiteral("opentrails");
    s.say(trailsId, {{"dave", 900, "Welcome! Share your favourite routes here."}});
    s.readAllBut(trailsId, "dave", 0);

    const QString bobDave = backend.addPrivateChat(s.id("bob"), s.id("dave"));
    s.say(bobDave, {
                       {"dave", 700, "Got a spare helmet for Saturday?"},
                       {"bob", 690, "Yes, I'll bring it."},
                   });
    s.readAllBut(bobDave, "bob", 0);

    // Anyone may find the club, but Alice, its owner, approves who joins.
    Backend::NewChat club;
    club.type = Backend::ChatType::Group;
    club.name = QStringLiteral("Story Circle");
    club.ownerId = s.id("alice");
    club.memberIds = {s.id("carol")};
    club.isPublic = true;
    club.avatar = s.groupAvatar("SC", QColor(0xef, 0x9a, 0x9a), QColor(0xb7, 0x1c, 0x1c));
    const QString clubId = backend.addChat(club);
    // Approval is switched on after creation. Together with isPublic it makes a group that can be
    // found but not entered at once, and its id goes to seedMembershipDemo below.
    backend.findChat(clubId)->joinApproval = true;
    s.say(clubId, {{"alice", 900, "This month: short stories. Ask to join!"}});
    s.readAllBut(clubId, "alice", 0);

    seedLongHistory(backend, s.id("alice"), s.id("bob"), s.id("erin"));
    // Dave must verify his identity before he may send; a submission is approved a little later.
    RealNameDesk &realName = RealNameDesk::of(backend);
    // Only Dave is put under this requirement; the delay on the next line is set on the desk as a
    // whole, not on one user.
    realName.require(s.id("dave"));
    realName.setReviewDelay(kDemoReviewDelay);

    seedDemoStickerPacks(backend, {s.id("alice"), s.id("bob"), s.id("mei")});
    seedStickerStorePacks(backend, kDemoStorePacks);
    QHash<QString, QString> tourIds;
    // The map starts with five people and grows between the calls below, so each seeder sees only
    // the names added before it. Moving a call up can leave it with empty uuids.
    for (const char *name : {"alice", "bob", "carol", "dave", "mei"}) {
        tourIds.insert(QString::fromLatin1(name), s.id(name));
    }
    // Must run before the media and the voice and file seeders, which both take the chat id it
    // returns.
    const QString tourId = seedBubbleDemo(backend, tourIds);
    seedMediaDemo(backend, tourIds, tourId);
    seedVoiceAndFileDemo(backend, tourIds, tourId);
    seedSharedMediaGroup(backend, tourIds);
    seedWalletDemo(backend, tourIds);
    seedWalletAccounts(backend);
    // seedConversationDemo looks up Erin as a member of Quiet Corner, so she has to be in the map
    // by now.
    tourIds.insert(QStringLiteral("erin"), s.id("erin"));
    seedConversationDemo(backend, tourIds);
    // From here on the map also holds Grace, and Frank joins it further down; the seeders above
    // these lines get neither.
    tourIds.insert(QStringLiteral("grace"), s.id("grace"));
    seedMembershipDemo(backend, tourIds, clubId);
    seedGroupAdminDemo(backend, tourIds);
    channel_routes::seedDemo(backend, tourIds);
    seedMomentsDemo(backend, tourIds);
    tourIds.insert(QStringLiteral("frank"), s.id("frank"));
    user_profile_routes::seedDemo(backend, tourIds);
    account_routes::seedDemo(backend, tourIds);
    // befriend adds to the end of both lists, so the order of the table is the order of the
    // contacts. For Alice it adds Bob, Carol, Dave, Erin and Mei, in that order.
    for (const auto &[a, b] : kFriendships) {
        backend.contacts().befriend(s.id(a), s.id(b));
    }
    for (const DemoAccount &account : accounts) {
        // The loop also reaches the official account itself. befriend refuses to pair a user with
        // itself and returns false, so no special case is needed.
        backend.contacts().befriend(s.id(kOfficialUser), s.id(account.username.toLatin1().constData()));
    }
    // Frank waits for Alice's answer, and Alice for Grace's.
    FriendRequestDesk &requests = FriendRequestDesk::of(backend);
    const QDateTime now = clock().now();
    // The asker comes first, then the person asked. Neither pair stands in kFriendships, so no
    // request is open between people that table has already made friends. The ages are 3 hours and
    // 40 minutes.
    requests.ask(s.id("alice"), s.id("grace"), QStringLiteral("Hi Grace, it's Alice from the design team"),
                 now.addSecs(-3 * 3600));
    requests.ask(s.id("frank"), s.id("alice"), QStringLiteral("Hi Alice, we met at the trail meet-up"),
                 now.addSecs(-40 * 60));
    // Goes over the returned accounts, not kPeople, so a person whose account was not created gets
    // no devices.
    for (const DemoAccount &account : accounts) {
        seedDemoDevices(backend, s.id(account.username.toLatin1().constData()), account.nickname);
    }
    // The settings hold uuids and chat ids, not names, so they can be written only after the
    // accounts and the channel exist.
    backend.settings()["official_users"] = Json::array({s.id(kOfficialUser)});
    backend.settings()["official_channels"] = Json::array({newsId});

    return accounts;
}

} // namespace nimbrel::server
