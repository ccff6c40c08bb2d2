/*
 * Builds the user profile page, the common-groups page and the friend picker as real widgets and
 * checks them against a test server that runs beside them. init() gives each test a signed-in
 * alice and a bob known to the server, and cleanup() resets all of it. A page test first changes
 * the server's data or holds back a reply, then opens the page, waits in real time for the network
 * answer, and moves the manual clock forward for delays and animations before it reads the
 * widgets. That order matters, because what is set on the server after a request has been answered
 * is not seen until the next one. The tests of plain rules use data tables and open no page.
 */
#include "contacts/contacts_screen_env.h"
#include "support/conversation_screen.h"
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/server/server_request.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/api_client.h>
#include <core/services/api/api_config.h>
#include <core/services/api/websocket_provider.h>
#include <core/services/api/websocket_service.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/bottom_sheet.h>
#include <core/widgets/modal_route.h>
#include <features/chat/providers/chat_item.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/contacts/pages/common_groups_page.h>
#include <features/contacts/pages/user_profile_page.h>
#include <features/contacts/providers/contact_item.h>
#include <features/contacts/providers/contact_list_provider.h>
#include <features/contacts/utils/user_profile_rules.h>
#include <features/contacts/widgets/friend_selector_sheet.h>
#include <features/profiles/pages/media_list_page.h>
#include <features/profiles/widgets/profile_kit.h>
#include <shared/navigation/desktop_state.h>
#include <shared/widgets/avatar_widget.h>
#include <shared/widgets/hero_flight.h>
#include <shared/widgets/official_badge.h>
#include <shared/widgets/profile_top_bar.h>
#include <support/server/backend.h>
#include <support/server/friend_request_routes.h>
#include <support/server/user_profile_routes.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <QToolButton>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::Backend;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;

namespace {

// Upper limit in real time for an answer from the server. The delays inside the page run on the
// manual clock instead, so a slow machine does not shift them.
constexpr auto kUserProfileWait = 5s;
// Marks a row without a last-seen time. Zero and negative ages are usable values in the table (the
// future row uses -10800), so the marker has to be a number no row could mean. It must be tested
// for before the age is negated, since the smallest qint64 has no positive counterpart.
constexpr qint64 kNoLastSeen = std::numeric_limits<qint64>::min();

// The uuid is set even when the argument is empty, so an empty string gives a contact with a
// present but empty uuid. candidates() turns that into an absent one before calling the rule.
ContactItem contact(const QString &id, const QString &uuid, const QString &name)
{
    ContactItem item;
    item.id = id;
    item.uuid = uuid;
    item.name = name;
    return item;
}

// Leaving peerUuid as nullopt makes a row that names its peer by the numeric id alone, which is
// how the tables reach the fallback from uuid to id.
ChatItem privateChat(const QString &id, const QString &peerId, const std::optional<QString> &peerUuid,
                     const QString &name)
{
    ChatItem item;
    item.id = id;
    item.name = name;
    item.type = ChatType::Private;
    item.peerUserId = peerId;
    item.peerUserUuid = peerUuid;
    return item;
}

// Global coordinates let widgets with different parents be compared: the avatar in the header
// lives inside the page, the flying one is looked up under the window.
QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The full-screen avatar's place: 280 px, centred in the window.
QRect middleOf(const QWidget &window)
{
    // For a 420 by 900 window at the origin the centre is (209, 449), so the square starts at (70,
    // 310), with 70 px left free on both sides and 310 px above and below.
    QRect rect(0, 0, 280, 280);
    rect.moveCenter(globalRect(&window).center());
    return rect;
}

// Strictly on the way from `from` to `to`: the size and the centre both.
bool onTheWay(const QRect &rect, const QRect &from, const QRect &to)
{
    // The ends are excluded and may come in either order, so one check serves both the way out and
    // the way back. From a width of 100 to one of 280, the widths 101 to 279 pass. Equal ends
    // leave nothing between them, so a measure that does not change would fail.
    const auto inside = [](int value, int a, int b) {
        return value > std::min(a, b) && value < std::max(a, b);
    };
    return inside(rect.width(), from.width(), to.width()) &&
           inside(rect.center().y(), from.center().y(), to.center().y()) && rect.width() == rect.height();
}

// Runs what is queued, deletions included.
void settle()
{
    // The order counts: draining first lets handlers call deleteLater(), and the second step then
    // delivers those deletions, which Qt otherwise keeps until control is back in the event loop.
    // Checks that a flight or a route is gone rely on this.
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// How the full-screen avatar is dismissed; both ways must end in the same flight back.
enum class Closing { Tap, Escape };
// What happens while the avatar is in the air. Each value selects one branch in
// avatarFlightInterrupted().
enum class Interruption { CloseMidWay, DeletePageOnTheWayOut, DeletePageOnTheWayBack, Resize, Rebuild };

} // namespace

// Lets the two enums serve as column types in the data tables. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Closing)
Q_DECLARE_METATYPE(Interruption)

// A user's profile against the local server on the manual clock: what it asks for and when, who
// counts as the user, the online line, the badge, the status events, the conversation and its counts,
// the contact flag, back, the groups in common and the friend picker.
class TestUserProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs this before each test function and again before each row of its table, with
    // cleanup() after it, so rows do not see each other's server data.
    void init();
    void cleanup();

    // Qt Test pairs a slot named with the ending _data with the test of the same name and calls it
    // once to fill the table. Renaming one means renaming the other.
    void statusText_data();
    void statusText();
    void blockEntries_data();
    void blockEntries();
    void groupAvatar_data();
    void groupAvatar();
    void candidates_data();
    void candidates();

    void requestsInOrderWithTheirDelays();
    void self_data();
    void self();
    void profileFields();
    void badgeOnceSettingsArrive();
    void statusEventsByServerIdOnly();
    void muteAtOnceAndCountsAfter900ms();
    void conversationFound_data();
    void conversationFound();
    void friendAddedElsewhereHidesTheButton();
    void blockedByUuidOnly();
    void back_data();
    void back();
    void noHandlerLeft();
    void countsOpenTheMediaList();
    void fullScreenAvatarClosesOnATap();
    void avatarFliesOutAndBack_data();
    void avatarFliesOutAndBack();
    void avatarFlightInterrupted_data();
    void avatarFlightInterrupted();
    void avatarOutOfViewOnlyFades();

    void serverAnswersByIdOrUuid();
    void commonGroupsRows();
    void commonGroupsOpenTheEncodedLocation();
    void pickerFollowsChangesAndStaysOpen();

    void screenshots();

private:
    UserProfilePage *open(const QString &userId, const std::optional<QString> &chatId = std::nullopt,
                          Presentation presentation = Presentation::Embedded);
    QList<ServerRequest> gets(const QString &path);
    bool waitLoaded(UserProfilePage *page);
    void loadLists();
    QString privateChatWithBob();
    AvatarWidget *headerAvatar(UserProfilePage *page) const;
    QWidget *openFullScreenAvatar(UserProfilePage *page);

    // Owns the surroundings of a test: the account with its server, provider container and clock,
    // and the window, router and navigator. It is usable between start() in init() and reset() in
    // cleanup().
    ContactsScreenEnv m_env;
    // Bob's uuid, the name under which most tests open his page.
    QString m_bob;
    // Bob's numeric id in text form. Pages opened by uuid learn it from the profile answer, so
    // tests compare it with serverUserId() and send it in status events.
    QString m_bobId;
};

void TestUserProfile::initTestCase()
{
    // The _data slots call tr() for their expected texts, and Qt Test runs them before init(). The
    // language therefore has to be set here as well, or those texts could be in another one.
    AppLocalizations::setCurrent(AppLanguage::en);
}

void TestUserProfile::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    // When this check fails, Qt Test does not run the test body, so the tests can use the account
    // without checking it again.
    QVERIFY(m_env.start(u"alice"_s));
    TestServer &server = m_env.account().server();
    // Bob must exist on the server before his ids can be looked up and his record changed below.
    server.signIn(u"bob"_s);
    m_bob = server.userId(u"bob"_s);
    m_bobId = server.backend().user(m_bob)->id;
    // Differs on purpose from the plain "Bob" that open() hands to the page, so a test can tell
    // the caller's name from the one in the server's answer.
    server.backend().findUser(m_bob)->nickname = u"Bob Martin"_s;
    server.backend().findUser(m_bob)->username = u"bobm"_s;
    server.backend().findUser(m_bob)->bio = u"Bikes and bread."_s;
}

void TestUserProfile::cleanup()
{
    m_env.reset();
}

UserProfilePage *TestUserProfile::open(const QString &userId, const std::optional<QString> &chatId,
                                       Presentation presentation)
{
    // Without a chatId the page has to find the conversation by itself, which takes time on the
    // manual clock. With one it knows the conversation from the start. Nothing is waited for here,
    // so the caller can still look at the loading state.
    return m_env.show(new UserProfilePage(userId, u"Bob"_s, std::nullopt, chatId, presentation),
                      QSize(420, 900));
}

AvatarWidget *TestUserProfile::headerAvatar(UserProfilePage *page) const
{
    // Works once the page has built its header. Do not keep the result while events run: a header
    // built anew has a new avatar, and the old pointer would be left dangling.
    return page->findChild<QWidget *>(u"userProfileAvatar"_s)->findChild<AvatarWidget *>();
}

QWidget *TestUserProfile::openFullScreenAvatar(UserProfilePage *page)
{
    // Returns straight after the click, with the manual clock unmoved, so the caller sees the
    // flight at its very first frame. The result is null when no full-screen avatar was opened,
    // and callers check for that.
    QTest::mouseClick(page->findChild<QWidget *>(u"userProfileAvatar"_s), Qt::LeftButton);
    return m_env.window().findChild<QWidget *>(u"userProfileAvatarFullScreen"_s);
}

QList<ServerRequest> TestUserProfile::gets(const QString &path)
{
    // Takes the path without the "/api/v1" prefix. The list covers what the server has received
    // since its record was last cleared, so its size tells whether a request has gone out yet.
    return m_env.account().server()->requestsTo("GET", path);
}

bool TestUserProfile::waitLoaded(UserProfilePage *page)
{
    // Tells only that the profile load is over. The block list, the groups in common and the
    // counts may still be on their way, and callers run drainEvents() afterwards before they look
    // for widgets. The page must stay alive during the wait.
    return TestServer::waitUntil([page] { return !page->isLoading(); }, kUserProfileWait);
}

void TestUserProfile::loadLists()
{
    // Blocks until both lists are fetched. Conversations, mute flags and contacts must be on the
    // server before this call, since the client keeps what it read here until the next refresh.
    ProviderContainer &c = m_env.account().container();
    QCoro::waitFor(c.read(contactListProvider).forceRefresh());
    QCoro::waitFor(c.read(chatListProvider).refresh());
}

QString TestUserProfile::privateChatWithBob()
{
    // Creates the conversation on the server and returns its id. The client does not know of it
    // until loadLists() runs or the id is passed to open().
    return m_env.account().server().backend().addPrivateChat(m_env.account().uuid(), m_bob);
}

// --- rules -------------------------------------------------------------------------------------

void TestUserProfile::statusText_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("online");
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");
    const qint64 minute = 60;
    const qint64 hour = 60 * minute;
    const qint64 day = 24 * hour;
    // Loading outranks the rest: this row is also online and has a last-seen time, yet the loading
    // text is expected.
    QTest::newRow("loading") << true << true << qint64(10) << nimbrel::tr(u"loading"_s);
    // Being online outranks the last-seen time, which is ten seconds old here.
    QTest::newRow("online") << false << true << qint64(10) << nimbrel::tr(u"online"_s);
    QTest::newRow("no last seen") << false << false << kNoLastSeen << nimbrel::tr(u"offline"_s);
    QTest::newRow("30 s") << false << false << qint64(30) << nimbrel::tr(u"ch_online_just_now"_s);
    // The rows from here on sit at the upper edge of each unit. 59 minutes is the last whole
    // minute before the text changes to hours.
    QTest::newRow("59 min") << false << false << 59 * minute
                            << nimbrel::tr(u"ch_online_minutes_ago"_s, {{u"n", 59}});
    // Units are cut, not rounded: 86340 s divided by 3600 is 23.98, and 23 is shown.
    QTest::newRow("23 h 59 min") << false << false << 23 * hour + 59 * minute
                                 << nimbrel::tr(u"ch_online_hours_ago"_s, {{u"n", 23}});
    // 601200 s divided by 86400 is 6.96, which is shown as 6 days, the last value with a number of
    // days.
    QTest::newRow("6 d 23 h") << false << false << 6 * day + 23 * hour
                              << nimbrel::tr(u"ch_online_days_ago"_s, {{u"n", 6}});
    // Exactly 604800 s is already "long ago", so the seven-day limit belongs to the later text.
    QTest::newRow("7 d") << false << false << 7 * day << nimbrel::tr(u"ch_online_long_ago"_s);
    // A last-seen time ahead of now, 21:00 against 18:00, must not produce a negative count of
    // minutes or hours.
    QTest::newRow("in the future") << false << false << -3 * hour << nimbrel::tr(u"ch_online_just_now"_s);
}

void TestUserProfile::statusText()
{
    QFETCH(bool, loading);
    QFETCH(bool, online);
    QFETCH(qint64, secondsAgo);
    // The rule receives the present as an argument, so a fixed moment keeps the table free of the
    // real time of day.
    const QDateTime now(QDate(2026, 6, 20), QTime(18, 0));
    OnlineStatus status{.loading = loading, .online = online};
    // For the marker row lastSeen stays empty, which is the case that reads "offline". A negative
    // age moves the time past now.
    if (secondsAgo != kNoLastSeen) {
        status.lastSeen = now.addSecs(-secondsAgo);
    }
    QTEST(onlineStatusText(status, now), "text");
}

void TestUserProfile::blockEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<std::optional<QString>>("serverId");
    QTest::addColumn<bool>("matches");
    const std::optional<QString> none;
    QTest::newRow("only uuid, opened by uuid") << u"{\"uuid\":\"u-b\"}"_s << u"u-b"_s << none << true;
    // The entry carries the number 42 and the page knows the text "42", so the rule has to compare
    // across the two types.
    QTest::newRow("numeric user_id, opened by uuid, server id known")
        << u"{\"user_id\":42}"_s << u"u-b"_s << std::optional<QString>(u"42"_s) << true;
    // The same entry without the server's id: nothing links 42 to "u-b" yet, so the user does not
    // count as blocked until the profile has answered.
    QTest::newRow("numeric user_id, opened by uuid, server id not known")
        << u"{\"user_id\":42}"_s << u"u-b"_s << none << false;
    // One matching name is enough. The uuid agrees, and the differing user_id 7 does not overrule
    // it.
    QTest::newRow("uuid beside another user_id")
        << u"{\"user_id\":7,\"uuid\":\"u-b\"}"_s << u"u-b"_s << none << true;
    QTest::newRow("another user") << u"{\"user_id\":7,\"uuid\":\"u-c\"}"_s << u"u-b"_s
                                  << std::optional<QString>(u"42"_s) << false;
    // A bare string is valid JSON and even equals the id looked for, but a match is sought in the
    // fields of an object only.
    QTest::newRow("not an object") << u"\"u-b\""_s << u"u-b"_s << none << false;
}

void TestUserProfile::blockEntries()
{
    QFETCH(QString, entry);
    QFETCH(QString, userId);
    QFETCH(std::optional<QString>, serverId);
    const std::optional<Json> json = parseJson(entry.toUtf8());
    // Guards the table itself: a typing error in an entry fails here rather than passing as "no
    // match".
    QVERIFY(json);
    QTEST(blockEntryMatches(*json, userId, serverId), "matches");
}

void TestUserProfile::groupAvatar_data()
{
    QTest::addColumn<std::optional<QString>>("avatar");
    QTest::addColumn<QString>("address");
    const QString origin = u"https://api.example.org"_s;
    // An absent and an empty avatar both give an empty address rather than the bare origin.
    QTest::newRow("absent") << std::optional<QString>() << QString();
    QTest::newRow("empty") << std::optional<QString>(u""_s) << QString();
    QTest::newRow("under /uploads") << std::optional<QString>(u"/uploads/a.png"_s)
                                    << origin + u"/uploads/a.png"_s;
    // The missing slash is put in between origin and path; plain joining would run the host name
    // into "media".
    QTest::newRow("no leading slash")
        << std::optional<QString>(u"media/a.png"_s) << origin + u"/media/a.png"_s;
    QTest::newRow("leading slash outside /uploads")
        << std::optional<QString>(u"/media/a.png"_s) << origin + u"//media/a.png"_s;
    // An address that already names its host passes unchanged and does not get the origin in
    // front.
    QTest::newRow("full address") << std::optional<QString>(u"https://cdn.example.org/a.png"_s)
                                  << u"https://cdn.example.org/a.png"_s;
}

void TestUserProfile::groupAvatar()
{
    QFETCH(std::optional<QString>, avatar);
    QTEST(commonGroupAvatarUrl(avatar, u"https://api.example.org"_s), "address");
}

void TestUserProfile::candidates_data()
{
    // Names and ids are parallel lists: position i in both describes the same candidate, so the
    // order of the result is checked too.
    QTest::addColumn<QList<ContactItem>>("contacts");
    QTest::addColumn<QList<ChatItem>>("chats");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("nothing") << QList<ContactItem>() << QList<ChatItem>() << QStringList() << QStringList();
    // The conversation calls the same person "Bobby". Expecting "Bob" shows that the contact's
    // entry is the one kept, and the id handed out is the uuid, not the numeric 2.
    QTest::newRow("a contact with a conversation under the same uuid is listed once, from the contacts")
        << QList<ContactItem>{contact(u"2"_s, u"u-b"_s, u"Bob"_s)}
        << QList<ChatItem>{privateChat(u"c1"_s, u"2"_s, u"u-b"_s, u"Bobby"_s)} << QStringList{u"Bob"_s}
        << QStringList{u"u-b"_s};
    // The conversation has no uuid to compare, so the duplicate has to be recognised by the
    // numeric id 2 that both share.
    QTest::newRow("a conversation naming the contact by the numeric id only")
        << QList<ContactItem>{contact(u"2"_s, u"u-b"_s, u"Bob"_s)}
        << QList<ChatItem>{privateChat(u"c1"_s, u"2"_s, std::nullopt, u"Bob"_s)} << QStringList{u"Bob"_s}
        << QStringList{u"u-b"_s};
    // Duplicates are found by id, never by name: three people called Alex stay three entries, the
    // contacts first and the person known from a conversation after them.
    QTest::newRow("two people with one name are both listed")
        << QList<ContactItem>{contact(u"2"_s, u"u-b"_s, u"Alex"_s), contact(u"3"_s, u"u-c"_s, u"Alex"_s)}
        << QList<ChatItem>{privateChat(u"c1"_s, u"4"_s, u"u-d"_s, u"Alex"_s)}
        << QStringList{u"Alex"_s, u"Alex"_s, u"Alex"_s} << QStringList{u"u-b"_s, u"u-c"_s, u"u-d"_s};
    // Erin's conversation has no peer uuid, so her id falls back to the numeric "5", while Frank
    // is listed by his uuid. The group and the row with an empty peer id give no candidate, and
    // the two that remain keep their order in the list.
    QTest::newRow("pinned conversations first, groups and rows without a peer skipped")
        << QList<ContactItem>() <<
        [] {
            ChatItem group;
            group.id = u"g"_s;
            group.type = ChatType::Group;
            group.name = u"Group"_s;
            return QList<ChatItem>{privateChat(u"c2"_s, u"5"_s, std::nullopt, u"Erin"_s), group,
                                   privateChat(u"c3"_s, QString(), std::nullopt, u"Nobody"_s),
                                   privateChat(u"c4"_s, u"6"_s, u"u-f"_s, u"Frank"_s)};
        }()
        << QStringList{u"Erin"_s, u"Frank"_s} << QStringList{u"5"_s, u"u-f"_s};
    // Without a uuid the contact's own id "8" is what the picker hands out.
    QTest::newRow("a contact without uuid")
        << QList<ContactItem>{contact(u"8"_s, QString(), u"Mei"_s)} << QList<ChatItem>()
        << QStringList{u"Mei"_s} << QStringList{u"8"_s};
}

void TestUserProfile::candidates()
{
    QFETCH(QList<ContactItem>, contacts);
    QFETCH(QList<ChatItem>, chats);
    // contact() stores an empty uuid as present. The rule is to be tested with an absent one, so
    // it is cleared here on the fetched copy.
    for (ContactItem &c : contacts) {
        if (c.uuid && c.uuid->isEmpty()) {
            c.uuid.reset();
        }
    }
    QStringList names;
    QStringList ids;
    // The result is split into two string lists because QTEST needs values of the same type as the
    // table's columns.
    for (const FriendCandidate &candidate : friendCandidates(contacts, chats)) {
        names.append(candidate.name);
        ids.append(candidate.id);
    }
    QTEST(names, "names");
    QTEST(ids, "ids");
}

// --- the page ----------------------------------------------------------------------------------

void TestUserProfile::requestsInOrderWithTheirDelays()
{
    const QString chat = privateChatWithBob();
    loadLists();
    // Signing in and loading the lists sent requests of their own. Clearing the record after
    // loadLists() leaves just what the page asks for.
    m_env.account().server()->clearRequests();
    // No chatId is passed, so the page has to find the conversation in the lists loaded above
    // before it can ask for the counts.
    UserProfilePage *page = open(m_bob);
    const QString profile = u"/user/"_s + m_bob;
    const QString groups = u"/user/"_s + m_bob + u"/common-groups"_s;
    QVERIFY(waitLoaded(page));
    // Waits for the request to arrive, since waitLoaded() speaks for the profile only. The manual
    // clock stands still during both waits, so the time they take does not eat into the delays
    // measured below.
    QVERIFY(TestServer::waitUntil([&] { return gets(u"/user/blocked"_s).size() == 1; }, kUserProfileWait));
    // The profile is asked for first, then the block list; nothing else yet.
    QList<QString> paths;
    for (const ServerRequest &r : m_env.account().server()->requests()) {
        // "/api/v1" has seven characters, so "/api/v1/user/x" becomes "/user/x" and can be
        // compared with the short paths used here.
        paths.append(r.path.startsWith(u"/api/v1"_s) ? r.path.mid(7) : r.path);
    }
    // Has to come before the comparison of positions: a missing path gives -1, which is smaller
    // than any position and would pass as "first".
    QVERIFY2(paths.indexOf(profile) >= 0, qPrintable(paths.join(u' ')));
    QVERIFY(paths.indexOf(profile) < paths.indexOf(u"/user/blocked"_s));
    QCOMPARE(gets(groups).size(), 0);
    QCOMPARE(gets(u"/message/media/count"_s).size(), 0);

    // One millisecond short of the delay, then the last one. Checking both sides pins the value at
    // exactly 600 ms, and the drain gives a request sent too early the chance to show up.
    m_env.account().clock().advance(599ms);
    drainEvents();
    QCOMPARE(gets(groups).size(), 0);
    m_env.account().clock().advance(1ms);
    QVERIFY(TestServer::waitUntil([&] { return gets(groups).size() == 1; }, kUserProfileWait));
    // Counted from the opening this is 600 + 299 = 899 ms, so the counts are due at 900 ms. Other
    // tests jump there in one step with advance(900ms).
    m_env.account().clock().advance(299ms);
    drainEvents();
    QCOMPARE(gets(u"/message/media/count"_s).size(), 0);
    m_env.account().clock().advance(1ms);
    QVERIFY(
        TestServer::waitUntil([&] { return gets(u"/message/media/count"_s).size() == 1; }, kUserProfileWait));
    QCOMPARE(page->privateChatId(), std::optional<QString>(chat));
    // The request must name the conversation the page found, not the user it was opened for.
    QCOMPARE(gets(u"/message/media/count"_s).first().query.queryItemValue(u"chat_id"_s), chat);
}

void TestUserProfile::self_data()
{
    // Alice's page can be opened under either of her ids, and both must be recognised as her own.
    QTest::addColumn<bool>("byNumericId");
    QTest::newRow("by uuid") << false;
    QTest::newRow("by numeric id") << true;
}

void TestUserProfile::self()
{
    QFETCH(bool, byNumericId);
    UserProfilePage *page = open(byNumericId ? m_env.account().numericId() : m_env.account().uuid());
    QVERIFY(waitLoaded(page));
    drainEvents();
    QVERIFY(page->isCurrentUser());
    QVERIFY(page->findChild<QToolButton *>(u"userProfileEdit"_s)->isVisible());
    // This button is still built and merely hidden, so its visibility is tested. The action row,
    // the add-friend button and the safety section below are not built at all on one's own page,
    // so there the lookup itself must come back empty.
    QVERIFY(!page->findChild<QToolButton *>(u"userProfileMore"_s)->isVisible());
    QVERIFY(!page->findChild<QWidget *>(u"userProfileActions"_s));
    QVERIFY(!page->findChild<QPushButton *>(u"userProfileAddFriend"_s));
    QVERIFY(!page->findChild<QWidget *>(u"userProfileSafetySection"_s));
    QVERIFY(page->findChild<QWidget *>(u"userProfileSharedSection"_s));
    QVERIFY(page->findChild<QWidget *>(u"userProfileGroupsSection"_s));

    QTest::mouseClick(page->findChild<QToolButton *>(u"userProfileEdit"_s), Qt::LeftButton);
    // The location is polled because the click's way to the router need not be finished when
    // mouseClick() returns.
    QVERIFY(TestServer::waitUntil([&] { return m_env.router().location() == u"/settings/profile"_s; },
                                  kUserProfileWait));
}

void TestUserProfile::profileFields()
{
    server::Backend &backend = m_env.account().server().backend();
    backend.findUser(m_bob)->emojiAvatar = u"🚲"_s;
    backend.findUser(m_bob)->nicknameColor = u"bg:3,name:2"_s;
    // Keeps the profile request unanswered until releaseHanging(), so the loading state can be
    // examined at leisure. It must be in place before open(), which is what sets the request off.
    m_env.account().server()->override("GET", u"/user/:id"_s, ServerReply::hang(), 1);
    UserProfilePage *page = open(m_bob);
    // While loading: the name known to the caller, no add-friend button, "Loading...".
    QCOMPARE(page->displayName(), u"Bob"_s);
    QCOMPARE(page->statusText(), nimbrel::tr(u"loading"_s));
    QVERIFY(!page->findChild<QPushButton *>(u"userProfileAddFriend"_s));
    // The request has to have reached the server before it can be released; without this wait the
    // release could come too early and find nothing to answer.
    QVERIFY(m_env.account().server().waitForHanging());
    m_env.account().server()->releaseHanging();
    QVERIFY(waitLoaded(page));
    drainEvents();
    QCOMPARE(page->displayName(), u"Bob Martin"_s);
    // The page was opened by uuid, so the numeric id can only come from the answer.
    QCOMPARE(page->serverUserId(), std::optional<QString>(m_bobId));
    QCOMPARE(page->emojiAvatar(), std::optional<QString>(u"🚲"_s));
    QVERIFY(page->findChild<QWidget *>(u"userProfileEmojiStatus"_s));
    // Bob has no session open: offline, and a stranger gets the add-friend button.
    QVERIFY(!page->isOnline());
    QCOMPARE(page->findChild<QPushButton *>(u"userProfileAddFriend"_s)->text(),
             nimbrel::tr(u"ct_add_friend"_s));
    // The record holds "bobm"; the at sign is added for display.
    QCOMPARE(page->findChild<ProfileInfoCell *>(u"userProfileUsername"_s)->value(), u"@bobm"_s);
    QCOMPARE(page->findChild<ProfileInfoCell *>(u"userProfileBio"_s)->value(), u"Bikes and bread."_s);
    // A colour text with a "bg" part gives the header a gradient of two colours.
    QCOMPARE(page->backgroundGradient().size(), 2);
}

void TestUserProfile::badgeOnceSettingsArrive()
{
    // Holds the settings back while the profile answers normally, which fixes the order of the
    // two. Without it the settings might arrive first and the state without a badge would never be
    // seen.
    m_env.account().server()->override("GET", u"/app/settings"_s, ServerReply::hang(), 1);
    // Official users are listed by uuid. The list has to be on the server before the page opens
    // and the settings are asked for.
    m_env.account().server().backend().settings()["official_users"] = Json::array({m_bob.toStdString()});
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    drainEvents();
    QVERIFY(!page->isOfficial());
    QVERIFY(!page->findChild<OfficialBadge *>());
    QVERIFY(m_env.account().server().waitForHanging());
    m_env.account().server()->releaseHanging();
    // The page stays open throughout, so the badge has to be added when the settings arrive, not
    // just when a page is built.
    QVERIFY(TestServer::waitUntil([&] { return page->findChild<OfficialBadge *>() != nullptr; },
                                  kUserProfileWait));
    QVERIFY(page->isOfficial());
}

void TestUserProfile::statusEventsByServerIdOnly()
{
    m_env.account().server()->override("GET", u"/user/:id"_s, ServerReply::hang(), 1);
    UserProfilePage *page = open(m_bob);
    // Frames are handed straight to the registry and skip the socket, so their effect can be
    // checked on the next line without waiting.
    WSHandlerRegistry &registry = m_env.account().container().read(webSocketServiceProvider).registry();
    // The id is passed as Json because it may be a number (the server's id) or a string (the
    // uuid), and both kinds are sent below.
    const auto frame = [](const Json &id, bool online) {
        return Json{{"type", "user_status"}, {"user_id", id}, {"is_online", online}};
    };
    // The server's id means nothing before the profile has answered.
    registry.dispatch(frame(m_bobId.toLongLong(), true));
    QVERIFY(!page->isOnline());
    // The uuid is the name the page was opened with, so it counts even while the profile is still
    // outstanding.
    registry.dispatch(frame(m_bob.toStdString(), true));
    QVERIFY(page->isOnline());
    QVERIFY(m_env.account().server().waitForHanging());
    m_env.account().server()->releaseHanging();
    QVERIFY(waitLoaded(page));
    // The same numeric frame that was ignored above is accepted now that the answer has told the
    // page this id.
    registry.dispatch(frame(m_bobId.toLongLong(), true));
    QVERIFY(page->isOnline());
    // Another user changes nothing; Bob going away reads "just now" at once.
    registry.dispatch(frame("someone-else", false));
    QVERIFY(page->isOnline());
    // This event changes the state, so it also proves that the numeric id is really matched and
    // not merely passed over.
    registry.dispatch(frame(m_bobId.toLongLong(), false));
    QVERIFY(!page->isOnline());
    QCOMPARE(page->statusText(), nimbrel::tr(u"ch_online_just_now"_s));
    // The label is checked beside the getter, since the page could hold the new state without
    // having shown it.
    QCOMPARE(page->findChild<QLabel *>(u"userProfileStatus"_s)->text(), nimbrel::tr(u"ch_online_just_now"_s));
}

void TestUserProfile::muteAtOnceAndCountsAfter900ms()
{
    const QString chat = privateChatWithBob();
    server::Backend &backend = m_env.account().server().backend();
    // The flag is set on the server before loadLists(), because the page reads it from the chat
    // list and not from a request of its own at this point.
    backend.findChat(chat)->member(m_env.account().uuid())->muted = true;
    // One message with one link is what the count of 1 at the end stands on.
    backend.addMessage(chat, m_bob, 1, {{"text", "see https://example.org"}}, nimbrel::clock().now());
    loadLists();
    UserProfilePage *page = open(m_bob, chat);
    // No time has passed on the manual clock: with the chatId given and the list loaded, the mute
    // state must be right at once. The counts are still empty, which is different from zero.
    QVERIFY(page->isMuted());
    QVERIFY(!page->mediaCounts());
    m_env.account().clock().advance(900ms);
    QVERIFY(TestServer::waitUntil([&] { return page->mediaCounts().has_value(); }, kUserProfileWait));
    QCOMPARE(page->mediaCounts()->link, 1);
}

void TestUserProfile::conversationFound_data()
{
    // The three values cover the names under which a profile may be opened when no chatId comes
    // with it. In the last case the conversation's own id is passed in the place of the user's.
    QTest::addColumn<int>("how"); // 0 peer id, 1 peer uuid, 2 row id
    QTest::newRow("by peer id") << 0;
    QTest::newRow("by peer uuid") << 1;
    QTest::newRow("by row id") << 2;
}

void TestUserProfile::conversationFound()
{
    QFETCH(int, how);
    const QString chat = privateChatWithBob();
    m_env.account().server().backend().findChat(chat)->member(m_env.account().uuid())->muted = true;
    loadLists();
    const QString opened = how == 0 ? m_bobId : how == 1 ? m_bob : chat;
    UserProfilePage *page = open(opened);
    // Nothing is looked up while the page opens, even though the list already holds the
    // conversation. Both answers appear after the clock has moved.
    QVERIFY(!page->privateChatId());
    QVERIFY(!page->isMuted());
    m_env.account().clock().advance(900ms);
    drainEvents();
    // All three ways must lead to the same conversation, and the mute flag comes along with it.
    QCOMPARE(page->privateChatId(), std::optional<QString>(chat));
    QVERIFY(page->isMuted());
}

void TestUserProfile::friendAddedElsewhereHidesTheButton()
{
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    drainEvents();
    // Makes sure the button was there, as its absence at the end would otherwise prove nothing.
    QVERIFY(page->findChild<QPushButton *>(u"userProfileAddFriend"_s));
    m_env.account().server().backend().contacts().befriend(m_env.account().uuid(), m_bob);
    // The friendship was made on the server alone. Refreshing the contact list is what brings it
    // to the open page, which then has to drop the button without being opened again.
    QCoro::waitFor(m_env.account().container().read(contactListProvider).forceRefresh());
    drainEvents();
    QVERIFY(page->isContact());
    QVERIFY(!page->findChild<QPushButton *>(u"userProfileAddFriend"_s));
}

void TestUserProfile::blockedByUuidOnly()
{
    // Bob appears with a uuid and no user_id, while the other entry has a user_id that is not his.
    // A page that compared numeric ids alone would miss him.
    m_env.account().server()->override(
        "GET", u"/user/blocked"_s,
        ServerReply::ok(
            {{"list", Json::array({Json{{"uuid", m_bob.toStdString()}}, Json{{"user_id", 999}}})}}));
    UserProfilePage *page = open(m_bob);
    QVERIFY(TestServer::waitUntil([&] { return page->isBlocked(); }, kUserProfileWait));
    QCOMPARE(page->findChild<ProfileCell *>(u"userProfileBlock"_s)->shownTitle(), nimbrel::tr(u"unblock"_s));
}

void TestUserProfile::back_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::newRow("in the panel") << true;
    QTest::newRow("as a page") << false;
}

void TestUserProfile::back()
{
    QFETCH(bool, embedded);
    ProviderContainer &c = m_env.account().container();
    if (embedded) {
        // The panel must be open beforehand; if it started out closed, the check after the click
        // would pass without the button doing anything.
        c.read(desktopProfileProvider).set({.type = DesktopPanelType::userProfile, .id = m_bob});
        UserProfilePage *page = open(m_bob, std::nullopt, Presentation::Embedded);
        page->topBar()->backButton()->click();
        QVERIFY(c.read(desktopProfileProvider).state().isClosed());
    } else {
        m_env.router().push(u"/user/"_s + m_bob);
        // Transitions run on the manual clock, so they are finished by hand. Before that the page
        // on top need not yet be the one just pushed, and the same holds for the way back.
        m_env.navigator().finishTransition();
        drainEvents();
        // The router builds this page from the location, so it is fetched from the navigator
        // instead of through open().
        auto *page = qobject_cast<UserProfilePage *>(m_env.navigator().topPage());
        QVERIFY(page);
        page->topBar()->backButton()->click();
        m_env.navigator().finishTransition();
        QVERIFY(
            TestServer::waitUntil([&] { return m_env.router().location() == u"/home"_s; }, kUserProfileWait));
    }
}

void TestUserProfile::noHandlerLeft()
{
    // Done before counting, so that anything loading the lists does to the registry is part of the
    // starting number and not of the difference.
    loadLists();
    WSHandlerRegistry &registry = m_env.account().container().read(webSocketServiceProvider).registry();
    const int before = registry.handlerCount(u"user_status"_s);
    UserProfilePage *page = open(m_bob);
    QCOMPARE(registry.handlerCount(u"user_status"_s), before + 1);
    // Deleted outright rather than closed: the handler has to go with the object, or a later
    // status event would call into a page that no longer exists.
    delete page;
    QCOMPARE(registry.handlerCount(u"user_status"_s), before);
}

void TestUserProfile::countsOpenTheMediaList()
{
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    drainEvents();
    // No conversation known: a notice, nothing pushed.
    QTest::mouseClick(page->findChild<ProfileCell *>(u"userProfileMedia"_s), Qt::LeftButton);
    QVERIFY(TestServer::waitUntil([&] { return !snackText(&m_env.window()).isEmpty(); }, kUserProfileWait));
    QCOMPARE(snackText(&m_env.window()), nimbrel::tr(u"ch_no_chat_history"_s));
    const QString chat = privateChatWithBob();
    // A second page, this time with the conversation handed in, to go from the notice to the real
    // list.
    UserProfilePage *second = open(m_bob, chat);
    m_env.account().clock().advance(900ms);
    drainEvents();
    QTest::mouseClick(second->findChild<ProfileCell *>(u"userProfileLinks"_s), Qt::LeftButton);
    drainEvents();
    auto *list = qobject_cast<MediaListPage *>(m_env.navigator().topPage());
    QVERIFY(list);
    // The list must receive the conversation and not the user, together with the type that belongs
    // to the clicked cell.
    QCOMPARE(list->chatId(), chat);
    QCOMPARE(list->type(), u"link"_s);
    QCOMPARE(list->variant(), ProfileVariant::User);
}

void TestUserProfile::fullScreenAvatarClosesOnATap()
{
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    drainEvents();
    QTest::mouseClick(page->findChild<QWidget *>(u"userProfileAvatar"_s), Qt::LeftButton);
    drainEvents();
    auto *full = m_env.window().findChild<QWidget *>(u"userProfileAvatarFullScreen"_s);
    QVERIFY(full);
    QTest::mouseClick(full, Qt::LeftButton, {}, QPoint(5, 5)); // anywhere, not only on the avatar
    // Tested at once: the route counts as closing from the click on, while its animation still
    // waits for the clock.
    QVERIFY(ModalRoute::of(full)->isClosing());
}

void TestUserProfile::avatarFliesOutAndBack_data()
{
    QTest::addColumn<Closing>("closing");
    QTest::newRow("tap") << Closing::Tap; // anywhere: the page fills the window, barrier included
    QTest::newRow("escape") << Closing::Escape;
}

void TestUserProfile::avatarFliesOutAndBack()
{
    QFETCH(Closing, closing);
    ManualClock &clock = m_env.account().clock();
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    drainEvents();
    // The page builds its header anew as its loads answer (the groups in common after 600 ms):
    // the avatar is looked up each time.
    const auto header = [&] { return headerAvatar(page); };
    // Both ends of the flight are measured now, while the header is at rest and nothing is moving.
    const QRect headerRect = globalRect(header());
    const QRect middle = middleOf(m_env.window());

    QWidget *full = openFullScreenAvatar(page);
    QVERIFY(full);
    auto *big = full->findChild<AvatarWidget *>();
    auto *flight = m_env.window().findChild<HeroFlight *>();
    QVERIFY(flight);
    QVERIFY(flight->isFlying());
    // The first frame covers the header's avatar exactly, so the change from one to the other
    // shows no jump.
    QCOMPARE(globalRect(flight), headerRect);
    // While the copy is in the air both real avatars are hidden; otherwise the same picture would
    // be seen twice.
    QVERIFY(!header()->isVisible());
    QVERIFY(!big->isVisible());

    clock.advance(100ms);
    QVERIFY(onTheWay(globalRect(flight), headerRect, middle));
    QVERIFY(flight->isVisible());
    // 350 ms in all, enough to land. The flight object is kept, hidden at its last frame, and the
    // same one carries the avatar back.
    clock.advance(250ms);
    QVERIFY(!flight->isFlying());
    QVERIFY(!flight->isVisible());
    QCOMPARE(globalRect(flight), middle); // its last frame
    QVERIFY(big->isVisible());
    QCOMPARE(globalRect(big), middle);
    QVERIFY(!header()->isVisible());            // stays away while the avatar is up
    QCOMPARE(globalRect(header()), headerRect); // its place kept

    ModalRoute *route = ModalRoute::of(full);
    QRect landed;
    bool headerShownAtLanding = false;
    // The landing is recorded at the moment the route closes, because the flight is deleted soon
    // after and its place could not be read any more. The header has to be visible at that same
    // moment, or there would be a gap without an avatar.
    connect(route, &ModalRoute::closed, route, [&] {
        landed = globalRect(flight);
        headerShownAtLanding = header()->isVisible();
    });
    switch (closing) {
    case Closing::Tap:
        QTest::mouseClick(full, Qt::LeftButton, {}, QPoint(5, 5));
        break;
    case Closing::Escape:
        QTest::keyClick(route, Qt::Key_Escape);
        break;
    }
    QVERIFY(route->isClosing());
    QVERIFY(flight->isFlying());
    QVERIFY(!big->isVisible());
    clock.advance(100ms);
    QVERIFY(onTheWay(globalRect(flight), headerRect, middle));
    QVERIFY(!header()->isVisible());
    clock.advance(250ms);
    QCOMPARE(landed, headerRect);
    QVERIFY(headerShownAtLanding);
    // The flight is deleted through the event queue, so the lookup on the next line would still
    // find it without this call.
    settle();
    QVERIFY(!m_env.window().findChild<HeroFlight *>());
    QVERIFY(header()->isVisible());
    QCOMPARE(globalRect(header()), headerRect);
}

void TestUserProfile::avatarFlightInterrupted_data()
{
    QTest::addColumn<Interruption>("interruption");
    QTest::newRow("closed mid-way") << Interruption::CloseMidWay;
    QTest::newRow("page deleted on the way out") << Interruption::DeletePageOnTheWayOut;
    QTest::newRow("page deleted on the way back") << Interruption::DeletePageOnTheWayBack;
    QTest::newRow("window resized on the way out") << Interruption::Resize;
    QTest::newRow("header built anew on the way out") << Interruption::Rebuild;
}

void TestUserProfile::avatarFlightInterrupted()
{
    QFETCH(Interruption, interruption);
    ManualClock &clock = m_env.account().clock();
    // QPointers turn null when their object is deleted, which happens to all four of these objects
    // in one case or another. The end of the test relies on it to see that route and flight are
    // gone.
    QPointer<UserProfilePage> page = open(m_bob);
    QVERIFY(waitLoaded(page));
    drainEvents();
    QWidget *full = openFullScreenAvatar(page);
    QVERIFY(full);
    QPointer<ModalRoute> route = ModalRoute::of(full);
    QPointer<AvatarWidget> big = full->findChild<AvatarWidget *>();
    QPointer<HeroFlight> flight = m_env.window().findChild<HeroFlight *>();
    QVERIFY(flight);
    clock.advance(100ms);
    // The place reached after 100 ms, needed as one end of the way back when the route is closed
    // early.
    const QRect midWay = globalRect(flight);
    QRect landed;
    QRect headerAtLanding;
    connect(route, &ModalRoute::closed, this, [&] {
        landed = globalRect(flight);
        // The route also closes in the cases where the page has been deleted, and then there is no
        // header to measure.
        headerAtLanding = page ? globalRect(headerAvatar(page)) : QRect();
    });

    switch (interruption) {
    case Interruption::CloseMidWay:
        route->close();
        // After one short step the avatar must lie between the header and midWay. A flight that
        // restarted from the middle of the window would be outside that range.
        clock.advance(16ms);
        // Back from where it was, not from the middle.
        QVERIFY(onTheWay(globalRect(flight), globalRect(headerAvatar(page)), midWay));
        break;
    case Interruption::DeletePageOnTheWayOut:
        // Takes away the place the flight started from. It has to stop without touching the
        // deleted avatar, while the route stays open.
        delete page;
        clock.advance(16ms);
        QVERIFY(!flight->isFlying());
        QVERIFY(big->isVisible()); // it fades in with the route instead
        break;
    case Interruption::DeletePageOnTheWayBack:
        // 100 ms have passed already, so this lands the avatar at 400 ms. The route is then closed
        // and the page deleted in the middle of the flight back.
        clock.advance(300ms);
        route->close();
        clock.advance(100ms);
        QVERIFY(flight->isFlying());
        delete page;
        clock.advance(16ms);
        QVERIFY(!flight->isFlying());
        break;
    case Interruption::Resize:
        // Moves the centre of the window during the flight. The landing is checked below against a
        // freshly computed middleOf(), so a target fixed at the start would fail.
        m_env.window().resize(640, 700);
        drainEvents();
        break;
    case Interruption::Rebuild: {
        QPointer<AvatarWidget> old = headerAvatar(page);
        // Becoming a contact makes the page build its header anew. The new avatar has to be hidden
        // like the one it replaces, or it would show under the flying copy.
        m_env.account().server().backend().contacts().befriend(m_env.account().uuid(), m_bob);
        QCoro::waitFor(m_env.account().container().read(contactListProvider).forceRefresh());
        drainEvents();
        QVERIFY(page->isContact());
        QVERIFY(headerAvatar(page) != old);
        QVERIFY(!headerAvatar(page)->isVisible());
        break;
    }
    }

    // Long enough for any movement still running, in either direction, to end.
    clock.advance(400ms);
    settle();
    // Entered when the interruption left the route open: page deleted on the way out, window
    // resized, header rebuilt. The route is then closed so that all cases meet in the same final
    // state.
    if (route && !route->isClosing()) {
        QVERIFY(big->isVisible());
        QCOMPARE(globalRect(big), middleOf(m_env.window()));
        QVERIFY(!page || !headerAvatar(page)->isVisible());
        route->close();
        clock.advance(400ms);
        settle();
    }
    QVERIFY(!route);
    QVERIFY(!flight);
    if (page) {
        AvatarWidget *header = headerAvatar(page);
        QVERIFY(header->isVisible());
        // Compared with the header's place at the moment of landing and not at the start, since a
        // resize or a rebuild may have moved it.
        QCOMPARE(landed, headerAtLanding);
        QCOMPARE(header->size(), QSize(100, 100));
    }
}

void TestUserProfile::avatarOutOfViewOnlyFades()
{
    // Opened without open(), whose height of 900 is too much here: at 360 the page can be scrolled
    // until the avatar is out of sight.
    UserProfilePage *page =
        m_env.show(new UserProfilePage(m_bob, u"Bob"_s, std::nullopt, std::nullopt, Presentation::Embedded),
                   QSize(420, 360));
    QVERIFY(waitLoaded(page));
    drainEvents();
    QScrollBar *scroll = page->findChild<QScrollArea *>()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    drainEvents();
    // Makes sure the scrolling did its work before the missing flight is tested.
    QVERIFY(!HeroFlight::placeShows(headerAvatar(page)));
    // The click is delivered to the widget itself, so it arrives although the avatar is scrolled
    // away.
    QWidget *full = openFullScreenAvatar(page);
    QVERIFY(full);
    QVERIFY(!m_env.window().findChild<HeroFlight *>());
    // With no flight there is no copy to make room for, so the header's avatar stays and the big
    // one is there from the start.
    QVERIFY(headerAvatar(page)->isVisible());
    QVERIFY(full->findChild<AvatarWidget *>()->isVisible());
}

// --- common groups and the picker --------------------------------------------------------------

void TestUserProfile::serverAnswersByIdOrUuid()
{
    server::Backend &backend = m_env.account().server().backend();
    const QString alice = m_env.account().uuid();
    Backend::NewChat walkers{
        .type = Backend::ChatType::Group, .name = u"Walkers"_s, .ownerId = alice, .memberIds = {m_bob}};
    const QString shared = backend.addChat(walkers);
    // A group with alice alone. It must not appear among the groups in common, which is why
    // exactly one is expected below.
    backend.addChat({.type = Backend::ChatType::Group, .name = u"Alone"_s, .ownerId = alice});
    // The pending request and the block are made on the server directly; the answers read below
    // have to reflect both.
    server::FriendRequestDesk::of(backend).ask(alice, m_bob, u"Hi"_s, nimbrel::clock().now());
    server::BlockList::of(backend).block(alice, m_bob);
    ApiClient &api = m_env.account().container().read(apiClientProvider);

    // The route accepts either id and must describe the same user, always giving the uuid back.
    for (const QString &named : {m_bob, m_bobId}) {
        const ApiResponse<Json> profile = QCoro::waitFor(api.get(u"/user/"_s + named));
        QVERIFY(profile.isSuccess());
        QCOMPARE(QString::fromStdString(profile.data->at("uuid").get<std::string>()), m_bob);
        QCOMPARE(profile.data->at("status").get<int>(), 0); // no session of Bob's is open
        QVERIFY(profile.data->at("request_pending").get<bool>());
        // The phone number must not be part of what one user is told about another.
        QVERIFY(!profile.data->contains("phone"));
    }
    QCOMPARE(QCoro::waitFor(api.get(u"/user/nobody"_s)).code, 404);

    const ApiResponse<Json> groups = QCoro::waitFor(api.get(u"/user/"_s + m_bobId + u"/common-groups"_s));
    QVERIFY(groups.isSuccess());
    QCOMPARE(groups.data->at("groups").size(), std::size_t(1));
    const Json &group = groups.data->at("groups").at(0);
    QCOMPARE(QString::fromStdString(group.at("id").get<std::string>()), shared); // what "/chat/<id>" takes
    // Only bob was named as a member; the owner is counted as well, which makes two.
    QCOMPARE(group.at("member_count").get<int>(), 2);

    const ApiResponse<Json> blocked = QCoro::waitFor(api.get(u"/user/blocked"_s));
    QVERIFY(blocked.isSuccess());
    // Ties the server's format to the client's rule: the entry it really sends has to match by
    // uuid alone.
    QVERIFY(blockEntryMatches(blocked.data->at("list").at(0), m_bob, std::nullopt));
}

void TestUserProfile::commonGroupsRows()
{
    // Three records with different gaps: one complete, one without "id" and count, one with
    // nothing but "id".
    const std::optional<Json> groups = parseJson(
        R"([{"id":"g1","name":"Hikers","avatar":"/uploads/a.png","member_count":4},{"uuid":"g-2","name":"No id"},{"id":"g3"}])");
    QVERIFY(groups);
    QList<Json> list(groups->begin(), groups->end());
    auto *page = m_env.show(new CommonGroupsPage(list, u"Bob"_s), QSize(420, 600));
    QCOMPARE(page->groupCount(), 3);
    QCOMPARE(page->titleAt(0), u"Hikers"_s);
    QCOMPARE(page->subtitleAt(0), nimbrel::tr(u"ch_members_n"_s, {{u"count", 4}}));
    QCOMPARE(page->avatarAt(0), ApiConfig::apiOrigin() + u"/uploads/a.png"_s);
    // A missing count is shown as zero members instead of leaving the line out.
    QCOMPARE(page->subtitleAt(1), nimbrel::tr(u"ch_members_n"_s, {{u"count", 0}}));
    // Without a name the row falls back to the general word for a group.
    QCOMPARE(page->titleAt(2), nimbrel::tr(u"ch_type_group"_s));
    // A record without "id" opens nothing.
    page->openRow(1);
    drainEvents();
    QCOMPARE(m_env.router().location(), u"/home"_s);
}

void TestUserProfile::commonGroupsOpenTheEncodedLocation()
{
    const std::optional<Json> group = parseJson(R"({"id":"g 1/x","name":"Tea & Trails club"})");
    QVERIFY(group);
    // The slash in the id becomes %2F so that it stays a single path segment, and the ampersand in
    // the name becomes %26 so that it does not begin a new parameter.
    QCOMPARE(commonGroupLocation(*group),
             std::optional<QString>(u"/chat/g%201%2Fx?name=Tea%20%26%20Trails%20club&type=group"_s));
    QVERIFY(!commonGroupLocation(Json::object({{"uuid", "x"}})));
    auto *page = m_env.show(new CommonGroupsPage({*group}, u"Bob"_s), QSize(420, 600));
    page->openRow(0);
    drainEvents();
    const QUrl location(m_env.router().location());
    // Compared in encoded form, because decoding would turn %2F into a slash and hide a lost
    // encoding.
    QCOMPARE(location.path(QUrl::FullyEncoded), u"/chat/g%201%2Fx"_s);
    // QUrlQuery leaves a plus sign as it is, so spaces written in that form are converted before
    // the comparison.
    QCOMPARE(QUrlQuery(location).queryItemValue(u"name"_s, QUrl::FullyDecoded).replace(u'+', u' '),
             u"Tea & Trails club"_s);
    QCOMPARE(QUrlQuery(location).queryItemValue(u"type"_s), u"group"_s);
}

void TestUserProfile::pickerFollowsChangesAndStaysOpen()
{
    auto *host = m_env.show(new QWidget, QSize(420, 700));
    QStringList picked;
    // The callback writes into picked by reference, so the list has to outlive the sheet's use of
    // it.
    auto *sheet = new FriendSelectorSheet(
        [&](const QString &id, const QString &name) { picked << id + u":"_s + name; });
    pushModalBottomSheet(host, sheet, FriendSelectorSheet::sheetOptions());
    drainEvents();
    QVERIFY(sheet->showsEmpty());
    QCOMPARE(sheet->findChild<QLabel *>(u"friendSelectorEmptyText"_s)->text(),
             nimbrel::tr(u"ch_no_friends_to_send"_s));

    m_env.account().server().backend().contacts().befriend(m_env.account().uuid(), m_bob);
    // The sheet is already open here, so it has to follow the contact list by itself.
    QCoro::waitFor(m_env.account().container().read(contactListProvider).forceRefresh());
    drainEvents();
    QVERIFY(!sheet->showsEmpty());
    QCOMPARE(sheet->model()->rowCount(), 1);
    sheet->pick(0);
    QCOMPARE(picked, QStringList{m_bob + u":Bob Martin"_s});
    drainEvents();
    // Picking reports the friend but does not close the sheet, so more can be picked; the close
    // button ends it.
    QVERIFY(ModalRoute::of(sheet));
    QVERIFY(!ModalRoute::of(sheet)->isClosing());
    sheet->findChild<QToolButton *>(u"friendSelectorClose"_s)->click();
    QVERIFY(ModalRoute::of(sheet)->isClosing());
}

// --- screenshots -------------------------------------------------------------------------------

void TestUserProfile::screenshots()
{
    TestServer &server = m_env.account().server();
    server::Backend &backend = server.backend();
    server.signIn(u"carol"_s);
    server.signIn(u"nimbrel"_s);
    const QString carol = server.userId(u"carol"_s);
    const QString official = server.userId(u"nimbrel"_s);
    backend.findUser(official)->nickname = u"Nimbrel Team"_s;
    backend.findUser(official)->bio = u"News and help from the Nimbrel team."_s;
    backend.settings()["official_users"] = Json::array({official.toStdString()});
    backend.findUser(m_bob)->emojiAvatar = u"🚲"_s;
    backend.findUser(m_bob)->nicknameColor = u"bg:2"_s;
    backend.contacts().befriend(m_env.account().uuid(), m_bob);
    backend.contacts().befriend(m_env.account().uuid(), carol);
    const QString chat = privateChatWithBob();
    backend.addMessage(chat, m_bob, 1, {{"text", "https://example.org"}}, nimbrel::clock().now());
    // The demo data is seeded by these four names. Carol's uuid goes in under "dave" and the
    // official account's under "frank", so both take on what is seeded for those names.
    QHash<QString, QString> ids{
        {u"alice"_s, m_env.account().uuid()}, {u"bob"_s, m_bob}, {u"dave"_s, carol}, {u"frank"_s, official}};
    server::user_profile_routes::seedDemo(backend, ids);
    // Comes after all changes on the server, so the lists hold the finished data for every
    // picture.
    loadLists();

    const auto shoot = [&](const QString &name, UserProfilePage *page) {
        // A null page skips the waiting and is passed for views that have no profile loading
        // behind them.
        if (page) {
            QVERIFY(waitLoaded(page));
            m_env.account().clock().advance(900ms);
            // A page without a conversation, such as one's own, never gets counts, so waiting for
            // them alone would run into the time limit.
            QVERIFY(TestServer::waitUntil([&] { return page->mediaCounts() || !page->privateChatId(); },
                                          kUserProfileWait));
        }
        // Real time, not the manual clock, for whatever still has to arrive or be drawn.
        QTest::qWait(300);
        drainEvents();
        QVERIFY(saveScreenshot(m_env.window(), name));
    };
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
        shoot(u"user_profile_other"_s + suffix, open(m_bob, chat));
        shoot(u"user_profile_self"_s + suffix, open(m_env.account().uuid()));
        shoot(u"user_profile_official"_s + suffix, open(official));
        // Holds one profile answer so that the loading state can be pictured. It is released right
        // after the shot, and the pages opened next load normally.
        m_env.account().server()->override("GET", u"/user/:id"_s, ServerReply::hang(), 1);
        open(carol);
        QTest::qWait(200);
        QVERIFY(saveScreenshot(m_env.window(), u"user_profile_loading"_s + suffix));
        m_env.account().server()->releaseHanging();

        UserProfilePage *page = open(m_bob, chat);
        QVERIFY(waitLoaded(page));
        m_env.account().clock().advance(600ms);
        QVERIFY(TestServer::waitUntil([&] { return !page->commonGroups().isEmpty(); }, kUserProfileWait));
        // The groups come from the profile page's own request, which is due at 600 ms, so they are
        // read once it has answered.
        auto *groups = m_env.show(new CommonGroupsPage(page->commonGroups(), u"Bob"_s), QSize(420, 600));
        Q_UNUSED(groups);
        shoot(u"user_profile_common_groups"_s + suffix, nullptr);

        auto *host = m_env.show(new QWidget, QSize(420, 700));
        pushModalBottomSheet(host, new FriendSelectorSheet([](const QString &, const QString &) {}),
                             FriendSelectorSheet::sheetOptions());
        // Carries the sheet past its opening animation, which would otherwise stay at its first
        // frame.
        m_env.account().clock().advance(1s);
        shoot(u"user_profile_friend_picker"_s + suffix, nullptr);

        UserProfilePage *flying = open(m_bob, chat);
        QVERIFY(waitLoaded(flying));
        drainEvents();
        QVERIFY(openFullScreenAvatar(flying));
        // 60 ms catches the avatar in flight, and the further 300 ms bring it to rest for the last
        // picture.
        m_env.account().clock().advance(60ms);
        QVERIFY(saveScreenshot(m_env.window(), u"user_profile_avatar_flight"_s + suffix));
        m_env.account().clock().advance(300ms);
        QVERIFY(saveScreenshot(m_env.window(), u"user_profile_avatar_full_screen"_s + suffix));
    }
}

NIMBREL_TEST_MAIN(TestUserProfile)
#include "tst_user_profile.moc"
