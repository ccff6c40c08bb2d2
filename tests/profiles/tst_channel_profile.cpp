/*
 * Tests a channel's profile page, and the plain functions behind it, against a test server whose
 * stored data the tests can read and change directly. A page test usually seeds a channel with
 * makeChannel(), shows the page with open(), then clicks or calls the page and looks at the result
 * in the widgets, the snack bar, the router, the recorded requests or the server's data. Replies
 * that should fail or hang must be set before the page opens, because opening it starts the load.
 * All tests go through one environment member, started with alice signed in before each row and
 * reset after it. Its clock moves only when told to, so code that waits for retries or animations
 * has to advance it.
 */
#include "contacts/contacts_screen_env.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/channel_routes.h"
#include "support/server/server_reply.h"
#include "support/server/server_request.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/router/navigator.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/snack_bar_host.h>
#include <features/chat/providers/chat_detail_provider.h>
#include <features/profiles/pages/channel_profile_page.h>
#include <features/profiles/pages/join_requests_page.h>
#include <features/profiles/pages/subscriber_list_page.h>
#include <features/profiles/utils/channel_profile_rules.h>
#include <features/profiles/widgets/profile_kit.h>
#include <shared/navigation/desktop_state.h>
#include <shared/widgets/profile_top_bar.h>
#include <support/server/backend.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::Backend;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;

namespace {

// The limit for a single wait, not a fixed delay.
constexpr auto kChannelProfileWait = 5s;

bool channelProfileWaitFor(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, kChannelProfileWait);
}

// Sets only the role and the approval flag; everything else keeps the defaults of wire::Chat.
wire::Chat chatWith(qint64 role, bool approval)
{
    wire::Chat c;
    c.myRole = role;
    c.joinApproval = approval;
    return c;
}

} // namespace

// Lets the phase be stored in a QVariant, which is how offer_data() hands it to offer().
Q_DECLARE_METATYPE(ChannelDetailsPhase)

// A channel's profile: what each role and each state of the details shows and offers, the count
// under the name, sharing, reporting, subscribing, leaving and disbanding.
class TestChannelProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void subscriberCount_data();
    void subscriberCount();
    void offer_data();
    void offer();
    void shareLink_data();
    void shareLink();

    void whileLoading();
    void failedAndRefusedDetails_data();
    void failedAndRefusedDetails();
    void roleTable_data();
    void roleTable();
    void approvalOffShowsTheSubscribersCellAlone();
    void share_data();
    void share();
    void usernameCopiesAtAndName();
    void muteWithoutARowIsOnlyTheHaptic();
    void muteAndTitleFollowOnlyTheirOwnValues();
    void subscribeNeedingApproval();
    void subscribeOpensTheChannel();
    void disband_data();
    void disband();
    void report_data();
    void report();
    void reportRefused();
    void unsubscribeLeavesAndClosesTheConversation();
    void editSetsThePanel();
    void adminCellsOpenTheirPages();
    void back_data();
    void back();
    void officialBadge();
    void headerCollapsesAbove110();

    void screenshots();

private:
    QString makeChannel(Backend::Role aliceRole, bool approval = false, int extra = 0);
    // With wait set to false the page is returned while it may still be loading. Tests that hold
    // back, refuse or drop the reply use this and do their own waiting.
    ChannelProfilePage *open(const QString &channelId, Presentation presentation = Presentation::Standalone,
                             bool wait = true);
    QString uuidOf(const QString &name);
    Backend &backend() { return m_env.account().server().backend(); }
    std::optional<SnackBarOptions> snack();
    QList<ServerRequest> requests(QByteArrayView method, const QString &path);
    ProfileActionSheet *sheetNamed(const QString &name);
    // Waits while moving the clock on, for the client's retries of a dropped request.
    bool waitAdvancing(const std::function<bool()> &condition);
    QStringList titles(const ProfileActionSheet *sheet);

    ContactsScreenEnv m_env;
};

void TestChannelProfile::init()
{
    // The language is shared by the whole program and subscriberCount() leaves it on its row's
    // choice, so it is set again for each run.
    AppLocalizations::setCurrent(AppLanguage::en);
    QVERIFY(m_env.start(u"alice"_s));
}

void TestChannelProfile::cleanup()
{
    // Qt Test calls this after a failed check too, so the next row does not inherit this one's
    // environment.
    m_env.reset();
}

// Returns the server's id for a user name and signs the user in first if the server does not know
// the name yet. Tests can therefore name any user without preparing them, and repeated calls for
// one name do not sign in again.
QString TestChannelProfile::uuidOf(const QString &name)
{
    TestServer &server = m_env.account().server();
    if (server.userId(name).isEmpty()) {
        server.signIn(name);
    }
    return server.userId(name);
}

// Stores a public channel named Radio in which alice has the given role, and returns its id. Bob
// is a subscriber in every case, and extra adds that many listeners. The stored chat can still be
// changed through backend().findChat() before a page is opened on it.
QString TestChannelProfile::makeChannel(Backend::Role aliceRole, bool approval, int extra)
{
    Backend::NewChat chat;
    chat.type = Backend::ChatType::Channel;
    chat.name = u"Radio"_s;
    chat.description = u"Songs by the river."_s;
    chat.isPublic = true;
    // Alice owns the channel only as Creator; otherwise carol does. As Creator she is not listed
    // among the members, and the owner still counts: alice and bob together give the "2" that
    // whileLoading() expects.
    chat.ownerId = uuidOf(aliceRole == Backend::Role::Creator ? u"alice"_s : u"carol"_s);
    // For Role::None alice is left out altogether, which makes her an outsider.
    if (aliceRole == Backend::Role::Member || aliceRole == Backend::Role::Admin) {
        chat.memberIds << uuidOf(u"alice"_s);
    }
    chat.memberIds << uuidOf(u"bob"_s);
    for (int i = 0; i < extra; ++i) {
        // Pads the number to three digits, so extra = 20 gives listener000 to listener019.
        chat.memberIds << uuidOf(u"listener%1"_s.arg(i, 3, 10, QLatin1Char('0')));
    }
    const QString id = backend().addChat(chat);
    Backend::Chat *made = backend().findChat(id);
    made->joinApproval = approval;
    // Members are added by id alone, so the admin role has to be set on the stored entry
    // afterwards. The pointer is tested first because alice has no entry when she is an outsider.
    if (Backend::Member *alice = made->member(uuidOf(u"alice"_s));
        alice && aliceRole == Backend::Role::Admin) {
        alice->role = Backend::Role::Admin;
    }
    return id;
}

// Shows a new profile page in the test window and, unless told otherwise, waits until its details
// have been answered. Leaving Loading can mean Loaded, Failed or Refused, so a test that depends
// on the outcome checks the phase itself.
ChannelProfilePage *TestChannelProfile::open(const QString &channelId, Presentation presentation, bool wait)
{
    auto *page = m_env.show(new ChannelProfilePage(channelId, u"Radio"_s, std::nullopt, presentation),
                            QSize(480, 900));
    if (wait) {
        channelProfileWaitFor([&] { return page->phase() != ChannelDetailsPhase::Loading; });
        // The phase changes before all follow-up work is done. Settling the account and then
        // draining events lets the widgets catch up, so callers can look for them at once.
        m_env.account().settle();
        drainEvents();
    }
    return page;
}

// Gives nothing both when the window has no snack bar host and when no snack bar is showing, so
// callers can test the result directly.
std::optional<SnackBarOptions> TestChannelProfile::snack()
{
    SnackBarHost *host = SnackBarHost::of(&m_env.window());
    return host ? host->currentOptions() : std::nullopt;
}

QList<ServerRequest> TestChannelProfile::requests(QByteArrayView method, const QString &path)
{
    return m_env.account().server()->requestsTo(method, path);
}

// Each round waits up to 100 ms of real time and then moves the test clock on by one second, so 40
// rounds cover 40 seconds of retry delays in about four real seconds. The condition is tried
// before the clock moves, so one that already holds costs no clock time.
bool TestChannelProfile::waitAdvancing(const std::function<bool()> &condition)
{
    for (int i = 0; i < 40; ++i) {
        if (TestServer::waitUntil(condition, 100ms)) {
            return true;
        }
        m_env.account().clock().advance(1s);
    }
    // The last advance may be what fulfils the condition, so it gets one more look.
    return condition();
}

// Finds an open sheet by its object name, or gives null. A sheet whose route is closing can still
// be a child of the window, so it is skipped; otherwise a test could pick up one that is on its
// way out.
ProfileActionSheet *TestChannelProfile::sheetNamed(const QString &name)
{
    for (ProfileActionSheet *sheet : m_env.window().findChildren<ProfileActionSheet *>(name)) {
        if (ModalRoute *route = ModalRoute::of(sheet); route && !route->isClosing()) {
            return sheet;
        }
    }
    return nullptr;
}

// Lists the titles in the order of the sheet's items, so comparing with an expected list checks
// the order as well.
QStringList TestChannelProfile::titles(const ProfileActionSheet *sheet)
{
    QStringList out;
    for (const ProfileSheetItem &item : sheet->options().items) {
        out << item.title;
    }
    return out;
}

// --- rules ---------------------------------------------------------------------------------------

void TestChannelProfile::subscriberCount_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    // Each value is wrapped in the exact type of its column, because Qt Test rejects a plain 0, an
    // int, in a qint64 column.
    QTest::newRow("0") << AppLanguage(AppLanguage::en) << qint64(0) << u"0"_s;
    QTest::newRow("9999") << AppLanguage(AppLanguage::en) << qint64(9999) << u"9999"_s;
    // Shortening starts at 10000, so 9999 is the last count written in full. In English the unit
    // is a thousand with one decimal: 12345 / 1000 = 12.345 gives 12.3K.
    QTest::newRow("10000") << AppLanguage(AppLanguage::en) << qint64(10000) << u"10.0K"_s;
    QTest::newRow("12345") << AppLanguage(AppLanguage::en) << qint64(12345) << u"12.3K"_s;
    // In Chinese the unit is ten thousand, with the same starting point: 12345 / 10000 = 1.2345
    // gives 1.2万.
    QTest::newRow("10000, Chinese") << AppLanguage(AppLanguage::zhCN) << qint64(10000) << u"1.0万"_s;
    QTest::newRow("12345, Chinese") << AppLanguage(AppLanguage::zhCN) << qint64(12345) << u"1.2万"_s;
}

void TestChannelProfile::subscriberCount()
{
    QFETCH(AppLanguage, language);
    QFETCH(qint64, count);
    QFETCH(QString, text);
    // formatSubscriberCount() gets only the number and takes the language from the global setting,
    // so this must come first.
    AppLocalizations::setCurrent(language);
    QCOMPARE(formatSubscriberCount(count), text);
}

void TestChannelProfile::offer_data()
{
    QTest::addColumn<ChannelDetailsPhase>("phase");
    QTest::addColumn<qint64>("role");
    QTest::addColumn<bool>("approval");
    // more, edit, unsubscribe, disband, admin section, requests cell, subscribe cell
    QTest::addColumn<QString>("offer");
    using P = ChannelDetailsPhase;
    // Loading and failed rows use the owner's role, the one with the most rights, to show that the
    // phase alone takes everything away.
    QTest::newRow("loading") << P::Loading << qint64(3) << true << u"0000000"_s;
    QTest::newRow("failed") << P::Failed << qint64(3) << true << u"0000000"_s;
    // Without details the viewer counts as an outsider and gets just the subscribe cell.
    QTest::newRow("refused (no details)") << P::Refused << qint64(0) << false << u"0000001"_s;
    QTest::newRow("0: outsider") << P::Loaded << qint64(0) << true << u"0000001"_s;
    QTest::newRow("1: subscriber") << P::Loaded << qint64(1) << true << u"1010000"_s;
    // Read digit by digit, 1110110 means more button, edit and unsubscribe but no disband, then
    // admin section and requests cell but no subscribe cell. With approval off only the sixth
    // digit changes.
    QTest::newRow("2: admin, approval on") << P::Loaded << qint64(2) << true << u"1110110"_s;
    QTest::newRow("2: admin, approval off") << P::Loaded << qint64(2) << false << u"1110100"_s;
    // The owner gets disband in place of unsubscribe; the two are never offered together in this
    // table.
    QTest::newRow("3: owner") << P::Loaded << qint64(3) << true << u"1101110"_s;
}

void TestChannelProfile::offer()
{
    QFETCH(ChannelDetailsPhase, phase);
    QFETCH(qint64, role);
    QFETCH(bool, approval);
    QFETCH(QString, offer);
    // Only Refused passes no chat. Loading and Failed do pass one, so their zeros cannot come from
    // missing details.
    const std::optional<wire::Chat> chat =
        phase == ChannelDetailsPhase::Refused ? std::nullopt : std::optional(chatWith(role, approval));
    const ChannelOffer o = channelOffer(phase, chat);
    // QString::number() turns each bool into 0 or 1. The order must match the order of the digits
    // in the table, or a failure would point at the wrong flag.
    const QString got = QString::number(o.moreButton) + QString::number(o.editEntry) +
                        QString::number(o.unsubscribeEntry) + QString::number(o.disbandEntry) +
                        QString::number(o.adminSection) + QString::number(o.subscribeRequestsCell) +
                        QString::number(o.subscribeCell);
    QCOMPARE(got, offer);
}

void TestChannelProfile::shareLink_data()
{
    QTest::addColumn<bool>("details");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("invite");
    QTest::addColumn<QString>("link"); // empty: nothing to share
    // Both links are present here, which shows that the username wins over the invite link. The
    // result is the prefix followed by the name.
    QTest::newRow("username") << true << u"radio"_s << u"https://x/join/1"_s << u"https://s/c/radio"_s;
    QTest::newRow("invite link") << true << QString() << u"https://x/join/1"_s << u"https://x/join/1"_s;
    QTest::newRow("neither") << true << QString() << QString() << QString();
    QTest::newRow("no details") << false << QString() << QString() << QString();
}

void TestChannelProfile::shareLink()
{
    QFETCH(bool, details);
    QFETCH(QString, username);
    QFETCH(QString, invite);
    QFETCH(QString, link);
    std::optional<wire::Chat> chat;
    if (details) {
        chat = wire::Chat{};
        // An empty column leaves the field untouched, so the chat looks as if the server had never
        // sent it.
        if (!username.isEmpty()) {
            chat->username = username;
        }
        if (!invite.isEmpty()) {
            chat->inviteLink = invite;
        }
    }
    // No link at all is turned into an empty string, which is how the table writes "nothing to
    // share".
    QCOMPARE(channelShareLink(chat, u"https://s/c/"_s).value_or(QString()), link);
}

// --- the page ------------------------------------------------------------------------------------

void TestChannelProfile::whileLoading()
{
    const QString channel = makeChannel(Backend::Role::Creator, true);
    // The channel has a username from the start, so its missing cell during loading is due to the
    // phase and not to the data.
    backend().findChat(channel)->username = u"radio"_s;
    m_env.account().server()->override("GET", u"/chat/%1"_s.arg(channel), ServerReply::hang());
    ChannelProfilePage *page = open(channel, Presentation::Standalone, false);
    // Once the server holds the request, the page cannot leave Loading until releaseHanging() is
    // called, so the checks below do not race with the reply.
    QVERIFY(m_env.account().server().waitForHanging());
    drainEvents();
    QCOMPARE(page->phase(), ChannelDetailsPhase::Loading);
    QCOMPARE(page->findChild<QLabel *>(u"channelSubtitle"_s)->text(), nimbrel::tr(u"loading"_s));
    QCOMPARE(page->findChild<ProfileInfoCell *>(u"channelDescription"_s)->value(), nimbrel::tr(u"loading"_s));
    QVERIFY(!page->findChild<ProfileInfoCell *>(u"channelUsername"_s));
    QVERIFY(!page->findChild<QWidget *>(u"channelAdminSection"_s));
    QVERIFY(!page->findChild<QWidget *>(u"channelSubscribe"_s));
    // The more button exists in every state and is only hidden, while the username, admin and
    // subscribe widgets are not created at all. That is why the checks differ.
    QVERIFY(!page->moreButton()->isVisible());
    m_env.account().server()->releaseHanging();
    QVERIFY(channelProfileWaitFor([&] { return page->phase() == ChannelDetailsPhase::Loaded; }));
    drainEvents();
    // The owner alice and the subscriber bob make two.
    QCOMPARE(page->findChild<QLabel *>(u"channelSubtitle"_s)->text(), u"2"_s);
    QVERIFY(page->findChild<ProfileInfoCell *>(u"channelUsername"_s));
    QVERIFY(page->moreButton()->isVisible());
}

void TestChannelProfile::failedAndRefusedDetails_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("subscribeCell");
    QTest::newRow("did not get through") << true << u"Channel"_s << false;
    QTest::newRow("refused by the server") << false << u"0"_s << true;
}

void TestChannelProfile::failedAndRefusedDetails()
{
    QFETCH(bool, dropped);
    QFETCH(QString, subtitle);
    QFETCH(bool, subscribeCell);
    // Alice is an admin with approval on, so a loaded page would show the admin section. Its
    // absence below comes from the failed or refused load.
    const QString channel = makeChannel(Backend::Role::Admin, true);
    // A dropped connection leaves the page in Failed, while an answer that says no leaves it in
    // Refused. The two must stay apart, since only the second offers the subscribe cell.
    m_env.account().server()->override("GET", u"/chat/%1"_s.arg(channel),
                                       dropped ? ServerReply::drop()
                                               : ServerReply::failure(403, 403, u"Not for you"_s));
    ChannelProfilePage *page = open(channel, Presentation::Standalone, false);
    // The client repeats a dropped request after delays on the test clock, so an ordinary wait
    // would never see the phase change.
    QVERIFY(waitAdvancing([&] { return page->phase() != ChannelDetailsPhase::Loading; }));
    drainEvents();
    QCOMPARE(page->phase(), dropped ? ChannelDetailsPhase::Failed : ChannelDetailsPhase::Refused);
    QCOMPARE(page->findChild<QLabel *>(u"channelSubtitle"_s)->text(),
             dropped ? nimbrel::tr(u"gc_channel"_s) : subtitle);
    QCOMPARE(page->findChild<ProfileInfoCell *>(u"channelDescription"_s)->value(),
             nimbrel::tr(u"gc_no_description"_s));
    QVERIFY(!page->moreButton()->isVisible());
    QVERIFY(!page->findChild<QWidget *>(u"channelAdminSection"_s));
    QCOMPARE(page->findChild<QWidget *>(u"channelSubscribe"_s) != nullptr, subscribeCell);
}

void TestChannelProfile::roleTable_data()
{
    QTest::addColumn<Backend::Role>("role");
    // Holds translation keys, not texts, in the order of the menu; roleTable() translates them
    // when it compares.
    QTest::addColumn<QStringList>("menu"); // empty: no more button
    QTest::addColumn<bool>("adminSection");
    QTest::addColumn<bool>("subscribeCell");
    QTest::newRow("0: outsider") << Backend::Role::None << QStringList{} << false << true;
    QTest::newRow("1: subscriber") << Backend::Role::Member << QStringList{u"gc_unsubscribe"_s} << false
                                   << false;
    QTest::newRow("2: admin") << Backend::Role::Admin
                              << QStringList{u"gc_edit_channel"_s, u"gc_unsubscribe"_s} << true << false;
    QTest::newRow("3: owner") << Backend::Role::Creator
                              << QStringList{u"gc_edit_channel"_s, u"gc_dissolve_channel"_s} << true << false;
}

void TestChannelProfile::roleTable()
{
    QFETCH(Backend::Role, role);
    QFETCH(QStringList, menu);
    QFETCH(bool, adminSection);
    QFETCH(bool, subscribeCell);
    // Approval is on in every row, so the requests cell is expected wherever the admin section is.
    // The case with approval off has its own test below.
    ChannelProfilePage *page = open(makeChannel(role, true));
    QCOMPARE(page->phase(), ChannelDetailsPhase::Loaded);
    QCOMPARE(page->moreButton()->isVisible(), !menu.isEmpty());
    QCOMPARE(page->findChild<QWidget *>(u"channelAdminSection"_s) != nullptr, adminSection);
    QCOMPARE(page->findChild<QWidget *>(u"channelSubscribeRequests"_s) != nullptr, adminSection);
    QCOMPARE(page->findChild<QWidget *>(u"channelSubscribe"_s) != nullptr, subscribeCell);
    if (menu.isEmpty()) {
        // With nothing to offer, showMoreMenu() must return null and open no empty sheet.
        QVERIFY(!page->showMoreMenu());
        return;
    }
    static_cast<QToolButton *>(page->moreButton())->click();
    ProfileActionSheet *sheet = sheetNamed(u"channelMoreSheet"_s);
    QVERIFY(sheet);
    QStringList expected;
    for (const QString &key : menu) {
        expected << nimbrel::tr(key);
    }
    QCOMPARE(titles(sheet), expected);
    // Leaving or disbanding comes last in each of these menus and must be marked as destructive.
    QCOMPARE(sheet->options().items.last().isDestructive, true);
}

void TestChannelProfile::approvalOffShowsTheSubscribersCellAlone()
{
    ChannelProfilePage *page = open(makeChannel(Backend::Role::Admin, false, 10));
    QVERIFY(page->findChild<QWidget *>(u"channelAdminSection"_s));
    auto *subscribers = page->findChild<ProfileCell *>(u"channelSubscribers"_s);
    QVERIFY(subscribers);
    QCOMPARE(subscribers->shownTitle(), nimbrel::tr(u"gc_subscribers"_s));
    QVERIFY(!page->findChild<QWidget *>(u"channelSubscribeRequests"_s));
}

void TestChannelProfile::share_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("invite");
    QTest::addColumn<QString>("clipboard"); // "keep" when the clipboard must stay as it was
    QTest::addColumn<QString>("snackKey");
    // A value starting with /c/ is only the tail of the expected link, since the part before it
    // comes from channelLinkPrefix(). Other values are compared whole.
    QTest::newRow("username") << u"radio"_s << QString() << u"/c/radio"_s << u"gc_channel_link_copied"_s;
    QTest::newRow("invite link") << QString() << u"https://nimbrel.app/join/abc"_s
                                 << u"https://nimbrel.app/join/abc"_s << u"gc_channel_link_copied"_s;
    QTest::newRow("neither") << QString() << QString() << u"keep"_s << u"operation_failed"_s;
}

void TestChannelProfile::share()
{
    QFETCH(QString, username);
    QFETCH(QString, invite);
    QFETCH(QString, clipboard);
    QFETCH(QString, snackKey);
    const QString channel = makeChannel(Backend::Role::Member);
    backend().findChat(channel)->username = username;
    backend().findChat(channel)->inviteLink = invite;
    ChannelProfilePage *page = open(channel);
    // Puts a known text on the clipboard, so the row without a link can show that nothing was
    // written, and the others cannot pass on text left from an earlier row.
    QGuiApplication::clipboard()->setText(u"held before"_s);
    QTest::mouseClick(page->findChild<ProfileCell *>(u"channelShare"_s), Qt::LeftButton);
    if (clipboard == u"keep"_s) {
        QCOMPARE(QGuiApplication::clipboard()->text(), u"held before"_s);
    } else if (clipboard.startsWith(u"/c/"_s)) {
        QCOMPARE(QGuiApplication::clipboard()->text(), channelLinkPrefix() + username);
        // Ties the prefix to the tail given in the table; the comparison above would hold for any
        // prefix.
        QVERIFY(channelLinkPrefix().endsWith(u"/c/"_s));
    } else {
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }
    QVERIFY(snack());
    QCOMPARE(snack()->message, nimbrel::tr(snackKey));
}

void TestChannelProfile::usernameCopiesAtAndName()
{
    const QString channel = makeChannel(Backend::Role::Member);
    backend().findChat(channel)->username = u"radio"_s;
    ChannelProfilePage *page = open(channel);
    auto *cell = page->findChild<ProfileInfoCell *>(u"channelUsername"_s);
    QVERIFY(cell);
    QCOMPARE(cell->value(), u"@radio"_s);
    QCOMPARE(cell->label(), nimbrel::tr(u"gc_channel_username"_s));
    // The click copies what the cell shows, with the at sign, and not the bare name stored on the
    // server.
    QTest::mouseClick(cell, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"@radio"_s);
    QVERIFY(snack());
    QCOMPARE(snack()->message, nimbrel::tr(u"gc_channel_username_copied"_s));
    QCOMPARE(snack()->duration, Millis(1000));
}

// Clicking mute here must give one medium haptic and nothing more: no mute-chat request goes out
// and the page does not turn muted.
void TestChannelProfile::muteWithoutARowIsOnlyTheHaptic()
{
    // Must exist before the click, since it records the haptics that the click causes.
    RecordingAlertFeedback feedback;
    ChannelProfilePage *page = open(makeChannel(Backend::Role::Member));
    // Drops the requests made while the page loaded, so the loop below sees only what followed the
    // click.
    m_env.account().server()->clearRequests();
    QTest::mouseClick(page->findChild<ProfileActionButton *>(u"channelMuteButton"_s), Qt::LeftButton);
    drainEvents();
    // Gives a request that starts late the time to show up; without this the loop could pass too
    // early.
    m_env.account().settle();
    QCOMPARE(feedback.haptics, QList<HapticKind>{HapticKind::Medium});
    for (const ServerRequest &r : m_env.account().server()->requests()) {
        QVERIFY2(!r.path.endsWith(u"/mute-chat"_s), qPrintable(r.path));
    }
    QVERIFY(!page->muted());
}

void TestChannelProfile::muteAndTitleFollowOnlyTheirOwnValues()
{
    const QString channel = makeChannel(Backend::Role::Admin);
    ChannelProfilePage *page = open(channel);
    // The counters are taken once the page has loaded, so the builds of the first load do not
    // count.
    const int mutes = page->muteButtonBuilds();
    const int titles = page->titleRowBuilds();
    // New details rebuild the sections, not the mute button or the title row.
    backend().findChat(channel)->description = u"Changed"_s;
    // Changing the server's data does not reach the page by itself; invalidating the provider
    // makes it fetch the details again.
    providerContainer().invalidate(chatDetailProvider(channel));
    // Waiting for the new text proves that the page did take in new details. Without it the
    // unchanged counters could simply mean that nothing had happened yet. The cell is looked up
    // each time because a rebuild may replace it.
    QVERIFY(channelProfileWaitFor([&] {
        return page->findChild<ProfileInfoCell *>(u"channelDescription"_s)->value() == u"Changed"_s;
    }));
    QCOMPARE(page->muteButtonBuilds(), mutes);
    QCOMPARE(page->titleRowBuilds(), titles);
}

void TestChannelProfile::subscribeNeedingApproval()
{
    const QString channel = makeChannel(Backend::Role::None, true);
    // Gives the router a known location, so the check after subscribing can tell that the page did
    // not navigate.
    m_env.router().push(u"/contacts"_s);
    ChannelProfilePage *page = open(channel);
    QVERIFY(page->findChild<QWidget *>(u"channelSubscribe"_s));
    auto subscribing = page->subscribeChannel();
    // Runs the task to its end, so the results can be checked without further waiting.
    QCoro::waitFor(subscribing);
    QVERIFY(snack());
    QVERIFY(!snack()->message.isEmpty());
    QCOMPARE(m_env.router().location(), u"/contacts"_s);
    // Asking to join does not make alice a subscriber: the cell stays, and the server holds one
    // request waiting for approval.
    QVERIFY(page->findChild<QWidget *>(u"channelSubscribe"_s));
    QCOMPARE(backend().chat(channel)->joinRequests.size(), std::size_t(1));
}

void TestChannelProfile::subscribeOpensTheChannel()
{
    const QString channel = makeChannel(Backend::Role::None, false);
    ChannelProfilePage *page = open(channel);
    auto subscribing = page->subscribeChannel();
    QCoro::waitFor(subscribing);
    // Without approval the server takes alice in at once. The page must then go to the chat, with
    // the channel type in the location.
    QVERIFY(backend().chat(channel)->member(uuidOf(u"alice"_s)));
    QVERIFY(channelProfileWaitFor(
        [&] { return m_env.router().location().startsWith(u"/chat/%1"_s.arg(channel)); }));
    QVERIFY2(m_env.router().location().contains(u"type=channel"_s), qPrintable(m_env.router().location()));
}

void TestChannelProfile::disband_data()
{
    QTest::addColumn<Backend::Role>("role");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QString>("location");
    // The location column also tells whether the channel is gone: /home means it was disbanded,
    // while /contacts means the user stayed where they were.
    QTest::newRow("accepted") << Backend::Role::Creator << false << nimbrel::tr(u"gc_channel_dissolved"_s)
                              << u"/home"_s;
    // An admin's menu has no disband entry, so this refusal can only be reached by calling the
    // dialog directly, as disband() does in every row.
    QTest::newRow("refused") << Backend::Role::Admin << false
                             << u"Only the owner can disband this conversation"_s << u"/contacts"_s;
    // The text "failed:" is a marker and not the message itself; disband() compares such a row by
    // the start of the translated text.
    QTest::newRow("failed") << Backend::Role::Creator << true << u"failed:"_s << u"/contacts"_s;
}

void TestChannelProfile::disband()
{
    QFETCH(Backend::Role, role);
    QFETCH(bool, dropped);
    QFETCH(QString, snack);
    QFETCH(QString, location);
    const QString channel = makeChannel(role);
    if (dropped) {
        m_env.account().server()->override("DELETE", u"/chat/%1"_s.arg(channel), ServerReply::drop());
    }
    // Starting from /contacts makes the move to /home a visible change.
    m_env.router().push(u"/contacts"_s);
    ChannelProfilePage *page = open(channel);
    ProfileActionSheet *confirm = page->showDisbandDialog();
    QVERIFY(confirm);
    QCOMPARE(confirm->options().title, nimbrel::tr(u"gc_dissolve_title"_s, {{u"name", u"Radio"_s}}));
    QCOMPARE(confirm->options().message, nimbrel::tr(u"gc_dissolve_channel_message"_s));
    confirm->entries().at(0)->click();
    // The fetched column named snack hides the method of that name, hence this->. The clock has to
    // advance because the dropped request is retried before the failure is shown.
    QVERIFY(waitAdvancing([&] { return this->snack().has_value(); }));
    if (snack == u"failed:"_s) {
        // The message contains an error text that the test does not fix. It is translated with an
        // empty error, and only the first six characters are compared.
        const QString prefix = nimbrel::tr(u"gc_dissolve_failed"_s, {{u"error", u""_s}});
        QVERIFY2(this->snack()->message.startsWith(prefix.trimmed().left(6)),
                 qPrintable(this->snack()->message));
    } else {
        QCOMPARE(this->snack()->message, snack);
    }
    QVERIFY(channelProfileWaitFor([&] { return m_env.router().location() == location; }));
    // The server must have disbanded the channel in the accepted row and in no other.
    QCOMPARE(backend().chat(channel)->dissolved, location == u"/home"_s);
}

void TestChannelProfile::report_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("reason");
    // The number is the entry's position in the sheet, and the reason is the word sent to the
    // server. Changing the order of the entries means changing these rows.
    QTest::newRow("spam") << 0 << u"spam"_s;
    QTest::newRow("fake") << 1 << u"fake"_s;
    QTest::newRow("violence") << 2 << u"violence"_s;
    QTest::newRow("porn") << 3 << u"porn"_s;
    QTest::newRow("other") << 4 << u"other"_s;
}

void TestChannelProfile::report()
{
    QFETCH(int, entry);
    QFETCH(QString, reason);
    const QString channel = makeChannel(Backend::Role::None);
    ChannelProfilePage *page = open(channel);
    QTest::mouseClick(page->findChild<ProfileCell *>(u"channelReport"_s), Qt::LeftButton);
    ProfileActionSheet *sheet = sheetNamed(u"channelReportSheet"_s);
    QVERIFY(sheet);
    QCOMPARE(sheet->options().title, nimbrel::tr(u"report"_s));
    QCOMPARE(titles(sheet),
             (QStringList{nimbrel::tr(u"gc_report_spam"_s), nimbrel::tr(u"gc_report_fake"_s),
                          nimbrel::tr(u"gc_report_violence"_s), nimbrel::tr(u"gc_report_porn"_s),
                          nimbrel::tr(u"gc_report_other"_s)}));
    sheet->entries().at(entry)->click();
    QVERIFY(channelProfileWaitFor([&] { return snack().has_value(); }));
    QCOMPARE(snack()->message, nimbrel::tr(u"gc_report_submitted"_s));
    const QList<ServerRequest> sent = requests("POST", u"/report"_s);
    QCOMPARE(sent.size(), 1);
    // The body is compared byte for byte, so the order of the fields and the empty description are
    // part of what is checked.
    QCOMPARE(sent.first().body,
             u"{\"target_id\":\"%1\",\"target_type\":\"channel\",\"reason\":\"%2\",\"description\":\"\"}"_s
                 .arg(channel, reason)
                 .toUtf8());
    // Looks at what the server stored, which shows that it accepted the report and did not merely
    // receive it.
    const QList<server::channel_routes::Report> kept = server::channel_routes::reports(backend());
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().reason, reason);
}

void TestChannelProfile::reportRefused()
{
    const QString channel = makeChannel(Backend::Role::None);
    m_env.account().server()->override("POST", u"/report"_s,
                                       ServerReply::failure(429, 429, u"You reported too often"_s));
    ChannelProfilePage *page = open(channel);
    // Calls the submit step directly and skips the sheet, which report() already covers.
    auto reporting = page->submitReport(u"spam"_s);
    QCoro::waitFor(reporting);
    QVERIFY(snack());
    // A refusal shows the server's own words, not a general failure text.
    QCOMPARE(snack()->message, u"You reported too often"_s);
}

void TestChannelProfile::unsubscribeLeavesAndClosesTheConversation()
{
    const QString channel = makeChannel(Backend::Role::Member);
    ProviderContainer &c = m_env.account().container();
    openDesktopChat(c, channel, u"Radio"_s, std::nullopt, ChatType::Channel);
    // Confirms that the channel is selected first; otherwise the empty selection at the end would
    // prove nothing.
    QCOMPARE(c.read(selectedChatIdProvider).state(), std::optional<QString>(channel));
    ChannelProfilePage *page = open(channel);
    ProfileActionSheet *confirm = page->showLeaveDialog();
    QVERIFY(confirm);
    QCOMPARE(confirm->options().title, nimbrel::tr(u"gc_unsubscribe_title"_s, {{u"name", u"Radio"_s}}));
    confirm->entries().at(0)->click();
    // The click only starts the work, so both results are waited for: first alice's membership
    // goes on the server, then the open conversation is closed.
    QVERIFY(channelProfileWaitFor([&] { return !backend().chat(channel)->member(uuidOf(u"alice"_s)); }));
    QVERIFY(channelProfileWaitFor([&] { return !c.read(selectedChatIdProvider).state().has_value(); }));
}

void TestChannelProfile::editSetsThePanel()
{
    ChannelProfilePage *page = open(makeChannel(Backend::Role::Admin), Presentation::Standalone);
    // Edit is the first entry of an admin's menu, as roleTable() checks.
    page->showMoreMenu()->entries().at(0)->click();
    const DesktopProfileInfo panel = providerContainer().read(desktopProfileProvider).state();
    // Editing opens in the desktop side panel even though this page was shown on its own. The
    // panel must carry the channel's id and name along with its type.
    QCOMPARE(panel.type, DesktopPanelType::channelEdit);
    QCOMPARE(panel.id, page->channelId());
    QCOMPARE(panel.name, std::optional<QString>(u"Radio"_s));
}

void TestChannelProfile::adminCellsOpenTheirPages()
{
    m_env.router().push(u"/contacts"_s);
    // Page changes are animated, and this ends the running one. It is repeated after each step so
    // that topPage() gives the page that was just opened or uncovered.
    m_env.navigator().finishTransition();
    // Approval must be on, or the requests cell clicked further down would not exist.
    ChannelProfilePage *page = open(makeChannel(Backend::Role::Admin, true));
    QTest::mouseClick(page->findChild<ProfileCell *>(u"channelSubscribers"_s), Qt::LeftButton);
    m_env.navigator().finishTransition();
    QVERIFY(qobject_cast<SubscriberListPage *>(m_env.navigator().topPage()));
    // Goes back to the profile, whose page object is still alive and is used for the second click.
    m_env.navigator().maybePop();
    m_env.navigator().finishTransition();
    QTest::mouseClick(page->findChild<ProfileCell *>(u"channelSubscribeRequests"_s), Qt::LeftButton);
    m_env.navigator().finishTransition();
    auto *requests = qobject_cast<JoinRequestsPage *>(m_env.navigator().topPage());
    QVERIFY(requests);
    // The same page class is told here that it serves a channel, and the title must speak of
    // subscribing accordingly.
    QVERIFY(requests->isChannel());
    QCOMPARE(requests->title(), nimbrel::tr(u"gc_subscribe_requests"_s));
}

void TestChannelProfile::back_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::newRow("in the panel") << true;
    QTest::newRow("as a page") << false;
}

void TestChannelProfile::back()
{
    QFETCH(bool, embedded);
    const QString channel = makeChannel(Backend::Role::Member);
    ProviderContainer &c = m_env.account().container();
    if (embedded) {
        // Marks the panel as open, so the closed state after the click is a real change.
        c.read(desktopProfileProvider).set({.type = DesktopPanelType::channelProfile, .id = channel});
        ChannelProfilePage *page = open(channel, Presentation::Embedded);
        page->topBar()->backButton()->click();
        QVERIFY(c.read(desktopProfileProvider).state().isClosed());
    } else {
        // This page is built by the router from its address and not by open(), which also checks
        // that the name is read from the query.
        m_env.router().push(u"/channel/%1/profile?name=Radio"_s.arg(channel));
        m_env.navigator().finishTransition();
        drainEvents();
        auto *page = qobject_cast<ChannelProfilePage *>(m_env.navigator().topPage());
        QVERIFY(page);
        QCOMPARE(page->name(), std::optional<QString>(u"Radio"_s));
        page->topBar()->backButton()->click();
        m_env.navigator().finishTransition();
        // Going back removes the pushed page and uncovers /home, where the router was before.
        QVERIFY(channelProfileWaitFor([&] { return m_env.router().location() == u"/home"_s; }));
    }
}

void TestChannelProfile::officialBadge()
{
    const QString plain = makeChannel(Backend::Role::Member);
    const QString official = makeChannel(Backend::Role::Member);
    // The setting lists channel ids. Both channels have the same name and role, so the id is the
    // only thing that can tell them apart. It is set before the page opens.
    backend().settings()["official_channels"] = Json::array({official.toStdString()});
    ChannelProfilePage *page = open(official);
    QVERIFY(channelProfileWaitFor(
        [&] { return page->findChild<QWidget *>(u"channelOfficialBadge"_s) != nullptr; }));
    // The first page is removed so that the second lookup deals with one page only.
    delete page;
    page = open(plain);
    // An absent badge cannot be waited for, so pending work is finished first; a badge that
    // arrives late would then be found.
    m_env.account().settle();
    drainEvents();
    QVERIFY(!page->findChild<QWidget *>(u"channelOfficialBadge"_s));
}

void TestChannelProfile::headerCollapsesAbove110()
{
    // Does not use open(), whose window is 900 high. At 400 the content is taller than the view
    // and can scroll.
    auto *page = m_env.show(new ChannelProfilePage(makeChannel(Backend::Role::Admin, true), u"Radio"_s,
                                                   std::nullopt, Presentation::Standalone),
                            QSize(480, 400));
    channelProfileWaitFor([&] { return page->phase() == ChannelDetailsPhase::Loaded; });
    drainEvents();
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    // A scroll bar limits setValue() to its maximum, so with less room the position 111 might
    // never be reached.
    QVERIFY(bar->maximum() > 200);
    // The limit itself still counts as open: 110 keeps the header and 111 collapses it.
    bar->setValue(110);
    QVERIFY(!page->headerCollapsed());
    bar->setValue(111);
    QVERIFY(page->headerCollapsed());
}

void TestChannelProfile::screenshots()
{
    // Saves one picture for each of three roles in both themes, plus the owner's menu in each
    // theme: 3 x 2 + 2 = 8 files.
    const QString subscribed = makeChannel(Backend::Role::Member, false, 20);
    const QString administered = makeChannel(Backend::Role::Admin, true, 20);
    const QString owned = makeChannel(Backend::Role::Creator, true, 20);
    backend().findChat(subscribed)->username = u"riverbank_radio"_s;
    backend().findChat(administered)->username = u"riverbank_radio"_s;
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        // Set before the page is created, so the page is built in the theme that names its file.
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Light ? u"light"_s : u"dark"_s;
        for (const auto &[id, name] : {std::pair{subscribed, u"subscriber"_s},
                                       std::pair{administered, u"admin"_s}, std::pair{owned, u"owner"_s}}) {
            ChannelProfilePage *page = open(id);
            QVERIFY(saveScreenshot(m_env.window(), u"channel_profile_%1_%2"_s.arg(name, suffix)));
            if (name == u"owner"_s) {
                page->showMoreMenu();
                // Moves the test clock by 4 x 200 = 800 ms while also letting about 400 ms of real
                // time pass, so the sheet has come to rest and been painted before the picture is
                // taken.
                for (int i = 0; i < 4; ++i) {
                    m_env.account().clock().advance(200ms);
                    QTest::qWait(100); // the slide runs on the animation clock
                }
                QVERIFY(saveScreenshot(m_env.window(), u"channel_profile_menu_%1"_s.arg(suffix)));
                // The sheet is closed and its animation run out before the page beneath it is
                // deleted.
                ModalRoute::of(sheetNamed(u"channelMoreSheet"_s))->close();
                m_env.account().clock().advance(400ms);
            }
            delete page;
            // Lets timers of the deleted page and leftover events run out before the next page is
            // shown in the same window.
            m_env.account().clock().advance(1s);
            drainEvents();
        }
    }
}

NIMBREL_TEST_MAIN(TestChannelProfile)
#include "tst_channel_profile.moc"
