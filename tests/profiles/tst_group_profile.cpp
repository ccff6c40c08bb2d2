/*
 * Covers a group's profile in two layers: table-driven checks of the pure rule functions, then
 * tests that show a real page against a test server. For the page tests a group is seeded in the
 * server's backend first, with its flags, and only then is the page opened and its first load
 * awaited. The test then calls the page's methods or clicks its widgets. Results are read back
 * from the snack bar, the router location, the requests the server recorded and the backend's own
 * state. One environment member is shared by all of these and is started and reset around each
 * test run.
 */
#include "contacts/contacts_screen_env.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/server/server_request.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/models/chat_member.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/snack_bar_host.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/chat/providers/paged_members_provider.h>
#include <features/profiles/pages/group_profile_page.h>
#include <features/profiles/utils/group_member_rules.h>
#include <features/profiles/widgets/add_member_sheet.h>
#include <features/profiles/widgets/member_cell.h>
#include <features/profiles/widgets/profile_kit.h>
#include <shared/navigation/desktop_state.h>
#include <shared/widgets/profile_top_bar.h>
#include <support/server/backend.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::Backend;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;

// QTest keeps column values by meta type, so both types are declared for the tables that use them
// as columns. The macro specialises a Qt template and has to stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(MemberFooter)
Q_DECLARE_METATYPE(QList<MemberAction>)

namespace {

// Upper limit for one wait on a condition, not a fixed delay the tests rely on.
constexpr auto kGroupProfileWait = 5s;
// Snack bar backgrounds expected after an accepted and a refused action. They are compared as
// exact colours, so a changed shade in the page fails those tests.
const QColor kGreen(0x4c, 0xaf, 0x50);
const QColor kRed(0xe5, 0x39, 0x35);

// Builds a member for the rule tests, where only the role and the mute flag matter. Roles follow
// the tables below: 0 is not a member, 1 a member, 2 an admin, 3 the owner. The id is the same on
// each call, so a list of these is good for counting but not for telling rows apart.
wire::ChatMember member(qint64 role, bool muted = false)
{
    wire::ChatMember m;
    m.userId = u"u-1"_s;
    m.nickname = u"Mia"_s;
    m.role = role;
    m.isMuted = muted;
    return m;
}

// Returns whether the condition came true within the limit. A timeout does not fail the test by
// itself, so a caller that depends on the outcome wraps the call in QVERIFY.
bool groupProfileWaitFor(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, kGroupProfileWait);
}

} // namespace

// A group's profile: what each role is offered, the member rows and their paging, the member actions
// with the requests they send, the add-member sheet and the join requests' review.
class TestGroupProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void roleOffer_data();
    void roleOffer();
    void memberTap_data();
    void memberTap();
    void memberActions_data();
    void memberActions();
    void footer_data();
    void footer();
    void memberTotal_data();
    void memberTotal();
    void loadMore_data();
    void loadMore();
    void muteDuration_data();
    void muteDuration();
    void profileLocation_data();
    void profileLocation();

    void headerCollapsesAbove110();
    void nextPageFromIndex35Of50();
    void ownerSeesEverythingAndOutsiderTheJoinSection();
    void muteWithoutARowIsOnlyTheHaptic();
    void joinNeedingApproval();
    void dissolveAcceptedGoesHome();
    void dissolveRefusedStaysInRed();
    void memberSheetOnTheRealPage();
    void memberActionKeepsTheListInPlace();
    void requestBodies_data();
    void requestBodies();
    void dismissedRemoveSendsNothing();
    void refusalsAreRed();
    void nonAdminTapWithoutPermission();
    void addSheet();

    void screenshots();

private:
    // A group of `owner` with the named members and `extra` generated ones; alice's role as given.
    QString makeGroup(const QString &owner, Backend::Role aliceRole, int extra, bool joinApproval = false,
                      bool isPublic = false);
    GroupProfilePage *open(const QString &groupId, QSize size = QSize(480, 760));
    bool waitForMembers(GroupProfilePage *page, int count);
    QString uuidOf(const QString &name);
    std::optional<SnackBarOptions> snack();
    QList<ServerRequest> requests(QByteArrayView method, const QString &path);
    ProfileActionSheet *sheetNamed(const QString &name);

    // Holds the window, the router, the account and its server for the running test; the helpers
    // above all go through it.
    ContactsScreenEnv m_env;
};

// QTest runs this before each test function and again for each data row, so a row never sees
// groups or requests of the row before. The language is fixed to English because many expected
// texts are literals, such as "3 members added".
void TestGroupProfile::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    QVERIFY(m_env.start(u"alice"_s));
}

void TestGroupProfile::cleanup()
{
    m_env.reset();
}

// Signs the name in on first use, which gives it an id on the server, and returns that same id on
// later calls. Tests can therefore use a new name without any setup, and can call this again later
// to look an id up.
QString TestGroupProfile::uuidOf(const QString &name)
{
    TestServer &server = m_env.account().server();
    if (server.userId(name).isEmpty()) {
        server.signIn(name);
    }
    return server.userId(name);
}

// Seeds the group straight in the backend, without requests from the page. The owner, alice, bob
// and carol are the named people; with alice inside, the group has 3 + `extra` members, so 120
// extra gives 123. With Role::None alice stays out and the count is 2 + `extra`.
QString TestGroupProfile::makeGroup(const QString &owner, Backend::Role aliceRole, int extra,
                                    bool joinApproval, bool isPublic)
{
    Backend &backend = m_env.account().server().backend();
    Backend::NewChat chat;
    chat.type = Backend::ChatType::Group;
    chat.name = u"Runners"_s;
    chat.ownerId = uuidOf(owner);
    chat.isPublic = isPublic;
    // An owner enters the group through ownerId, so alice is listed here only when she joins a
    // group of somebody else.
    if (aliceRole != Backend::Role::None && owner != u"alice"_s) {
        chat.memberIds << uuidOf(u"alice"_s);
    }
    chat.memberIds << uuidOf(u"bob"_s) << uuidOf(u"carol"_s);
    // Bob and carol are listed whoever owns the group, so the owner is taken out again. With bob
    // as owner, alice, carol and the runners remain.
    chat.memberIds.removeAll(chat.ownerId);
    // The number is padded to three digits, giving runner000, runner001 and so on, so each
    // generated member has a distinct name and account.
    for (int i = 0; i < extra; ++i) {
        chat.memberIds << uuidOf(u"runner%1"_s.arg(i, 3, 10, QLatin1Char('0')));
    }
    // The chat has to exist before the steps below: they change the stored chat and its member
    // entries through pointers that are looked up by id.
    const QString id = backend.addChat(chat);
    Backend::Chat *made = backend.findChat(id);
    made->joinApproval = joinApproval;
    // An outsider has no entry, so the lookup gives null and the step is skipped. A creator is
    // left alone because that role already comes from ownerId.
    if (Backend::Member *alice = made->member(uuidOf(u"alice"_s));
        alice && aliceRole != Backend::Role::Creator) {
        alice->role = aliceRole;
    }
    // Bob becomes an admin in any group he does not own. Tests rely on this: he is the one to
    // demote, while carol stays a plain member who can be promoted or muted.
    if (Backend::Member *bob = made->member(uuidOf(u"bob"_s)); bob && owner != u"bob"_s) {
        bob->role = Backend::Role::Admin;
    }
    return id;
}

// Shows the page and waits until both the details and the first page of members have finished
// loading, so callers can read members() at once. Anything the page should learn from the backend
// on opening must be set before this call. The title passed here matches the name makeGroup gives.
GroupProfilePage *TestGroupProfile::open(const QString &groupId, QSize size)
{
    auto *page =
        m_env.show(new GroupProfilePage(groupId, u"Runners"_s, std::nullopt, Presentation::Standalone), size);
    groupProfileWaitFor([&] { return !page->detailsLoading() && !page->members().loading; });
    // Lets queued layout and update events run, so widgets that depend on the loaded data are in
    // place when the page is returned.
    drainEvents();
    return page;
}

// Asks for at least `count` members, so it also succeeds when further pages have already arrived.
bool TestGroupProfile::waitForMembers(GroupProfilePage *page, int count)
{
    return groupProfileWaitFor([&] { return page->members().members.size() >= count; });
}

// Empty both when the window has no snack bar host and when the host shows nothing, so callers
// check for a value before reading the message.
std::optional<SnackBarOptions> TestGroupProfile::snack()
{
    SnackBarHost *host = SnackBarHost::of(&m_env.window());
    return host ? host->currentOptions() : std::nullopt;
}

QList<ServerRequest> TestGroupProfile::requests(QByteArrayView method, const QString &path)
{
    return m_env.account().server()->requestsTo(method, path);
}

// A sheet that is sliding out can still be in the widget tree. Those with a closing route are
// skipped, so a test gets the sheet that is really open, or null when there is none.
ProfileActionSheet *TestGroupProfile::sheetNamed(const QString &name)
{
    for (ProfileActionSheet *sheet : m_env.window().findChildren<ProfileActionSheet *>(name)) {
        if (ModalRoute *route = ModalRoute::of(sheet); route && !route->isClosing()) {
            return sheet;
        }
    }
    return nullptr;
}

// --- rules ---------------------------------------------------------------------------------------

void TestGroupProfile::roleOffer_data()
{
    // The expected offer is one string of eight digits in the order given below. For an admin with
    // approval on, 11101101 reads: more, edit and leave yes, delete no, add and requests yes, join
    // section no, member sheet yes.
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<qint64>("role");
    QTest::addColumn<bool>("approval");
    // more, edit, leave, delete, add, requests, join section, member sheet
    QTest::addColumn<QString>("offer");
    // The role is the owner's and approval is on, yet nothing is offered: until the details are
    // loaded the role does not count.
    QTest::newRow("details absent") << false << qint64(3) << true << u"00000000"_s;
    QTest::newRow("0: not a member") << true << qint64(0) << true << u"00000010"_s;
    QTest::newRow("1: member") << true << qint64(1) << true << u"10100000"_s;
    // Approval changes just the sixth digit, the join requests cell, for admin and owner alike.
    // Between those two roles the leave and delete digits swap, since an owner deletes the group
    // and does not leave it.
    QTest::newRow("2: admin, approval off") << true << qint64(2) << false << u"11101001"_s;
    QTest::newRow("2: admin, approval on") << true << qint64(2) << true << u"11101101"_s;
    QTest::newRow("3: owner, approval on") << true << qint64(3) << true << u"11011101"_s;
    QTest::newRow("3: owner, approval off") << true << qint64(3) << false << u"11011001"_s;
}

void TestGroupProfile::roleOffer()
{
    QFETCH(bool, loaded);
    QFETCH(qint64, role);
    QFETCH(bool, approval);
    QFETCH(QString, offer);
    const GroupOffer o = groupOffer({.loaded = loaded, .myRole = role, .joinApproval = approval});
    // A bool prints as 0 or 1, and the fields must be joined in the order of the column comment.
    // Comparing one string shows the whole offer at once when a row fails.
    const QString got = QString::number(o.moreButton) + QString::number(o.editEntry) +
                        QString::number(o.leaveEntry) + QString::number(o.deleteEntry) +
                        QString::number(o.addMembersCell) + QString::number(o.joinRequestsCell) +
                        QString::number(o.joinSection) + QString::number(o.memberSheet);
    QCOMPARE(got, offer);
}

// Admins and the owner get the action sheet whatever the profile permission says; the permission
// matters for roles below that. While the details are absent a tap opens the profile, even though
// the permission flag is still false.
void TestGroupProfile::memberTap_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<qint64>("role");
    QTest::addColumn<bool>("canView");
    QTest::addColumn<int>("tap");
    QTest::newRow("details absent") << false << qint64(0) << false << int(MemberTap::OpenProfile);
    QTest::newRow("member, profiles allowed") << true << qint64(1) << true << int(MemberTap::OpenProfile);
    QTest::newRow("member, profiles hidden") << true << qint64(1) << false << int(MemberTap::NotAllowed);
    QTest::newRow("outsider, profiles hidden") << true << qint64(0) << false << int(MemberTap::NotAllowed);
    QTest::newRow("admin") << true << qint64(2) << false << int(MemberTap::ActionSheet);
    QTest::newRow("owner") << true << qint64(3) << true << int(MemberTap::ActionSheet);
}

void TestGroupProfile::memberTap()
{
    QFETCH(bool, loaded);
    QFETCH(qint64, role);
    QFETCH(bool, canView);
    QFETCH(int, tap);
    // The qualifier is needed: inside the class the plain name finds the test method of the same
    // name, which hides the rule function. The actions test below needs it for the same reason.
    QCOMPARE(int(nimbrel::memberTap({.loaded = loaded, .myRole = role, .canViewMemberProfile = canView})),
             tap);
}

// Viewing the profile is offered on each row. Muting and removing need a role above the target's,
// and changing roles is for the owner alone. The mute flag swaps Mute for Unmute in the same
// place. The lists are compared in order, which is also the order of the entries in the sheet.
void TestGroupProfile::memberActions_data()
{
    using A = MemberAction;
    QTest::addColumn<qint64>("myRole");
    QTest::addColumn<qint64>("role");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QList<MemberAction>>("actions");
    QTest::newRow("owner on admin") << qint64(3) << qint64(2) << false
                                    << QList<A>{A::ViewProfile, A::RemoveAdmin, A::Mute, A::Remove};
    QTest::newRow("owner on muted admin")
        << qint64(3) << qint64(2) << true << QList<A>{A::ViewProfile, A::RemoveAdmin, A::Unmute, A::Remove};
    QTest::newRow("owner on member") << qint64(3) << qint64(1) << false
                                     << QList<A>{A::ViewProfile, A::SetAdmin, A::Mute, A::Remove};
    // The rule is given my role and the target, but not my user id. An own row therefore shows up
    // as equal roles, and that case leaves just the profile entry.
    QTest::newRow("owner on own row") << qint64(3) << qint64(3) << false << QList<A>{A::ViewProfile};
    QTest::newRow("admin on owner") << qint64(2) << qint64(3) << false << QList<A>{A::ViewProfile};
    QTest::newRow("admin on admin (or own row)")
        << qint64(2) << qint64(2) << false << QList<A>{A::ViewProfile};
    QTest::newRow("admin on member") << qint64(2) << qint64(1) << false
                                     << QList<A>{A::ViewProfile, A::Mute, A::Remove};
    QTest::newRow("admin on muted member")
        << qint64(2) << qint64(1) << true << QList<A>{A::ViewProfile, A::Unmute, A::Remove};
}

void TestGroupProfile::memberActions()
{
    QFETCH(qint64, myRole);
    QFETCH(qint64, role);
    QFETCH(bool, muted);
    QFETCH(QList<MemberAction>, actions);
    QCOMPARE(nimbrel::memberActions(myRole, member(role, muted)), actions);
}

// The rows fix which state wins. A failure is looked at first, then a further page or a first load
// shows progress, and what is left gets plain space.
void TestGroupProfile::footer_data()
{
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<qint64>("role");
    QTest::addColumn<MemberFooter>("footer");
    QTest::newRow("failed, outsider")
        << true << false << 0 << false << true << qint64(0) << MemberFooter::NoPermission;
    // Role 0 means an outsider only once the details are loaded. Before that it is merely the
    // starting value, so the failure offers a retry and not the missing-permission text.
    QTest::newRow("failed, details absent")
        << true << false << 0 << false << false << qint64(0) << MemberFooter::Retry;
    QTest::newRow("failed, member") << true << false << 0 << false << true << qint64(1)
                                    << MemberFooter::Retry;
    QTest::newRow("first load") << false << true << 0 << false << true << qint64(1) << MemberFooter::Progress;
    QTest::newRow("more pages") << false << false << 50 << true << true << qint64(1)
                                << MemberFooter::Progress;
    // A reload with rows already on screen shows no progress row; loading counts as a first load
    // only while nothing is held.
    QTest::newRow("reload over rows")
        << false << true << 5 << false << true << qint64(1) << MemberFooter::Space;
    QTest::newRow("all held") << false << false << 5 << false << true << qint64(1) << MemberFooter::Space;
}

void TestGroupProfile::footer()
{
    QFETCH(bool, failed);
    QFETCH(bool, loading);
    QFETCH(int, held);
    QFETCH(bool, hasMore);
    QFETCH(bool, loaded);
    QFETCH(qint64, role);
    QFETCH(MemberFooter, footer);
    PagedMembersState state;
    state.failed = failed;
    state.loading = loading;
    state.hasMore = hasMore;
    // The appended members are identical, which is enough here because the rows of this table
    // differ just in how many are held.
    for (int i = 0; i < held; ++i) {
        state.members.append(member(1));
    }
    QCOMPARE(memberFooter(state, {.loaded = loaded, .myRole = role}), footer);
}

// A total of 0 during loading means "not known yet" and is hidden, while 0 after loading is a real
// answer and is shown. A total from an earlier load stays visible while a new one runs.
void TestGroupProfile::memberTotal_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("shown");
    QTest::newRow("loading at 0") << true << qint64(0) << false;
    QTest::newRow("loading with a total") << true << qint64(12) << true;
    QTest::newRow("loaded empty") << false << qint64(0) << true;
}

void TestGroupProfile::memberTotal()
{
    QFETCH(bool, loading);
    QFETCH(qint64, total);
    QFETCH(bool, shown);
    PagedMembersState state;
    state.loading = loading;
    state.total = total;
    QCOMPARE(showsMemberTotal(state), shown);
}

// With 50 members held, index 35 is the first that asks for more, 15 before the count; index 34
// does not. Without further pages even the last row asks for nothing.
void TestGroupProfile::loadMore_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<bool>("asks");
    QTest::newRow("35 of 50") << 35 << true << true;
    QTest::newRow("34 of 50") << 34 << true << false;
    QTest::newRow("49 of 50, no more pages") << 49 << false << false;
}

void TestGroupProfile::loadMore()
{
    QFETCH(int, index);
    QFETCH(bool, hasMore);
    QFETCH(bool, asks);
    QCOMPARE(shouldLoadMoreMembers(index, 50, hasMore), asks);
}

// Each text uses one whole unit and drops the remainder: 1439 minutes are 23 hours and 59 minutes
// and read "23h", one minute more reads "1d", and 10080 / 1440 gives "7d". Zero stands for a mute
// without an end.
void TestGroupProfile::muteDuration_data()
{
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QString>("text");
    QTest::newRow("forever") << qint64(0) << u"permanently"_s;
    QTest::newRow("1 min") << qint64(1) << u"1 min"_s;
    QTest::newRow("59 min") << qint64(59) << u"59 min"_s;
    QTest::newRow("an hour") << qint64(60) << u"1h"_s;
    QTest::newRow("1439 min") << qint64(1439) << u"23h"_s;
    QTest::newRow("a day") << qint64(1440) << u"1d"_s;
    QTest::newRow("a week") << qint64(10080) << u"7d"_s;
}

void TestGroupProfile::muteDuration()
{
    QFETCH(qint64, minutes);
    QFETCH(QString, text);
    QCOMPARE(muteDurationText(minutes), text);
}

// The id is one path segment, so a slash or question mark in it must be encoded or it would start
// a new segment or the query: "../x?y" becomes "..%2Fx%3Fy". In the query a space becomes a plus,
// and & and = inside a name are encoded so they cannot split it.
void TestGroupProfile::profileLocation_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("location");
    QTest::newRow("plain") << u"u-7"_s << u"Mia Lake"_s << QString() << u"/user/u-7?name=Mia+Lake"_s;
    QTest::newRow("with avatar") << u"u-7"_s << u"Mia"_s << u"http://h/a b.png"_s
                                 << u"/user/u-7?name=Mia&avatar=http%3A%2F%2Fh%2Fa+b.png"_s;
    QTest::newRow("id and name that would break the location")
        << u"../x?y"_s << u"A&B=C"_s << QString() << u"/user/..%2Fx%3Fy?name=A%26B%3DC"_s;
}

void TestGroupProfile::profileLocation()
{
    QFETCH(QString, userId);
    QFETCH(QString, name);
    QFETCH(QString, avatar);
    QFETCH(QString, location);
    wire::ChatMember m;
    m.userId = userId;
    m.nickname = name;
    // The field stays unset for rows without an avatar, and the expected location then has no
    // avatar parameter at all, not an empty one.
    if (!avatar.isEmpty()) {
        m.avatar = avatar;
    }
    QCOMPARE(memberProfileLocation(m), location);
}

// --- the page ------------------------------------------------------------------------------------

void TestGroupProfile::headerCollapsesAbove110()
{
    // 60 extra members make 63, so the first page of 50 is full and the list is long enough to
    // scroll past the collapse offset.
    GroupProfilePage *page = open(makeGroup(u"bob"_s, Backend::Role::Member, 60));
    QVERIFY(waitForMembers(page, 50));
    QScrollBar *bar = page->list()->verticalScrollBar();
    QVERIFY(bar->maximum() > 200);
    // Tests both sides of the boundary: exactly at the offset the header is still expanded, one
    // pixel further it is collapsed, and going back to the top expands it again.
    bar->setValue(kHeaderCollapseOffset);
    QVERIFY(!page->headerCollapsed());
    bar->setValue(kHeaderCollapseOffset + 1);
    QVERIFY(page->headerCollapsed());
    bar->setValue(0);
    QVERIFY(!page->headerCollapsed());
}

void TestGroupProfile::nextPageFromIndex35Of50()
{
    // 123 members come as pages of 50, 50 and 23, so the test can watch a middle page and a last
    // one being asked for.
    const QString group = makeGroup(u"bob"_s, Backend::Role::Member, 120);
    // The low window keeps the number of rows built on opening small. If the view itself built row
    // 35, page 2 would be requested before the test gets to it.
    GroupProfilePage *page = open(group, QSize(480, 300));
    QVERIFY(waitForMembers(page, 50));
    const QString path = u"/chat/%1/members"_s.arg(group);
    // Goes through the recorded requests anew on each call and counts those for page 2; each
    // comparison adds 0 or 1.
    const auto pageTwo = [&] {
        int n = 0;
        for (const ServerRequest &r : requests("GET", path)) {
            n += r.queryValue(u"page"_s) == u"2"_s;
        }
        return n;
    };
    page->memberRowBuilt(34);
    // A request may be sent later than the call that caused it, so events are drained and the
    // account settled before a count of 0 means anything.
    drainEvents();
    m_env.account().settle();
    QCOMPARE(pageTwo(), 0);
    page->memberRowBuilt(35);
    page->memberRowBuilt(36); // one request for the build
    QCOMPARE(pageTwo(), 0);   // asked for after the build, not inside it
    QVERIFY(groupProfileWaitFor([&] { return page->members().members.size() == 100; }));
    // Rows 35 and 36 both lie past the threshold, but were reported in the same turn and led to a
    // single request.
    QCOMPARE(pageTwo(), 1);
    // Scrolling to the end of what is held asks for the last page.
    page->list()->scrollToEnd();
    QVERIFY(groupProfileWaitFor([&] { return page->members().members.size() == 123; }));
    QVERIFY(!page->members().hasMore);
    QCOMPARE(page->footer(), MemberFooter::Space);
}

void TestGroupProfile::ownerSeesEverythingAndOutsiderTheJoinSection()
{
    // Alice, bob, carol and three runners make the 6 members expected in the subtitle and the
    // total. Approval is on, so the join requests cell has to be there too.
    GroupProfilePage *owner = open(makeGroup(u"alice"_s, Backend::Role::Creator, 3, true));
    QVERIFY(owner->top());
    QVERIFY(owner->findChild<QWidget *>(u"groupMoreButton"_s)->isVisible());
    QVERIFY(owner->findChild<ProfileCell *>(u"groupAddMembers"_s));
    QVERIFY(owner->findChild<ProfileCell *>(u"groupJoinRequests"_s));
    QVERIFY(!owner->findChild<QWidget *>(u"groupJoinSection"_s));
    QCOMPARE(owner->findChild<QLabel *>(u"groupSubtitle"_s)->text(), u"6 members"_s);
    QCOMPARE(owner->findChild<QLabel *>(u"groupMembersTotal"_s)->text(), u"6"_s);
    owner->showMoreMenu();
    ProfileActionSheet *menu = sheetNamed(u"groupMoreSheet"_s);
    QVERIFY(menu);
    QCOMPARE(menu->entries().size(), 2);
    QCOMPARE(menu->options().items.at(0).title, nimbrel::tr(u"gc_edit_group"_s));
    QCOMPARE(menu->options().items.at(1).title, nimbrel::tr(u"delete_group"_s));
    // Editing opens in the desktop side panel, so the outcome is read from the panel's provider
    // and not from the router.
    menu->entries().at(0)->click();
    const DesktopProfileInfo panel = providerContainer().read(desktopProfileProvider).state();
    QCOMPARE(panel.type, DesktopPanelType::groupEdit);
    // The outsider's half runs in a fresh environment. Pointers and ids taken above belong to the
    // old one and must not be used from here on; cleanup() later resets the new one.
    m_env.reset();

    QVERIFY(m_env.start(u"alice"_s));
    GroupProfilePage *outsider = open(makeGroup(u"bob"_s, Backend::Role::None, 3, false, true));
    // The more button is present but hidden for an outsider, while the add cell is not created at
    // all, hence one check on visibility and one on absence.
    QVERIFY(!outsider->findChild<QWidget *>(u"groupMoreButton"_s)->isVisible());
    QVERIFY(!outsider->findChild<ProfileCell *>(u"groupAddMembers"_s));
    QVERIFY(outsider->findChild<QWidget *>(u"groupJoinSection"_s));
}

void TestGroupProfile::muteWithoutARowIsOnlyTheHaptic()
{
    // Has to exist before the click, so that the haptic ends up in its list.
    RecordingAlertFeedback feedback;
    GroupProfilePage *page = open(makeGroup(u"bob"_s, Backend::Role::Member, 0));
    // Drops the requests made while the page loaded, leaving only what the click causes for the
    // loop below.
    m_env.account().server()->clearRequests();
    QTest::mouseClick(page->findChild<ProfileActionButton *>(u"groupMuteButton"_s), Qt::LeftButton);
    drainEvents();
    m_env.account().settle();
    QCOMPARE(feedback.haptics, QList<HapticKind>{HapticKind::Medium});
    for (const ServerRequest &r : m_env.account().server()->requests()) {
        QVERIFY2(!r.path.endsWith(u"/mute-chat"_s), qPrintable(r.path));
    }
}

void TestGroupProfile::joinNeedingApproval()
{
    const QString group = makeGroup(u"bob"_s, Backend::Role::None, 2, true, true);
    GroupProfilePage *page = open(group);
    QVERIFY(page->findChild<QWidget *>(u"groupJoinSection"_s));
    // Called directly and run to its end. With approval on, joining files one request with the
    // backend, shows a message and stays where it is.
    auto joining = page->joinGroup();
    QCoro::waitFor(joining);
    QVERIFY(snack());
    QVERIFY(!snack()->message.isEmpty());
    QCOMPARE(m_env.router().location(), u"/home"_s); // the conversation is not opened
    QCOMPARE(m_env.account().server().backend().chat(group)->joinRequests.size(), std::size_t(1));
}

void TestGroupProfile::dissolveAcceptedGoesHome()
{
    const QString group = makeGroup(u"alice"_s, Backend::Role::Creator, 2);
    // Moves away from home first, so that arriving at /home later proves the page navigated there.
    m_env.router().push(u"/contacts"_s);
    // Shown in the desktop home beside its conversation.
    ProviderContainer &c = m_env.account().container();
    // Selects the group's chat and opens its profile panel. Without this the final checks for no
    // selection and a closed panel would hold from the start.
    openDesktopChat(c, group, u"Runners"_s, std::nullopt, ChatType::Group);
    c.read(desktopProfileProvider)
        .set(DesktopProfileInfo{.type = DesktopPanelType::groupProfile, .id = group});
    GroupProfilePage *page = open(group);
    page->showDissolveDialog();
    ProfileActionSheet *confirm = sheetNamed(u"groupDissolveSheet"_s);
    QVERIFY(confirm);
    QCOMPARE(confirm->options().title, u"Disband Runners?"_s);
    // Confirms through the sheet, so the work runs on after the click returns. The wait for the
    // location comes first, and the backend and the requests are checked after it.
    confirm->entries().at(0)->click();
    QVERIFY(groupProfileWaitFor([&] { return m_env.router().location() == u"/home"_s; }));
    QVERIFY(m_env.account().server().backend().chat(group)->dissolved);
    QCOMPARE(requests("DELETE", u"/chat/%1"_s.arg(group)).size(), 1);
    QCOMPARE(c.read(selectedChatIdProvider).state(), std::nullopt);
    QVERIFY(c.read(desktopProfileProvider).state().isClosed());
}

void TestGroupProfile::dissolveRefusedStaysInRed()
{
    const QString group = makeGroup(u"bob"_s, Backend::Role::Admin, 2);
    m_env.router().push(u"/contacts"_s);
    GroupProfilePage *page = open(group);
    // Calls the action directly, because the delete entry is offered to the owner only and alice
    // is an admin here. The refusal therefore comes from the server.
    auto dissolving = page->dissolveGroup();
    QCoro::waitFor(dissolving);
    QVERIFY(snack());
    QCOMPARE(snack()->message, u"Only the owner can disband this conversation"_s);
    QCOMPARE(snack()->background, std::optional<QColor>(kRed));
    // Neither side has changed: the page did not navigate and the group still exists.
    QCOMPARE(m_env.router().location(), u"/contacts"_s);
    QVERIFY(!m_env.account().server().backend().chat(group)->dissolved);
}

// A change to one member reloads the list: the rows the user was looking at stay where they were.
void TestGroupProfile::memberActionKeepsTheListInPlace()
{
    // 63 members fill one page of 50 and a second of 13, so the list spans more than one page when
    // it is loaded again.
    const QString group = makeGroup(u"alice"_s, Backend::Role::Creator, 60);
    GroupProfilePage *page = open(group);
    QVERIFY(waitForMembers(page, 50));
    LazyListView *list = page->list();
    // Every page held, and the view just under the header: its bottom shows above the members.
    list->scrollToEnd();
    QVERIFY(groupProfileWaitFor([&] { return !page->members().hasMore && !page->members().loading; }));
    drainEvents();
    // The third member row; the list also holds rows above the members, so index 2 among the
    // members is this row in the list.
    const int watched = GroupProfilePage::kFirstMemberRow + 2;
    list->scrollToRow(watched, LazyListView::ScrollHint::PositionAtStart);
    drainEvents();
    // Scrolls back 200 pixels from the member row, so rows above the members fill the top of the
    // view and the watched row sits lower down.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() - 200);
    drainEvents();
    // Remembers both who is in the row and where it lies. Position alone would not notice another
    // member having taken the place.
    const QString shown = page->members().members.at(2).userId;
    const QRect before = list->rowRect(watched);
    wire::ChatMember carol;
    for (const wire::ChatMember &m : page->members().members) {
        if (m.userId == uuidOf(u"carol"_s)) {
            carol = m;
        }
    }
    QCoro::waitFor(page->muteMember(carol, 10));
    QVERIFY(
        groupProfileWaitFor([&] { return requests("GET", u"/chat/%1/members"_s.arg(group)).size() >= 2; }));
    m_env.account().settle();
    drainEvents();
    // The action reloads data, so positions are compared only once members and details are both
    // idle and the last layout has run.
    QVERIFY(groupProfileWaitFor([&] { return !page->members().loading && !page->detailsLoading(); }));
    drainEvents();
    QCOMPARE(page->members().members.at(2).userId, shown);
    QCOMPARE(list->rowRect(watched).top(), before.top());
}

void TestGroupProfile::memberSheetOnTheRealPage()
{
    GroupProfilePage *page = open(makeGroup(u"alice"_s, Backend::Role::Creator, 0));
    const QList<wire::ChatMember> members = page->members().members;
    // The name must belong to a member of the group, since the search result is dereferenced
    // directly.
    const auto byName = [&](const QString &name) {
        return *std::find_if(members.begin(), members.end(),
                             [&](const wire::ChatMember &m) { return m.displayName() == name; });
    };
    // Makes bob the target because makeGroup made him an admin: the sheet then names that role and
    // offers to take it away, as in the "owner on admin" row above.
    page->tapMember(byName(u"bob"_s));
    ProfileActionSheet *sheet = sheetNamed(u"memberActionSheet"_s);
    QVERIFY(sheet);
    QCOMPARE(sheet->options().message, nimbrel::tr(u"gc_role_admin"_s));
    QStringList titles;
    for (const ProfileSheetItem &item : sheet->options().items) {
        titles << item.title;
    }
    QCOMPARE(titles, (QStringList{nimbrel::tr(u"gc_view_profile"_s), nimbrel::tr(u"gc_remove_admin"_s),
                                  nimbrel::tr(u"gc_mute_member"_s), nimbrel::tr(u"gc_remove_from_group"_s)}));
    // View profile closes the sheet and pushes the member's profile.
    sheet->entries().at(0)->click();
    // The sheet is still there while it closes, so its route is asked for the closing state
    // instead of expecting the widget to be gone.
    QVERIFY(ModalRoute::of(sheet)->isClosing());
    QVERIFY(m_env.router().location().startsWith(u"/user/%1?name=bob"_s.arg(uuidOf(u"bob"_s))));
}

void TestGroupProfile::requestBodies_data()
{
    // The names in path and body are placeholders that the test replaces with real ids. The role
    // numbers sent differ from those in the member rows: here 1 makes an admin and 0 a member,
    // where a loaded member carries 2 and 1.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("snack");
    QTest::newRow("make admin") << u"admin"_s << u"PUT"_s << u"/members/carol/role"_s << uR"({"role":1})"_s
                                << u"Role changed to Admin"_s;
    QTest::newRow("make member") << u"member"_s << u"PUT"_s << u"/members/bob/role"_s << uR"({"role":0})"_s
                                 << u"Role changed to Member"_s;
    QTest::newRow("mute a week") << u"mute10080"_s << u"POST"_s << u"/mute"_s
                                 << uR"({"user_id":"carol","duration":10080})"_s
                                 << u"carol has been muted (7d)"_s;
    QTest::newRow("mute forever") << u"mute0"_s << u"POST"_s << u"/mute"_s
                                  << uR"({"user_id":"carol","duration":0})"_s
                                  << u"carol has been muted (permanently)"_s;
    QTest::newRow("unmute") << u"unmute"_s << u"POST"_s << u"/unmute"_s << uR"({"user_id":"carol"})"_s
                            << u"carol has been unmuted"_s;
    QTest::newRow("remove") << u"remove"_s << u"DELETE"_s << u"/members/carol"_s << QString()
                            << u"carol was removed from the group"_s;
}

void TestGroupProfile::requestBodies()
{
    QFETCH(QString, action);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(QString, snack);
    const QString group = makeGroup(u"alice"_s, Backend::Role::Creator, 0);
    // Three members fit one page, so opening the page accounts for a single request for the list,
    // and a second one shows that the action reloaded it.
    GroupProfilePage *page = open(group);
    const QString carol = uuidOf(u"carol"_s);
    const QString bob = uuidOf(u"bob"_s);
    wire::ChatMember target;
    for (const wire::ChatMember &m : page->members().members) {
        // Only the demotion needs bob, who is already an admin; the other actions are done on
        // carol, a plain member.
        if (m.userId == (action == u"member"_s ? bob : carol)) {
            target = m;
        }
    }
    // Stops here if the target was not among the loaded members, before an action is sent with an
    // empty id.
    QVERIFY(!target.userId.isEmpty());
    if (action == u"admin"_s || action == u"member"_s) {
        QCoro::waitFor(page->setMemberRole(target, action == u"admin"_s ? 1 : 0));
    } else if (action.startsWith(u"mute"_s)) {
        // The minutes follow the four letters of the action: "mute10080" gives 10080 and "mute0"
        // gives 0. "unmute" does not begin with "mute", so it reaches its own branch.
        QCoro::waitFor(page->muteMember(target, action.mid(4).toLongLong()));
    } else if (action == u"unmute"_s) {
        QCoro::waitFor(page->unmuteMember(target));
    } else {
        // Removal first asks for confirmation and stays suspended until the dialog is answered.
        // The dialog has to be accepted before waiting for the task, or the wait would never end.
        auto removing = page->removeMember(target);
        QVERIFY(groupProfileWaitFor(
            [&] { return m_env.window().findChild<QWidget *>(u"removeMemberDialog"_s) != nullptr; }));
        m_env.window().findChild<QPushButton *>(u"removeMemberAccept"_s)->click();
        QCoro::waitFor(removing);
    }
    // Only the path from the table has its names replaced; the group's id is joined in front and
    // stays untouched.
    const QString fullPath =
        u"/chat/"_s + group + QString(path).replace(u"carol"_s, carol).replace(u"bob"_s, bob);
    const QList<ServerRequest> sent = requests(method.toLatin1(), fullPath);
    QCOMPARE(sent.size(), 1);
    QString expected = body;
    expected.replace(u"carol"_s, carol);
    QCOMPARE(QString::fromUtf8(sent.first().body), expected);
    // The fetched column is also called snack and hides the method, so the method is reached
    // through this.
    QVERIFY(this->snack());
    QCOMPARE(this->snack()->message, QString(snack).replace(u"carol"_s, u"carol"_s));
    QCOMPARE(this->snack()->background, std::optional<QColor>(kGreen));
    // The member list is loaded again.
    QVERIFY(
        groupProfileWaitFor([&] { return requests("GET", u"/chat/%1/members"_s.arg(group)).size() >= 2; }));
}

void TestGroupProfile::dismissedRemoveSendsNothing()
{
    const QString group = makeGroup(u"alice"_s, Backend::Role::Creator, 0);
    GroupProfilePage *page = open(group);
    const wire::ChatMember target = page->members().members.last();
    // Two ways of leaving the dialog: its cancel button, and closing its route without pressing
    // any button.
    for (const QString &how : {u"cancel"_s, u"barrier"_s}) {
        auto removing = page->removeMember(target);
        QWidget *dialog = nullptr;
        // In the second round the dialog cancelled in the first may still be sliding out, so only
        // one whose route is not closing is taken.
        QVERIFY(groupProfileWaitFor([&] {
            for (QWidget *d : m_env.window().findChildren<QWidget *>(u"removeMemberDialog"_s)) {
                if (ModalRoute *route = ModalRoute::of(d); route && !route->isClosing()) {
                    dialog = d;
                }
            }
            return dialog != nullptr;
        }));
        if (how == u"cancel"_s) {
            dialog->findChild<QPushButton *>(u"removeMemberCancel"_s)->click();
        } else {
            ModalRoute::of(dialog)->close();
        }
        // Also checks that each way of dismissing lets the suspended removal finish; otherwise the
        // test would hang here.
        QCoro::waitFor(removing);
    }
    // Gives a request that was sent after all the time to be recorded before the count of 0 is
    // taken.
    m_env.account().settle();
    QCOMPARE(requests("DELETE", u"/chat/%1/members/%2"_s.arg(group, target.userId)).size(), 0);
}

void TestGroupProfile::refusalsAreRed()
{
    const QString group = makeGroup(u"bob"_s, Backend::Role::Admin, 0);
    GroupProfilePage *page = open(group);
    // Finds the owner by role, which is bob in this group.
    wire::ChatMember owner;
    for (const wire::ChatMember &m : page->members().members) {
        if (m.role == wire::ChatRole::kCreator) {
            owner = m;
        }
    }
    // The page offers an admin nothing on the owner; the server refuses it all the same.
    QCoro::waitFor(page->muteMember(owner, 10));
    QVERIFY(snack());
    QCOMPARE(snack()->message, u"You cannot do this to that member"_s);
    QCOMPARE(snack()->background, std::optional<QColor>(kRed));
    // Removes the first message. If it stayed, the wait for a snack bar below would be satisfied
    // at once by the old refusal.
    SnackBarHost::of(&m_env.window())->clear();
    // Answers with a success status but a body that is not JSON, so the failure arises when the
    // reply is read and not from a refusal by the server.
    m_env.account().server()->override("PUT", u"/chat/:id/members/:uid/role"_s,
                                       ServerReply::raw(200, "not json"));
    QCoro::waitFor(page->setMemberRole(owner, 1));
    QVERIFY(groupProfileWaitFor([&] { return snack().has_value(); }));
    // Only the start is compared, because the rest of the message is the detail of the error.
    QVERIFY2(snack()->message.startsWith(u"Operation failed: "_s), qPrintable(snack()->message));
}

void TestGroupProfile::nonAdminTapWithoutPermission()
{
    RecordingAlertFeedback feedback;
    const QString group = makeGroup(u"bob"_s, Backend::Role::Member, 0);
    // Set before the page opens, since the page takes the permission from the details it loads
    // then.
    m_env.account().server().backend().findChat(group)->allowViewProfile = false;
    GroupProfilePage *page = open(group);
    page->tapMember(page->members().members.first());
    // The tap is answered with a light haptic alone; the location stays at home, so no profile was
    // opened.
    QCOMPARE(feedback.haptics, QList<HapticKind>{HapticKind::Light});
    QCOMPARE(m_env.router().location(), u"/home"_s);
}

void TestGroupProfile::addSheet()
{
    Backend &backend = m_env.account().server().backend();
    const QString alice = uuidOf(u"alice"_s);
    // Five contacts are made, but bob is also a member of the group. The sheet must leave him out,
    // which gives the 4 candidates expected below.
    for (const QString &name : {u"bob"_s, u"dave"_s, u"erin"_s, u"frank"_s, u"gina"_s}) {
        backend.contacts().befriend(alice, uuidOf(name));
    }
    const QString group = makeGroup(u"alice"_s, Backend::Role::Creator, 0);
    GroupProfilePage *page = open(group);
    page->showAddMemberSheet();
    AddMemberSheet *sheet = m_env.window().findChild<AddMemberSheet *>();
    QVERIFY(sheet);
    QVERIFY(groupProfileWaitFor([&] { return !sheet->isLoading() && !sheet->candidates().isEmpty(); }));
    QStringList names;
    for (const MemberCandidate &c : sheet->candidates()) {
        names << c.name;
    }
    QVERIFY2(!names.contains(u"bob"_s), qPrintable(names.join(u',')));
    QCOMPARE(sheet->candidates().size(), 4);
    QCOMPARE(sheet->addButton()->text(), u"Add"_s);
    QVERIFY(!sheet->addButton()->isEnabled());
    // Matches part of a name without regard to case, so "NK" leaves only frank. The candidate list
    // itself shrinks, so row numbers depend on the current search text.
    sheet->searchField()->setText(u"NK"_s);
    QCOMPARE(sheet->candidates().size(), 1);
    sheet->searchField()->setText(u"zz"_s);
    QCOMPARE(sheet->candidates().size(), 0);
    QCOMPARE(sheet->emptyText(), nimbrel::tr(u"no_contacts_found"_s));
    sheet->searchField()->clear();
    // Gives the row a name has at the moment, or -1 when it is not listed. It is looked up again
    // for each toggle, so no row number outlives a change of the list.
    const auto rowOf = [&](const QString &name) {
        for (int i = 0; i < sheet->candidates().size(); ++i) {
            if (sheet->candidates().at(i).name == name) {
                return i;
            }
        }
        return -1;
    };
    // Chosen in an order that is not alphabetical on purpose of the body check: the ids must be
    // sent in the order they were picked, gina, dave, frank.
    sheet->toggle(rowOf(u"gina"_s));
    sheet->toggle(rowOf(u"dave"_s));
    sheet->toggle(rowOf(u"frank"_s));
    QCOMPARE(sheet->addButton()->text(), u"Add(3)"_s);
    QVERIFY(sheet->addButton()->isEnabled());
    sheet->addButton()->click();
    QVERIFY(
        groupProfileWaitFor([&] { return !requests("POST", u"/chat/%1/members"_s.arg(group)).isEmpty(); }));
    const ServerRequest sent = requests("POST", u"/chat/%1/members"_s.arg(group)).first();
    QCOMPARE(QString::fromUtf8(sent.body), uR"({"user_ids":["%1","%2","%3"]})"_s.arg(
                                               uuidOf(u"gina"_s), uuidOf(u"dave"_s), uuidOf(u"frank"_s)));
    QVERIFY(groupProfileWaitFor([&] { return snack().has_value(); }));
    QCOMPARE(snack()->message, u"3 members added"_s);
    // The 3 members from makeGroup and the 3 added ones make 6, which the page shows only after
    // loading its list again.
    QVERIFY(groupProfileWaitFor([&] { return page->members().members.size() == 6; }));
}

void TestGroupProfile::screenshots()
{
    // All three groups and their details are prepared before any page opens, so both themes show
    // the same data seen as owner, member and outsider.
    const QString owned = makeGroup(u"alice"_s, Backend::Role::Creator, 8, true);
    const QString joined = makeGroup(u"bob"_s, Backend::Role::Member, 8);
    const QString outside = makeGroup(u"bob"_s, Backend::Role::None, 8, false, true);
    Backend &backend = m_env.account().server().backend();
    backend.findChat(owned)->username = u"runners"_s;
    backend.findChat(owned)->description = u"Morning runs along the river."_s;
    backend.findChat(joined)->members.back().speechMuted = true;
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Light ? u"light"_s : u"dark"_s;
        for (const auto &[id, name] : {std::pair{owned, u"owner"_s}, std::pair{joined, u"member"_s},
                                       std::pair{outside, u"outsider"_s}}) {
            GroupProfilePage *page = open(id);
            QVERIFY(saveScreenshot(m_env.window(), u"group_profile_%1_%2"_s.arg(name, suffix)));
            if (name == u"owner"_s) {
                page->list()->verticalScrollBar()->setValue(400);
                drainEvents();
                QVERIFY(saveScreenshot(m_env.window(), u"group_profile_owner_scrolled_%1"_s.arg(suffix)));
                page->list()->verticalScrollBar()->setValue(0);
                page->tapMember(page->members().members.at(1));
                // The slide runs on the account's test clock, so it is moved on by hand to get the
                // sheet to its final position before the picture.
                m_env.account().clock().advance(400ms);
                drainEvents();
                QVERIFY(saveScreenshot(m_env.window(), u"group_member_sheet_%1"_s.arg(suffix)));
                ModalRoute::of(sheetNamed(u"memberActionSheet"_s))->close();
                m_env.account().clock().advance(400ms);
                page->showAddMemberSheet();
                // An add sheet from an earlier round may still be found in the window, so the last
                // one in the list is taken.
                AddMemberSheet *add = m_env.window().findChildren<AddMemberSheet *>().last();
                QVERIFY(groupProfileWaitFor([&] { return !add->isLoading(); }));
                // Moves the test clock on by 800 ms in four steps, with real waiting in between so
                // that events and repaints can follow each step.
                for (int i = 0; i < 4; ++i) {
                    m_env.account().clock().advance(200ms);
                    QTest::qWait(100); // the slide runs on the animation clock
                }
                QVERIFY(saveScreenshot(m_env.window(), u"group_add_members_%1"_s.arg(suffix)));
            }
            // The page is removed before the next one opens, and the clock then moves on a full
            // second so that sheets and routes still closing come to their end.
            delete page;
            m_env.account().clock().advance(1s);
            drainEvents();
        }
    }
}

// Supplies the program's main for this one test class. The class with Q_OBJECT is declared in a
// source file, so its moc file has to be included below for the slots to be found.
NIMBREL_TEST_MAIN(TestGroupProfile)
#include "tst_group_profile.moc"
