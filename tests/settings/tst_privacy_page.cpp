/*
 * Opens the privacy page in the contacts test environment and compares row texts, requests,
 * preferences and haptics. m_env holds the account, window and navigator, and openPage() puts the
 * page into m_page, which the helpers read, so it has to be called before them. Many tests hold a
 * reply back with ServerReply::hang(): they wait until the request has arrived, look at the row
 * meanwhile and then release an answer. Timed steps run on the account's clock, which the helpers
 * advance before they drain the events.
 */
#include "contacts/contacts_screen_env.h"
#include "support/manual_clock.h"
#include "support/recording_alert_feedback.h"
#include "support/recording_preference_store.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/snack_bar_host.h>
#include <features/real_name/pages/real_name_page.h>
#include <features/settings/pages/blocked_users_page.h>
#include <features/settings/pages/devices_page.h>
#include <features/settings/pages/privacy_settings_page.h>
#include <features/settings/providers/device_count_provider.h>
#include <features/settings/providers/privacy_settings_provider.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::ServerReply;

namespace {

const QString kPrivacyPageBlocked = u"/user/blocked"_s;
const QString kPrivacyPageDevices = u"/user/devices"_s;
const QString kRealName = u"/user/real-name"_s;
const QString kPrivacyPagePrivacy = u"/user/privacy"_s;
// What a row shows in place of its value while the first request is under way.
const QString kDots = u"..."_s;
constexpr auto kPrivacyPageWait = 5s;
const QSize kPrivacyPageWindowSize(480, 1100);

// Builds the body of a blocked-users reply with count entries: 3 gives the ids 100 to 102 and the
// names u0 to u2, 0 gives an empty list. The page shows the number of entries, so their content
// does not matter to these tests.
Json blockedList(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back({{"user_id", 100 + i}, {"username", "u" + std::to_string(i)}});
    }
    return {{"list", list}};
}

} // namespace

// The privacy and security page: the values its rows show and when they show "...", the pickers and
// what they send, the sub-pages it opens on the root navigator, and ending the other sessions.
class TestPrivacyPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void rowsShowTheStoredLabels_data();
    void rowsShowTheStoredLabels();
    void blockedCountShowsDotsOnlyUntilTheFirstReply_data();
    void blockedCountShowsDotsOnlyUntilTheFirstReply();
    void closingBlockedUsersReloadsTheCountWithoutDots();
    void deviceCountShowsDotsWhileLoading();
    void realNameStatus_data();
    void realNameStatus();
    void pickerHeaders_data();
    void pickerHeaders();
    void pickingNobodyShowsItAtOnceAndReportsTheServersAnswer();
    void aRefusedChoiceComesBackWithTheServersMessage();
    void theSwitchGivesASelectionHapticAndSendsOneMember();
    void subPagesOpenOnTheRootNavigatorWhenEmbedded_data();
    void subPagesOpenOnTheRootNavigatorWhenEmbedded();
    void closingTheDevicesPageCountsAgain();
    void endingTheOtherSessions_data();
    void endingTheOtherSessions();
    void standaloneHasATitleBar();
    void screenshots();

private:
    SignedInAccount &account() { return m_env.account(); }
    // The cast is unchecked: it relies on the environment having registered a recording store as
    // its PreferenceStore before this is called.
    RecordingPreferenceStore &prefs()
    {
        return static_cast<RecordingPreferenceStore &>(*platform().find<PreferenceStore>());
    }
    // Opening again replaces m_page, so a row or switch taken from the former page must not be
    // used afterwards.
    void openPage(Presentation presentation = Presentation::Embedded)
    {
        m_page = m_env.show(new PrivacySettingsPage(presentation), kPrivacyPageWindowSize);
    }
    // Lets the account settle at each poll so that replies can reach the page. Callers ignore the
    // result and compare the row once more, since QCOMPARE then prints the actual and the expected
    // text on a failure.
    bool waitForValue(const QString &row, const QString &value)
    {
        return TestServer::waitUntil(
            [&] {
                account().settle();
                return m_page->rowValue(row) == value;
            },
            kPrivacyPageWait);
    }
    // An empty string stands both for no host and for no message, so a test can check with
    // isEmpty() that nothing is shown.
    QString snack() const
    {
        SnackBarHost *host = SnackBarHost::of(m_page);
        const auto options = host ? host->currentOptions() : std::nullopt;
        return options ? options->message : QString();
    }
    // Time runs on meanwhile: a dropped request is tried again on the clock.
    bool waitForSnack(const QString &text)
    {
        return TestServer::waitUntil(
            [&] {
                // One second for a poll: a retry due in three seconds is reached after three polls
                // instead of being waited for in real time.
                account().clock().advance(1s);
                account().settle();
                return snack() == text;
            },
            kPrivacyPageWait);
    }
    // The picker on screen; nullptr when none shows.
    QWidget *picker()
    {
        QWidget *found = nullptr;
        TestServer::waitUntil(
            [&] { return (found = m_env.window().findChild<QWidget *>(u"settingsOptions"_s)); },
            kPrivacyPageWait);
        return found;
    }
    // Chooses by the stored text, which is part of the row's object name, and not by the
    // translated label: 无 is looked up as settingsOption_无. The clock then runs on for a second
    // and the events are drained, so that what the choice set off can take place before the test
    // goes on.
    void pick(const QString &value)
    {
        QWidget *sheet = picker();
        QVERIFY(sheet);
        auto *row = sheet->findChild<QAbstractButton *>(u"settingsOption_"_s + value);
        QVERIFY(row);
        row->click();
        account().clock().advance(1s);
        drainEvents();
    }
    // Finds the dialog and its buttons by names built from one stem: terminateOthers gives
    // terminateOthersDialog, terminateOthersConfirm and terminateOthersCancel. Returns false when
    // the dialog does not appear in time or has no such button, which the caller turns into a test
    // failure.
    bool answer(const QString &name, bool yes)
    {
        QWidget *dialog = nullptr;
        if (!TestServer::waitUntil(
                [&] { return (dialog = m_env.window().findChild<QWidget *>(name + u"Dialog"_s)) != nullptr; },
                kPrivacyPageWait)) {
            return false;
        }
        auto *button = dialog->findChild<QPushButton *>(name + (yes ? u"Confirm"_s : u"Cancel"_s));
        if (!button) {
            return false;
        }
        button->click();
        account().clock().advance(1s);
        drainEvents();
        return true;
    }
    // Pops the page and ends the transition at once. The events are drained last, so that work
    // waiting for the page to close can start.
    void closeTopPage()
    {
        m_env.navigator().maybePop();
        m_env.navigator().finishTransition();
        drainEvents();
    }

    ContactsScreenEnv m_env;
    // Null between tests; openPage() sets it and cleanup() clears it.
    PrivacySettingsPage *m_page = nullptr;
};

void TestPrivacyPage::init()
{
    QVERIFY(m_env.start(u"alice"_s));
}

void TestPrivacyPage::cleanup()
{
    // Cleared before the environment goes down, so the pointer does not outlive the page.
    m_page = nullptr;
    m_env.reset();
}

void TestPrivacyPage::rowsShowTheStoredLabels_data()
{
    // A row of data pairs a preference key with the page row that shows it. The two names can
    // differ, as privacy_last_seen and online_status do.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("labelKey"); // empty: the stored text as it is

    QTest::newRow("everyone") << u"privacy_last_seen"_s << u"所有人"_s << u"online_status"_s
                              << u"st_privacy_everyone"_s;
    QTest::newRow("contacts") << u"privacy_phone"_s << u"联系人"_s << u"phone_number"_s
                              << u"st_privacy_contacts"_s;
    QTest::newRow("nobody") << u"privacy_groups"_s << u"无"_s << u"groups"_s << u"st_privacy_nobody"_s;
    // Two stored texts mean nobody, 无 and 没有人, and both have to show the same label.
    QTest::newRow("the older nobody")
        << u"privacy_phone"_s << u"没有人"_s << u"phone_number"_s << u"st_privacy_nobody"_s;
    // A text without a label is shown unchanged; the empty label key tells the test to expect the
    // stored text itself.
    QTest::newRow("an unknown text as it is")
        << u"privacy_last_seen"_s << u"Friends of friends"_s << u"online_status"_s << QString();
    QTest::newRow("a period") << u"privacy_auto_delete"_s << u"12 个月"_s << u"auto_delete_account"_s
                              << u"st_period_12_months"_s;
}

void TestPrivacyPage::rowsShowTheStoredLabels()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, row);
    QFETCH(QString, labelKey);

    const QString shown = labelKey.isEmpty() ? stored : nimbrel::tr(labelKey);
    // Seeded before the page opens, so that its first load finds the value.
    prefs().seed(key, stored);
    openPage();
    waitForValue(row, shown);
    QCOMPARE(m_page->rowValue(row), shown);
}

void TestPrivacyPage::blockedCountShowsDotsOnlyUntilTheFirstReply_data()
{
    // The last three rows agree on 0: a reply without a list, a failure and a list of the wrong
    // type all have to end the dots.
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<QString>("shown");

    QTest::newRow("three entries") << ServerReply::ok(blockedList(3)) << u"3"_s;
    QTest::newRow("no list") << ServerReply::ok(Json::object()) << u"0"_s;
    QTest::newRow("a failure keeps 0") << ServerReply::failure(500, 500, u"boom"_s) << u"0"_s;
    QTest::newRow("a list that is not one") << ServerReply::ok({{"list", "x"}}) << u"0"_s;
}

void TestPrivacyPage::blockedCountShowsDotsOnlyUntilTheFirstReply()
{
    QFETCH(ServerReply, reply);
    QFETCH(QString, shown);

    // The held reply keeps the page in its first load for as long as the test needs; otherwise the
    // dots could be gone before they are read.
    account().server()->override("GET", kPrivacyPageBlocked, ServerReply::hang());
    openPage();
    // The request has to have arrived, or there would be nothing to release below.
    QVERIFY(account().server().waitForHanging());
    QCOMPARE(m_page->rowValue(u"blocked_users"_s), kDots);
    account().server()->releaseHanging(reply);
    waitForValue(u"blocked_users"_s, shown);
    QCOMPARE(m_page->rowValue(u"blocked_users"_s), shown);
    QVERIFY(!m_page->isLoadingBlocked());
}

void TestPrivacyPage::closingBlockedUsersReloadsTheCountWithoutDots()
{
    account().server()->override("GET", kPrivacyPageBlocked, ServerReply::ok(blockedList(2)));
    openPage();
    waitForValue(u"blocked_users"_s, u"2"_s);
    QCOMPARE(m_page->rowValue(u"blocked_users"_s), u"2"_s);
    m_page->openBlockedUsers();
    m_env.navigator().finishTransition();
    QVERIFY(qobject_cast<BlockedUsersPage *>(m_env.navigator().topPage()));
    // Set before the page closes, so that the reload stays open while the old count is compared.
    account().server()->override("GET", kPrivacyPageBlocked, ServerReply::hang());
    // More requests than this number prove that the page asked again; the unchanged 2 alone would
    // look the same without a reload.
    const int before = int(account().server()->requestsTo("GET", kPrivacyPageBlocked).size());
    closeTopPage();
    QVERIFY(TestServer::waitUntil(
        [&] { return account().server()->requestsTo("GET", kPrivacyPageBlocked).size() > qsizetype(before); },
        kPrivacyPageWait));
    QCOMPARE(m_page->rowValue(u"blocked_users"_s), u"2"_s); // the old count stays meanwhile
    // The override goes first so that later requests are not held as well. The one on hold then
    // gets a list with a single entry.
    account().server()->clearOverrides();
    account().server()->releaseHanging(ServerReply::ok(blockedList(1)));
    waitForValue(u"blocked_users"_s, u"1"_s);
    QCOMPARE(m_page->rowValue(u"blocked_users"_s), u"1"_s);
}

void TestPrivacyPage::deviceCountShowsDotsWhileLoading()
{
    account().server()->override("GET", kPrivacyPageDevices, ServerReply::hang());
    openPage();
    QVERIFY(account().server().waitForHanging());
    QCOMPARE(m_page->rowValue(u"active_sessions"_s), kDots);
    // The order matters: the hold is lifted, a failure is set for further requests, and then the
    // held one is released. A repeated request would otherwise hang again or get a different
    // answer.
    account().server()->clearOverrides();
    account().server()->override("GET", kPrivacyPageDevices, ServerReply::failure(500, 500, u"boom"_s));
    account().server()->releaseHanging(ServerReply::failure(500, 500, u"boom"_s));
    // A failed count shows one device.
    waitForValue(u"active_sessions"_s, u"1 "_s + nimbrel::tr(u"devices_count"_s));
    QCOMPARE(m_page->rowValue(u"active_sessions"_s), u"1 "_s + nimbrel::tr(u"devices_count"_s));
}

void TestPrivacyPage::realNameStatus_data()
{
    // The number comes in the server's reply and picks the text: 1 approved, 0 pending, 2
    // rejected, -1 none. 0 is thus a real status and must not be taken for a missing one.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("key");

    QTest::newRow("approved") << 1 << u"rn_status_approved"_s;
    QTest::newRow("pending") << 0 << u"rn_status_pending"_s;
    QTest::newRow("rejected") << 2 << u"rn_status_rejected"_s;
    QTest::newRow("none") << -1 << u"rn_status_none"_s;
}

void TestPrivacyPage::realNameStatus()
{
    QFETCH(int, status);
    QFETCH(QString, key);

    // Held first so that the dots can be seen; after that the released request and a possible
    // later one get the same status.
    account().server()->override("GET", kRealName, ServerReply::hang());
    openPage();
    QVERIFY(account().server().waitForHanging());
    QCOMPARE(m_page->rowValue(u"rn_title"_s), kDots);
    account().server()->clearOverrides();
    account().server()->override("GET", kRealName, ServerReply::ok({{"status", status}}));
    account().server()->releaseHanging(ServerReply::ok({{"status", status}}));
    waitForValue(u"rn_title"_s, nimbrel::tr(key));
    QCOMPARE(m_page->rowValue(u"rn_title"_s), nimbrel::tr(key));
}

void TestPrivacyPage::pickerHeaders_data()
{
    // Data functions run before init(), so these headers are translated with the language current
    // at that time. It has to be the one the page uses later.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("header");

    QTest::newRow("online status") << u"online_status"_s
                                   << nimbrel::tr(u"st_who_can_see"_s,
                                                  {{u"title"_s, nimbrel::tr(u"online_status"_s)}});
    QTest::newRow("phone") << u"phone_number"_s
                           << nimbrel::tr(u"st_who_can_see"_s,
                                          {{u"title"_s, nimbrel::tr(u"phone_number"_s)}});
    // Groups and auto delete have sentences of their own, while the two rows above put the row's
    // title into a common one.
    QTest::newRow("groups") << u"groups"_s << nimbrel::tr(u"who_can_add_to_group"_s);
    QTest::newRow("auto delete") << u"auto_delete_account"_s << nimbrel::tr(u"st_auto_delete_time"_s);
}

void TestPrivacyPage::pickerHeaders()
{
    QFETCH(QString, row);
    QFETCH(QString, header);

    openPage();
    // Created after the page is open and right before the click, so what it records belongs to
    // opening the picker.
    RecordingAlertFeedback haptics;
    m_page->row(row)->click();
    QWidget *sheet = picker();
    QVERIFY(sheet);
    QCOMPARE(sheet->findChild<QLabel *>(u"settingsOptionHeader"_s)->text(), header);
    QVERIFY(!haptics.haptics.isEmpty());
    QCOMPARE(haptics.haptics.first(), HapticKind::Selection);
    // The current value carries the check mark: the defaults are everyone, contacts and 6 months.
    const QString current = row == u"phone_number"          ? u"联系人"_s
                            : row == u"auto_delete_account" ? u"6 个月"_s
                                                            : u"所有人"_s;
    // The period picker offers four options, the other pickers three. The count takes in all
    // buttons of the sheet, so an added button that is not an option would change it.
    QCOMPARE(sheet->findChildren<QAbstractButton *>().size(), row == u"auto_delete_account" ? 4 : 3);
    QVERIFY(sheet->findChild<QAbstractButton *>(u"settingsOption_"_s + current));
    // Closes the sheet without a choice, which must not send a PUT.
    ModalRoute::of(sheet)->close();
    account().clock().advance(1s);
    drainEvents();
    QCOMPARE(account().server()->requestsTo("PUT", kPrivacyPagePrivacy).size(), 0);
}

void TestPrivacyPage::pickingNobodyShowsItAtOnceAndReportsTheServersAnswer()
{
    openPage();
    // Holding the reply separates two moments: the row changes with the choice, the message waits
    // for the server.
    account().server()->override("PUT", kPrivacyPagePrivacy, ServerReply::hang());
    // Spawned and not waited for, as the test itself has to make the choice in the sheet.
    spawn(u"test", m_page->showPrivacyPicker(u"phone_number"_s));
    pick(u"无"_s);
    QCOMPARE(m_page->rowValue(u"phone_number"_s), nimbrel::tr(u"st_privacy_nobody"_s));
    QVERIFY(account().server().waitForHanging());
    QVERIFY(snack().isEmpty()); // not before the server took it
    account().server()->clearOverrides();
    account().server()->releaseHanging();
    QVERIFY(
        waitForSnack(nimbrel::tr(u"st_privacy_updated"_s, {{u"title"_s, nimbrel::tr(u"phone_number"_s)}})));
    // Comparing the bytes proves that a single member is sent, with the stored Chinese text and
    // not the translated label. The preference checked next has to hold the same text.
    QCOMPARE(dumpJson(*account().server()->requestsTo("PUT", kPrivacyPagePrivacy).last().json),
             QByteArray(R"({"phone_visibility":"无"})"));
    QCOMPARE(prefs().value(u"privacy_phone"_s), QVariant(u"无"_s));
}

void TestPrivacyPage::aRefusedChoiceComesBackWithTheServersMessage()
{
    openPage();
    account().server()->override("PUT", kPrivacyPagePrivacy, ServerReply::failure(400, 400, u"Not now"_s));
    spawn(u"test", m_page->showAutoDeletePicker());
    pick(u"1 个月"_s);
    QVERIFY(waitForSnack(u"Not now"_s));
    // The 6 months from before the choice have to be back in place of the refused 1 month.
    QCOMPARE(m_page->rowValue(u"auto_delete_account"_s), PrivacySettingsService::valueLabel(u"6 个月"_s));
}

void TestPrivacyPage::theSwitchGivesASelectionHapticAndSendsOneMember()
{
    openPage();
    // The first load has to be over before the click, or its answer could arrive afterwards and
    // change the switch under test.
    QVERIFY(account().server().waitForRequests("GET", kPrivacyPagePrivacy));
    account().settle();
    QVERIFY(m_page->friendVerificationSwitch()->isChecked());
    RecordingAlertFeedback haptics;
    m_page->friendVerificationSwitch()->click();
    QVERIFY(account().server().waitForRequests("PUT", kPrivacyPagePrivacy));
    // The whole list is compared, so a second haptic would fail as well as a missing one.
    QCOMPARE(haptics.haptics, QList<HapticKind>{HapticKind::Selection});
    QCOMPARE(dumpJson(*account().server()->requestsTo("PUT", kPrivacyPagePrivacy).last().json),
             QByteArray(R"({"friend_verification":false})"));
    QVERIFY(!m_page->friendVerificationSwitch()->isChecked());
}

void TestPrivacyPage::subPagesOpenOnTheRootNavigatorWhenEmbedded_data()
{
    QTest::addColumn<QString>("row");
    // The class name with its namespace, in the form the meta-object reports it.
    QTest::addColumn<QString>("type");

    QTest::newRow("real name") << u"rn_title"_s << u"nimbrel::RealNamePage"_s;
    QTest::newRow("devices") << u"active_sessions"_s << u"nimbrel::DevicesPage"_s;
    QTest::newRow("blocked users") << u"blocked_users"_s << u"nimbrel::BlockedUsersPage"_s;
}

void TestPrivacyPage::subPagesOpenOnTheRootNavigatorWhenEmbedded()
{
    QFETCH(QString, row);
    QFETCH(QString, type);

    openPage(Presentation::Embedded);
    // The stack has to grow by exactly one; taking the count first leaves open how many pages lie
    // below.
    const int pages = int(m_env.navigator().pages().size());
    m_page->row(row)->click();
    m_env.navigator().finishTransition();
    QCOMPARE(int(m_env.navigator().pages().size()), pages + 1);
    QCOMPARE(QString::fromLatin1(m_env.navigator().topPage()->metaObject()->className()), type);
    // The embedded page has to open the devices page as a standalone one. For the other two rows
    // the cast gives nullptr and this check is skipped.
    if (auto *devices = qobject_cast<DevicesPage *>(m_env.navigator().topPage())) {
        QCOMPARE(devices->presentation(), Presentation::Standalone);
    }
}

void TestPrivacyPage::closingTheDevicesPageCountsAgain()
{
    openPage();
    // The first count has to be in before the devices page opens, so that its request is not
    // mistaken for the later one.
    waitForValue(u"active_sessions"_s, u"1 "_s + nimbrel::tr(u"devices_count"_s));
    QCOMPARE(m_page->rowValue(u"active_sessions"_s), u"1 "_s + nimbrel::tr(u"devices_count"_s));
    m_page->openDevices();
    m_env.navigator().finishTransition();
    // The client shares identical requests in flight: the count asked on closing must not meet the
    // devices page's own load still on its way.
    auto *devices = qobject_cast<DevicesPage *>(m_env.navigator().topPage());
    QVERIFY(devices);
    QVERIFY(TestServer::waitUntil(
        [&] {
            account().settle();
            return devices->body() == DevicesPage::Body::List;
        },
        kPrivacyPageWait));
    // Taken once the list is shown, so the devices page's own load is already included and a
    // larger number points to the close.
    const qsizetype before = account().server()->requestsTo("GET", kPrivacyPageDevices).size();
    closeTopPage();
    QVERIFY(TestServer::waitUntil(
        [&] {
            account().settle();
            return account().server()->requestsTo("GET", kPrivacyPageDevices).size() > before;
        },
        kPrivacyPageWait));
}

void TestPrivacyPage::endingTheOtherSessions_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<ServerReply>("reply");
    // Empty for the cancelled row, which returns before the message is used.
    QTest::addColumn<QString>("message");

    QTest::newRow("cancelled") << false << ServerReply::ok() << QString();
    QTest::newRow("ended") << true << ServerReply::ok() << nimbrel::tr(u"st_other_sessions_terminated"_s);
    QTest::newRow("refused") << true << ServerReply::failure(403, 403, u"Not allowed"_s) << u"Not allowed"_s;
    // A dropped connection brings no message from the server, so the general retry text is
    // expected instead.
    QTest::newRow("dropped") << true << ServerReply::drop() << nimbrel::tr(u"st_operation_failed_retry"_s);
}

void TestPrivacyPage::endingTheOtherSessions()
{
    QFETCH(bool, yes);
    QFETCH(ServerReply, reply);
    QFETCH(QString, message);

    const QString path = u"/user/sessions/terminate-others"_s;
    account().server()->override("POST", path, reply);
    openPage();
    waitForValue(u"active_sessions"_s, u"1 "_s + nimbrel::tr(u"devices_count"_s));
    QCOMPARE(m_page->rowValue(u"active_sessions"_s), u"1 "_s + nimbrel::tr(u"devices_count"_s));
    // Taken after the first count has arrived, so a larger number later means that the page asked
    // again.
    const qsizetype counted = account().server()->requestsTo("GET", kPrivacyPageDevices).size();
    RecordingAlertFeedback haptics;
    // Spawned because the dialog has to be answered while this call is still waiting for it.
    spawn(u"test", m_page->showTerminateConfirm());
    QVERIFY(answer(u"terminateOthers"_s, yes));
    // value(0) gives a default value on an empty list, where first() would assert.
    QCOMPARE(haptics.haptics.value(0), HapticKind::Medium);
    // After a cancel no request may have left, and the checks on the reply below do not apply.
    if (!yes) {
        QCOMPARE(account().server()->requestsTo("POST", path).size(), 0);
        return;
    }
    QVERIFY(account().server().waitForRequests("POST", path));
    QVERIFY(waitForSnack(message));
    // The refused and dropped rows end with their message; a new count is expected after a
    // success.
    if (message == nimbrel::tr(u"st_other_sessions_terminated"_s)) {
        // The count is asked for again.
        QVERIFY(TestServer::waitUntil(
            [&] {
                account().settle();
                return account().server()->requestsTo("GET", kPrivacyPageDevices).size() > counted;
            },
            kPrivacyPageWait));
    }
}

void TestPrivacyPage::standaloneHasATitleBar()
{
    openPage(Presentation::Standalone);
    QVERIFY(m_page->findChild<QWidget *>(u"privacyBack"_s));
    QCOMPARE(m_page->findChild<QLabel *>(u"privacyTitle"_s)->text(), nimbrel::tr(u"privacy"_s));
    // Replaces the standalone page, so m_page now means the embedded one, which must not have a
    // back button.
    openPage(Presentation::Embedded);
    QVERIFY(!m_page->findChild<QWidget *>(u"privacyBack"_s));
}

void TestPrivacyPage::screenshots()
{
    // Fixes the blocked count at 2 for the pictures of both themes.
    account().server()->override("GET", kPrivacyPageBlocked, ServerReply::ok(blockedList(2)));
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        openPage(Presentation::Standalone);
        // Both counts have to be in before the picture is taken, so that it shows values and not
        // dots.
        waitForValue(u"blocked_users"_s, u"2"_s);
        QCOMPARE(m_page->rowValue(u"blocked_users"_s), u"2"_s);
        waitForValue(u"active_sessions"_s, u"1 "_s + nimbrel::tr(u"devices_count"_s));
        QCOMPARE(m_page->rowValue(u"active_sessions"_s), u"1 "_s + nimbrel::tr(u"devices_count"_s));
        const QString suffix = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        QVERIFY(saveScreenshot(m_env.window(), u"privacy_page_"_s + suffix));
        spawn(u"test", m_page->showPrivacyPicker(u"groups"_s));
        QVERIFY(picker());
        // The clock has to run first, or the picture could catch the sheet while it is still
        // opening.
        account().clock().advance(1s);
        drainEvents();
        QVERIFY(saveScreenshot(m_env.window(), u"privacy_picker_"_s + suffix));
        // Closed before the next theme, as picker() searches by name and could return the old
        // sheet.
        ModalRoute::of(picker())->close();
        account().clock().advance(1s);
        drainEvents();
    }
}

NIMBREL_TEST_MAIN(TestPrivacyPage)
#include "tst_privacy_page.moc"
