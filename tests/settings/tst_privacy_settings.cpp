/*
 * Runs the privacy settings service against a local test server, with a store that records the
 * preference writes. Each test gets its own signed-in account, scripts the server's replies with
 * override(), and then reads the service, whose first read from the container sends a GET.
 * Afterwards it compares three places that have to agree: the state in memory, the preference keys
 * written, and the bodies the server received. Replies that hang let a test hold one request open
 * while something else happens, which is how the races between reads and changes are played out.
 * An override of the GET therefore has to be in place before the first call to service().
 */
#include "support/manual_clock.h"
#include "support/recording_preference_store.h"
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/api/api_client.h>
#include <core/services/api/auth_service.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <features/settings/providers/privacy_settings_provider.h>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::ServerReply;

namespace {

const QString kPrivacySettingsPrivacy = u"/user/privacy"_s;
constexpr auto kPrivacySettingsWait = 5s;
constexpr int kReplyTime = 200; // ms
using Service = PrivacySettingsService;

} // namespace

// The privacy store: what it restores, what it takes from the server, what each change writes and
// sends, and that a change the server refuses does not stay on this device.
class TestPrivacySettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void startsFromTheDefaults();
    void adoptsOnlyABooleanFromTheServer_data();
    void adoptsOnlyABooleanFromTheServer();
    void aWrongTypedKeyKeepsEveryDefault();
    void updatesWriteAndSendOneMember_data();
    void updatesWriteAndSendOneMember();
    void theHeldValueChosenAgainStillSends();
    void aRefusedUpdateRollsBack_data();
    void aRefusedUpdateRollsBack();
    void noRollbackOverANewerChoice();
    void aLateServerReadDoesNotUndoTheSwitch();
    void readsTheSwitchAgainAtEverySignIn();
    void labels_data();
    void labels();

private:
    // The cast is unchecked, so it relies on the registered PreferenceStore being the recording
    // one.
    RecordingPreferenceStore &prefs()
    {
        return static_cast<RecordingPreferenceStore &>(*platform().find<PreferenceStore>());
    }
    // The first call creates the service and starts its GET, which is why some tests call it as a
    // bare statement.
    Service &service() { return m_account->container().read(privacySettingsProvider); }
    // Creates the store and waits until its server read is answered.
    void start()
    {
        service();
        // Seeing the GET arrive proves only that it was sent; the answer still has to travel back
        // before a test may read the state.
        QVERIFY(m_account->server().waitForRequests("GET", kPrivacySettingsPrivacy));
        // The reply crosses the loopback in real time.
        QTest::qWait(kReplyTime);
        m_account->settle();
    }
    // Gives the body of the newest PUT, or an empty Json when there was none or it carried no
    // JSON, so that a missing request shows up as a failed comparison and not as a null
    // dereference.
    Json lastPut() const
    {
        // server() is the TestServer with the waiting helpers, while its arrow operator reaches
        // the server behind it, which holds the overrides and the request log.
        const auto puts = m_account->server()->requestsTo("PUT", kPrivacySettingsPrivacy);
        return puts.isEmpty() || !puts.last().json ? Json() : *puts.last().json;
    }

    std::unique_ptr<SignedInAccount> m_account;
};

void TestPrivacySettings::init()
{
    // Qt Test calls init() before each test function and again before each data row, so a row
    // never sees the account of the one before it.
    m_account = std::make_unique<SignedInAccount>(u"alice"_s);
    QVERIFY(m_account->isReady());
}

void TestPrivacySettings::cleanup()
{
    // Some tests end with a GET still held open. It has to be let go before reset(), after which
    // m_account is null.
    m_account->server()->releaseHanging();
    m_account.reset();
}

// The GET is held open for the whole test, so what is compared is the state before any server
// answer. The literals pin the exact strings that count as defaults, which a comparison with
// PrivacySettings() alone would not do.
void TestPrivacySettings::startsFromTheDefaults()
{
    m_account->server()->override("GET", kPrivacySettingsPrivacy, ServerReply::hang());
    service();
    QVERIFY(m_account->server().waitForHanging());
    const PrivacySettings &s = service().state();
    QCOMPARE(s, PrivacySettings());
    QCOMPARE(s.lastSeenVisibility, u"所有人"_s);
    QCOMPARE(s.phoneVisibility, u"联系人"_s);
    QCOMPARE(s.autoDeleteAccount, u"6 个月"_s);
    QVERIFY(s.friendVerification);
    const QStringList written = prefs().writtenKeys();
    // Only keys starting with privacy_ are looked at, so other writes made while signing in do not
    // matter.
    QVERIFY(std::none_of(written.begin(), written.end(),
                         [](const QString &k) { return k.startsWith(u"privacy_"); }));
}

// The default is true, so a JSON false is the one value here that can show a change. Numbers and
// text are not converted, and the two visibility members are ignored even though they are well
// formed.
void TestPrivacySettings::adoptsOnlyABooleanFromTheServer_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("adopted");

    QTest::newRow("false adopts and stores") << QByteArray(R"({"friend_verification": false})") << true;
    QTest::newRow("0") << QByteArray(R"({"friend_verification": 0})") << false;
    QTest::newRow("1") << QByteArray(R"({"friend_verification": 1})") << false;
    QTest::newRow("the text false") << QByteArray(R"({"friend_verification": "false"})") << false;
    QTest::newRow("other members") << QByteArray(
                                          R"({"last_seen_visibility": "无", "phone_visibility": "无"})")
                                   << false;
    // Nothing differs from what is held, so nothing is written; adopted is false in that sense.
    QTest::newRow("the held value") << QByteArray(R"({"friend_verification": true})") << false;
}

void TestPrivacySettings::adoptsOnlyABooleanFromTheServer()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, adopted);

    m_account->server()->override("GET", kPrivacySettingsPrivacy, ServerReply::ok(*parseJson(data)));
    start();
    // Adopted means the switch went from true to false, hence the negation: with adopted true the
    // state must be false.
    QCOMPARE(service().state().friendVerification, !adopted);
    QCOMPARE(service().state().lastSeenVisibility, u"所有人"_s);
    QCOMPARE(prefs().writtenKeys().contains(u"privacy_friend_verification"_s), adopted);
    if (adopted) {
        QCOMPARE(prefs().value(u"privacy_friend_verification"_s), QVariant(false));
    }
}

// One bad entry discards the whole restore: privacy_phone holds a bool where text belongs, so the
// valid "无" under privacy_last_seen is dropped too and lastSeenVisibility stays "所有人". Both seeds
// have to be set before start(), because the service restores when it is created.
void TestPrivacySettings::aWrongTypedKeyKeepsEveryDefault()
{
    prefs().seed(u"privacy_last_seen"_s, u"无"_s);
    prefs().seed(u"privacy_phone"_s, true);
    m_account->server()->override("GET", kPrivacySettingsPrivacy,
                                  ServerReply::ok({{"friend_verification", false}}));
    start();
    PrivacySettings expected;
    expected.friendVerification = false; // the server step still ran
    QCOMPARE(service().state(), expected);
}

// The key on the device and the member sent to the server have different names, for instance
// privacy_last_seen and last_seen_visibility. The body is compared byte for byte, so it must be
// written without spaces.
void TestPrivacySettings::updatesWriteAndSendOneMember_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("online status") << 0 << u"privacy_last_seen"_s
                                   << QByteArray(R"({"last_seen_visibility":"无"})");
    QTest::newRow("phone") << 1 << u"privacy_phone"_s << QByteArray(R"({"phone_visibility":"无"})");
    QTest::newRow("groups") << 2 << u"privacy_groups"_s << QByteArray(R"({"group_invite_permission":"无"})");
    QTest::newRow("auto delete") << 3 << u"privacy_auto_delete"_s
                                 << QByteArray(R"({"auto_delete_account":"12 个月"})");
    QTest::newRow("friend verification")
        << 4 << u"privacy_friend_verification"_s << QByteArray(R"({"friend_verification":false})");
}

void TestPrivacySettings::updatesWriteAndSendOneMember()
{
    QFETCH(int, operation);
    QFETCH(QString, key);
    QFETCH(QByteArray, body);

    start();
    // Forgets writes made during start-up, so that the list checked below holds just the one key
    // of this update.
    prefs().clearWrites();
    // Starts just the update chosen by the row, as creating all five tasks up front would send
    // five requests.
    const auto run = [&]() -> QCoro::Task<PrivacyUpdate> {
        switch (operation) {
        case 0:
            return service().updateLastSeenVisibility(kPrivacyNobody);
        case 1:
            return service().updatePhoneVisibility(kPrivacyNobody);
        case 2:
            return service().updateGroupInvitePermission(kPrivacyNobody);
        case 3:
            return service().updateAutoDeleteAccount(u"12 个月"_s);
        default:
            return service().updateFriendVerification(false);
        }
    };
    const PrivacyUpdate result = QCoro::waitFor(run());
    QVERIFY(result.accepted);
    QCOMPARE(prefs().writtenKeys(), QStringList{key});
    QCOMPARE(dumpJson(lastPut()), body);
    // The local server keeps it for the account.
    const ApiResponse<Json> stored =
        QCoro::waitFor(m_account->container().read(apiClientProvider).get(kPrivacySettingsPrivacy));
    const Json sent = *parseJson(body);
    // The body has a single member, so begin() is that member, and its key finds the same value in
    // what a fresh GET returns.
    QCOMPARE((*stored.data)[sent.begin().key()], sent.begin().value());
}

// Contacts is already the default for the phone, yet the choice is still written and sent. A
// shortcut that skips equal values would break this.
void TestPrivacySettings::theHeldValueChosenAgainStillSends()
{
    start();
    prefs().clearWrites();
    const PrivacyUpdate result = QCoro::waitFor(service().updatePhoneVisibility(kPrivacyContacts));
    QVERIFY(result.accepted);
    QCOMPARE(prefs().writtenKeys(), QStringList{u"privacy_phone"_s});
    QCOMPARE(dumpJson(lastPut()), QByteArray(R"({"phone_visibility":"联系人"})"));
}

// With an empty message from the server, the result must carry the translated retry text instead,
// so the caller has something to show.
void TestPrivacySettings::aRefusedUpdateRollsBack_data()
{
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<QString>("message");

    QTest::newRow("refused with a message") << ServerReply::envelope(4003, u"Not now"_s) << u"Not now"_s;
    QTest::newRow("refused without one")
        << ServerReply::envelope(4003, QString()) << nimbrel::tr(u"st_operation_failed_retry"_s);
}

void TestPrivacySettings::aRefusedUpdateRollsBack()
{
    QFETCH(ServerReply, reply);
    QFETCH(QString, message);

    start();
    m_account->server()->override("PUT", kPrivacySettingsPrivacy, reply);
    // The task is kept without waiting, so the next line can see the new value while the PUT is
    // still unanswered.
    QCoro::Task<PrivacyUpdate> updating = service().updatePhoneVisibility(kPrivacyNobody);
    QCOMPARE(service().state().phoneVisibility, kPrivacyNobody); // at once
    const PrivacyUpdate result = QCoro::waitFor(std::move(updating));
    QVERIFY(!result.accepted);
    QCOMPARE(result.message, message);
    QCOMPARE(service().state().phoneVisibility, kPrivacyContacts);
    // The rollback has to reach the stored preference too, or the refused value would come back at
    // the next restore.
    QCOMPARE(prefs().value(u"privacy_phone"_s), QVariant(kPrivacyContacts));
}

// The phone goes from contacts to nobody (held), then to everyone (accepted), and only then is the
// first change refused. Rolling back to contacts would wipe out the accepted choice, so a refusal
// may undo only a value that is still its own.
void TestPrivacySettings::noRollbackOverANewerChoice()
{
    start();
    // The count of 1 limits the hang to the first PUT, so the second gets the server's normal
    // answer.
    m_account->server()->override("PUT", kPrivacySettingsPrivacy, ServerReply::hang(), 1);
    QCoro::Task<PrivacyUpdate> first = service().updatePhoneVisibility(kPrivacyNobody);
    // The first PUT must be the one held before the second is sent, otherwise the hang could catch
    // the wrong request.
    QVERIFY(m_account->server().waitForHanging());
    const PrivacyUpdate second = QCoro::waitFor(service().updatePhoneVisibility(kPrivacyEveryone));
    QVERIFY(second.accepted);
    m_account->server()->releaseHanging(ServerReply::envelope(4003, u"Not now"_s));
    QVERIFY(!QCoro::waitFor(std::move(first)).accepted);
    QCOMPARE(service().state().phoneVisibility, kPrivacyEveryone);
    QCOMPARE(prefs().value(u"privacy_phone"_s), QVariant(kPrivacyEveryone));
}

// The read was sent before the switch was turned off, so its true is out of date when it arrives.
// Taking it would turn the switch back on, both in memory and in the store.
void TestPrivacySettings::aLateServerReadDoesNotUndoTheSwitch()
{
    m_account->server()->override("GET", kPrivacySettingsPrivacy, ServerReply::hang());
    service();
    QVERIFY(m_account->server().waitForHanging());
    QVERIFY(QCoro::waitFor(service().updateFriendVerification(false)).accepted);
    m_account->server()->releaseHanging(ServerReply::ok({{"friend_verification", true}}));
    m_account->settle();
    QVERIFY(!service().state().friendVerification);
    QCOMPARE(prefs().value(u"privacy_friend_verification"_s), QVariant(false));
}

void TestPrivacySettings::readsTheSwitchAgainAtEverySignIn()
{
    start();
    QVERIFY(service().state().friendVerification);
    AuthService &auth = m_account->container().read(authServiceProvider);
    QCoro::waitFor(auth.logout());
    // Still only Alice's read: signing out must not ask the server again.
    QCOMPARE(m_account->server()->requestsTo("GET", kPrivacySettingsPrivacy).size(), 1);

    // Bob turned friend verification off on another device.
    TestServer &server = m_account->server();
    const QString token = server.signIn(u"bob"_s);
    server->override("GET", kPrivacySettingsPrivacy, ServerReply::ok({{"friend_verification", false}}));
    const server::Backend::User *bob = server.backend().user(server.userId(u"bob"_s));
    QVERIFY(QCoro::waitFor(auth.loginWithToken(token, server.backend().userJson(*bob))));
    // The count covers the whole log, so 2 means Alice's read plus one for Bob.
    QVERIFY(server.waitForRequests("GET", kPrivacySettingsPrivacy, 2));
    // The request arriving does not mean the answer was applied, so the state is polled. service()
    // is read from the container each time, not through a reference kept from before the logout.
    QVERIFY(TestServer::waitUntil([this] { return !service().state().friendVerification; },
                                  kPrivacySettingsWait));
}

// Stored values are fixed Chinese strings whatever the language, and only their labels are
// translated. "没有人" gets the same label as "无", and a value without a label is shown unchanged,
// not as an empty text.
void TestPrivacySettings::labels_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");

    QTest::newRow("everyone") << u"所有人"_s << nimbrel::tr(u"st_privacy_everyone"_s);
    QTest::newRow("contacts") << u"联系人"_s << nimbrel::tr(u"st_privacy_contacts"_s);
    QTest::newRow("nobody") << u"无"_s << nimbrel::tr(u"st_privacy_nobody"_s);
    QTest::newRow("the older nobody") << u"没有人"_s << nimbrel::tr(u"st_privacy_nobody"_s);
    QTest::newRow("a period") << u"12 个月"_s << nimbrel::tr(u"st_period_12_months"_s);
    QTest::newRow("a lock time") << u"5 小时"_s << nimbrel::tr(u"st_lock_5_hours"_s);
    QTest::newRow("unknown: as it is") << u"friends of friends"_s << u"friends of friends"_s;
}

void TestPrivacySettings::labels()
{
    QFETCH(QString, value);
    QFETCH(QString, label);
    QCOMPARE(Service::valueLabel(value), label);
}

// The .moc include below is needed because a Q_OBJECT class is declared in this .cpp file.
NIMBREL_TEST_MAIN(TestPrivacySettings)
#include "tst_privacy_settings.moc"
