/*
 * Puts TokenStorage through migration, saving, reading, clearing, failures and time limits, and
 * compares what the credential store and the JSON preferences hold afterwards. install() registers
 * both stores with a PluginRegistry and makes it the platform, which is how TokenStorage finds
 * them; seed() then fills them directly, and the test calls TokenStorage and reads both back.
 * Switches such as failWrites or hang are set on the fake store only after that preparation, which
 * itself needs working calls. Log lines are collected from init() on, so tests can count messages
 * and cleanup() can look for leaked values.
 */
#include "support/fake_credential_store.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/services/api/token_storage.h>
#include <core/services/user_notices.h>
#include <core/utils/async.h>
#include <core/utils/log.h>
#include <json_preference_store.h>
#include <keychain_credential_store.h>

#include <QCoroTask>

using namespace Qt::StringLiterals;

using nimbrel::CredentialResult;
using nimbrel::CredentialStore;
using nimbrel::PluginRegistry;
using nimbrel::TokenStorage;
using nimbrel::test::FakeCredentialStore;

namespace {

// Values as "key=value" texts, so rows read as tables; "key=" is an empty value.
using Values = QStringList;

// The two tokens differ so that a result shows which copy it came from. cleanup() searches the log
// for all three values, so they have to be texts that no ordinary message contains.
const QString kToken = u"tok-7f3a9c1e"_s;
const QString kOtherToken = u"tok-older-5b2d"_s;
const QString kUserId = u"uuid-1234"_s;
// The order counts: secureValues() lists entries in it, and the expected lists are compared
// element by element.
const QStringList kSecureKeys = {u"auth_token"_s, u"user_id"_s};
// plainValues() looks at these keys alone and in this order. A preference key left out here would
// go unnoticed by the table.
const QStringList kPlainKeys = {u"auth_token"_s,          u"user_id"_s,
                                u"fallback_auth_token"_s, u"fallback_user_id"_s,
                                u"recent_emojis"_s,       u"moment_notification_last_read"_s};

// Cuts at the first "=", so a value may contain more of them. "user_id=uuid-1234" gives
// {"user_id", "uuid-1234"} and "auth_token=" gives an empty value. An entry without "=" would come
// back whole as both key and value, so each entry needs one.
std::pair<QString, QString> split(const QString &entry)
{
    const qsizetype at = entry.indexOf(u'=');
    return {entry.left(at), entry.mid(at + 1)};
}

} // namespace

// The token storage table, run on the in-memory store and on the desktop's real Secret Service
// (the test suite runs inside a private D-Bus session with an unlocked keyring).
class TestTokenStorage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    // Qt Test runs the _data slot to build the rows, then the slot of the same name once per row,
    // with init() and cleanup() around each run.
    void storageTable_data();
    void storageTable();
    void failingStoreKeepsNothingInPreferences_data();
    void failingStoreKeepsNothingInPreferences();
    void failedMigrationKeepsThePlainCopyForTheNextStart();
    void clearGoesOnWhenTheStoreFails();
    void missingStoreIsAFailureNotACrash();
    void startUpReadIsPrefetchedAndTakenOnce();
    void unansweredKeyringFailsAfterTheTimeLimit();
    void answerInTimeCallsTheDeadlineOff();
    void keyringProblemsAreToldOnce_data();
    void keyringProblemsAreToldOnce();

private:
    // "keychain" selects the Secret Service; any other text gives the fake store.
    void install(const QString &backend);
    void seed(const Values &secure, const Values &plain);
    Values secureValues();
    Values plainValues() const;
    void runStep(const QString &step);
    // Starts a token read from a keyring holding the token that does not answer until told to; the
    // result lands in what it returns.
    std::shared_ptr<std::optional<std::optional<QString>>> readFromAHangingKeyring();

    // Holds the preference file. Being declared first, it is destroyed after the registry whose
    // preference store uses it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owns the stores. m_store, m_prefs and m_fake only point into it and dangle once it is reset,
    // so cleanup() nulls them with it.
    std::unique_ptr<PluginRegistry> m_registry;
    CredentialStore *m_store = nullptr;
    nimbrel::host::JsonPreferenceStore *m_prefs = nullptr;
    // Set for the fake backend only, where it is the same object as m_store. Tests that use its
    // switches have to install "fake" first.
    FakeCredentialStore *m_fake = nullptr;
    QStringList m_log;
    // Its callback writes to m_log through this, so it is declared after m_log and goes before it.
    std::unique_ptr<nimbrel::ScopedLogSink> m_sink;
};

void TestTokenStorage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_log.clear();
    // The instance is shared by the whole process; without the reset, a notice left by one test
    // would still be pending in the next.
    nimbrel::UserNotices::instance().reset();
    m_sink = std::make_unique<nimbrel::ScopedLogSink>([this](const QString &line) { m_log.append(line); });
}

// Empties the credential store while it is still registered, checks the collected log, then takes
// the platform apart.
void TestTokenStorage::cleanup()
{
    // Null when a test never called install(), as in missingStoreIsAFailureNotACrash().
    if (m_store) {
        for (const QString &key : kSecureKeys) {
            // Keyring items outlive the store object, so they are removed one by one. The result
            // is ignored because a test may have left failRemoves on.
            QCoro::waitFor(m_store->remove(key));
        }
    }
    // No value ever reaches the log.
    for (const QString &line : std::as_const(m_log)) {
        QVERIFY2(!line.contains(kToken) && !line.contains(kOtherToken) && !line.contains(kUserId),
                 qPrintable(line));
    }
    // The platform is a plain pointer to m_registry, so it is cleared before the registry is
    // destroyed.
    nimbrel::setPlatform(nullptr);
    m_sink.reset();
    m_registry.reset();
    m_store = nullptr;
    m_fake = nullptr;
    m_prefs = nullptr;
}

// Builds a registry with a preference store on a file in this test's own directory and the chosen
// credential store. Raw pointers are taken before each std::move, since the registry owns the
// stores afterwards.
void TestTokenStorage::install(const QString &backend)
{
    m_registry = std::make_unique<PluginRegistry>();
    auto prefs = std::make_unique<nimbrel::host::JsonPreferenceStore>(m_dir->path() + u"/preferences.json"_s);
    m_prefs = prefs.get();
    m_registry->registerService(std::move(prefs));
    if (backend == u"keychain"_s) {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            QSKIP("no D-Bus session: run through scripts/test for the Secret Service");
        }
        // Items of this process only, so parallel tests never meet.
        auto store = std::make_unique<nimbrel::host::KeychainCredentialStore>(
            u"nimbrel-test-%1"_s.arg(QCoreApplication::applicationPid()));
        m_store = store.get();
        m_registry->registerService(std::move(store));
    } else {
        auto store = std::make_unique<FakeCredentialStore>();
        m_fake = store.get();
        m_store = m_fake;
        m_registry->registerService(std::move(store));
    }
    nimbrel::setPlatform(m_registry.get());
    // Starts from an empty store on either backend. A fresh store holds neither key, so removing
    // an absent key has to count as success.
    for (const QString &key : kSecureKeys) {
        const CredentialResult removed = QCoro::waitFor(m_store->remove(key));
        QVERIFY2(removed.ok(), qPrintable(removed.error));
    }
}

// Writes to the stores themselves, not through TokenStorage, so a row can set up states that its
// save calls would not produce, such as an empty token or a plain copy. Each write must succeed,
// which is why failWrites is turned on after seeding.
void TestTokenStorage::seed(const Values &secure, const Values &plain)
{
    for (const QString &entry : secure) {
        const auto [key, value] = split(entry);
        const CredentialResult written = QCoro::waitFor(m_store->write(key, value));
        QVERIFY2(written.ok(), qPrintable(written.error));
    }
    for (const QString &entry : plain) {
        const auto [key, value] = split(entry);
        QVERIFY(QCoro::waitFor(m_prefs->setString(key, value)));
    }
}

// An absent key adds no entry, while a stored empty value adds "auth_token=", so the table can
// tell the two apart. Errors are not reported here: a read without a value looks like an absent
// key.
Values TestTokenStorage::secureValues()
{
    Values out;
    for (const QString &key : kSecureKeys) {
        const CredentialResult read = QCoro::waitFor(m_store->read(key));
        if (read.value) {
            out.append(key + u'=' + *read.value);
        }
    }
    return out;
}

// The counterpart of secureValues() for preferences. An empty result means that none of the six
// keys in kPlainKeys is set.
Values TestTokenStorage::plainValues() const
{
    Values out;
    for (const QString &key : kPlainKeys) {
        if (const auto value = m_prefs->getString(key).value) {
            out.append(key + u'=' + *value);
        }
    }
    return out;
}

// Turns a step text into one TokenStorage call and waits for it. Saves and the migration are
// judged by the stores and the log afterwards; only clear() has its result checked here. An
// unknown step fails the test, so a typing error in a row cannot pass as a step that did nothing.
void TestTokenStorage::runStep(const QString &step)
{
    if (step == u"migrate"_s) {
        QCoro::waitFor(TokenStorage::migrateFromPreferences());
    } else if (step == u"clear"_s) {
        QVERIFY(QCoro::waitFor(TokenStorage::clear()));
    } else if (step.startsWith(u"saveToken:"_s)) {
        // 10 is the length of "saveToken:", and the 11 below that of "saveUserId:", so what is
        // left is the value itself.
        QCoro::waitFor(TokenStorage::saveToken(step.mid(10)));
    } else if (step.startsWith(u"saveUserId:"_s)) {
        QCoro::waitFor(TokenStorage::saveUserId(step.mid(11)));
    } else {
        QFAIL(qPrintable(u"unknown step "_s + step));
    }
}

void TestTokenStorage::storageTable_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<Values>("secureBefore");
    QTest::addColumn<Values>("plainBefore");
    QTest::addColumn<QStringList>("steps");
    // An empty optional means no token, which is not the same as a token that is an empty string.
    QTest::addColumn<std::optional<QString>>("token"); // getToken after the steps
    QTest::addColumn<Values>("secureAfter");
    QTest::addColumn<Values>("plainAfter");

    // old and fallback carry kOtherToken and t carries kToken, so the expected token names the
    // winning copy.
    const QString t = u"auth_token="_s + kToken;
    const QString old = u"auth_token="_s + kOtherToken;
    const QString uid = u"user_id="_s + kUserId;
    const QString fallback = u"fallback_auth_token="_s + kOtherToken;

    // Each row is added once per backend, which holds the fake store to the same results as the
    // keyring. The helper already streams the backend column, so a row starts at secureBefore.
    for (const QString &backend : {u"fake"_s, u"keychain"_s}) {
        const auto row = [&backend](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", qPrintable(backend), name) << backend;
        };
        row("stored token wins over a fallback copy")
            << Values{t} << Values{fallback} << QStringList{u"migrate"_s} << std::optional(kToken)
            << Values{t} << Values{};
        row("no token anywhere") << Values{} << Values{} << QStringList{u"migrate"_s}
                                 << std::optional<QString>() << Values{} << Values{};
        // The fallback value lands under auth_token, not under its old key, and replaces the empty
        // entry.
        row("empty stored token counts as none; fallback moves in")
            << Values{u"auth_token="_s} << Values{fallback} << QStringList{u"migrate"_s}
            << std::optional(kOtherToken) << Values{u"auth_token="_s + kOtherToken} << Values{};
        // Without the migrate step getToken() finds nothing, although a usable copy lies in the
        // preferences, and that copy stays where it is.
        row("a fallback copy is never read without the move")
            << Values{} << Values{fallback} << QStringList{} << std::optional<QString>() << Values{}
            << Values{fallback};
        row("plain token and id move into an empty store")
            << Values{} << Values{t, uid} << QStringList{u"migrate"_s} << std::optional(kToken)
            << Values{t, uid} << Values{};
        // The stored tok-7f3a9c1e stays, and the plain tok-older-5b2d is deleted instead of
        // overwriting it.
        row("plain token dropped when the store holds one")
            << Values{t} << Values{old} << QStringList{u"migrate"_s} << std::optional(kToken) << Values{t}
            << Values{};
        // The empty value is neither moved nor deleted: the store gets no entry and "auth_token="
        // is still in the preferences afterwards.
        row("empty plain value is left alone")
            << Values{} << Values{u"auth_token="_s} << QStringList{u"migrate"_s} << std::optional<QString>()
            << Values{} << Values{u"auth_token="_s};
        row("save writes the store only")
            << Values{} << Values{} << QStringList{u"saveToken:"_s + kToken, u"saveUserId:"_s + kUserId}
            << std::optional(kToken) << Values{t, uid} << Values{};
        row("refresh overwrites the token")
            << Values{old} << Values{} << QStringList{u"saveToken:"_s + kToken} << std::optional(kToken)
            << Values{t} << Values{};
        row("clear removes the session and its traces")
            << Values{t, uid}
            << Values{fallback, u"fallback_user_id=x"_s, u"recent_emojis=😀"_s,
                      u"moment_notification_last_read=2024-01-01T00:00:00Z"_s}
            << QStringList{u"clear"_s} << std::optional<QString>() << Values{} << Values{};
        // The plain auth_token survives clear(), yet getToken() returns nothing, because it reads
        // from the credential store alone.
        row("clear leaves the legacy plain keys to the migration")
            << Values{t} << Values{old} << QStringList{u"clear"_s} << std::optional<QString>() << Values{}
            << Values{old};
    }
}

void TestTokenStorage::storageTable()
{
    QFETCH(QString, backend);
    QFETCH(Values, secureBefore);
    QFETCH(Values, plainBefore);
    QFETCH(QStringList, steps);
    QFETCH(std::optional<QString>, token);
    QFETCH(Values, secureAfter);
    QFETCH(Values, plainAfter);

    install(backend);
    seed(secureBefore, plainBefore);
    for (const QString &step : steps) {
        runStep(step);
    }
    // getToken() runs before the stores are compared, so a read that changed either of them would
    // show up below.
    QCOMPARE(QCoro::waitFor(TokenStorage::getToken()), token);
    QCOMPARE(secureValues(), secureAfter);
    QCOMPARE(plainValues(), plainAfter);
}

void TestTokenStorage::failingStoreKeepsNothingInPreferences_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("logged");

    // The expected text stops at the colon because the store's own error message follows it.
    QTest::newRow("token") << u"saveToken:"_s + kToken
                           << u"[TokenStorage] secure write failed (auth_token): "_s;
    QTest::newRow("user id") << u"saveUserId:"_s + kUserId
                             << u"[TokenStorage] secure write failed (user_id): "_s;
}

void TestTokenStorage::failingStoreKeepsNothingInPreferences()
{
    QFETCH(QString, step);
    QFETCH(QString, logged);

    install(u"fake"_s);
    m_fake->failWrites = true;
    runStep(step);
    QCOMPARE(plainValues(), Values{});
    // Checks the whole preference file, so a value saved under a key that kPlainKeys does not list
    // would be found too.
    QCOMPARE(m_prefs->keys(), QStringList{});
    QCOMPARE(m_log.filter(logged).size(), 1);

    // A failing read gives the caller no token and leaves one log line; the error itself is not
    // passed on.
    m_fake->failReads = true;
    QCOMPARE(QCoro::waitFor(TokenStorage::getToken()), std::optional<QString>());
    QCOMPARE(m_log.filter(u"[TokenStorage] secure read failed (auth_token): "_s).size(), 1);
}

// Runs the migration twice on the same stores: first with failing writes, then with working ones,
// as a later start would. A plain copy may be deleted only after its value has reached the store;
// otherwise the failed first run would lose the token.
void TestTokenStorage::failedMigrationKeepsThePlainCopyForTheNextStart()
{
    install(u"fake"_s);
    seed({}, {u"auth_token="_s + kToken, u"fallback_auth_token="_s + kOtherToken});
    m_fake->failWrites = true;
    runStep(u"migrate"_s);
    QCOMPARE(plainValues(), (Values{u"auth_token="_s + kToken, u"fallback_auth_token="_s + kOtherToken}));
    // One error line, although two plain copies were waiting.
    QCOMPARE(m_log.filter(u"[TokenStorage] Migration error: "_s).size(), 1);
    QCOMPARE(QCoro::waitFor(TokenStorage::getToken()), std::optional<QString>());

    m_fake->failWrites = false;
    runStep(u"migrate"_s);
    QCOMPARE(plainValues(), Values{});
    // With both plain copies present, auth_token wins over fallback_auth_token, and both are gone
    // afterwards.
    QCOMPARE(QCoro::waitFor(TokenStorage::getToken()), std::optional(kToken));
}

void TestTokenStorage::clearGoesOnWhenTheStoreFails()
{
    install(u"fake"_s);
    seed({u"auth_token="_s + kToken}, {u"fallback_auth_token="_s + kOtherToken, u"recent_emojis=x"_s});
    m_fake->failRemoves = true;
    QVERIFY(QCoro::waitFor(TokenStorage::clear()));
    // One line for each of the two secure keys: a failed first removal does not keep the second
    // from being tried. clear() still reports success and goes on to the preferences.
    QCOMPARE(m_log.filter(u"[TokenStorage] secure delete failed: "_s).size(), 2);
    QCOMPARE(plainValues(), Values{});
}

// Uses a registry with no services at all. Saving logs the same message as a failing write,
// reading gives no token, and clear() returns false here, unlike with a store that merely fails to
// remove. The migration only has to return.
void TestTokenStorage::missingStoreIsAFailureNotACrash()
{
    m_registry = std::make_unique<PluginRegistry>();
    nimbrel::setPlatform(m_registry.get());
    QCoro::waitFor(TokenStorage::saveToken(kToken));
    QCOMPARE(QCoro::waitFor(TokenStorage::getToken()), std::optional<QString>());
    QCOMPARE(QCoro::waitFor(TokenStorage::clear()), false);
    QCoro::waitFor(TokenStorage::migrateFromPreferences());
    QCOMPARE(m_log.filter(u"[TokenStorage] secure write failed (auth_token): "_s).size(), 1);
}

void TestTokenStorage::startUpReadIsPrefetchedAndTakenOnce()
{
    install(u"fake"_s);
    seed({}, {u"auth_token="_s + kOtherToken});
    // Drops the calls that install() and seed() made, so the list starts with the prefetch.
    m_fake->calls.clear();

    // The read starts at once (the plain copy is moved first); a second prefetch adds nothing.
    TokenStorage::prefetchStoredToken();
    TokenStorage::prefetchStoredToken();
    // Copied before anything waits, which shows that the read has reached the store by the time
    // prefetchStoredToken() returns.
    const QStringList prefetchCalls = m_fake->calls;
    QVERIFY(prefetchCalls.contains(u"read auth_token"_s));

    // What changes later is not part of that read: the restore gets what the start-up found, and
    // asks the store no second time.
    seed({u"auth_token="_s + kToken}, {});
    // seed() has just written to the store, so the list is emptied again to prove that taking the
    // token makes no call.
    m_fake->calls.clear();
    QCOMPARE(QCoro::waitFor(TokenStorage::takeStoredToken()), std::optional(kOtherToken));
    QCOMPARE(m_fake->calls, QStringList());
    // The plain copy is gone as well, so the prefetch included the migration.
    QCOMPARE(plainValues(), Values{});

    // Taken once: the next restore reads for itself.
    QCOMPARE(QCoro::waitFor(TokenStorage::takeStoredToken()), std::optional(kToken));
    QVERIFY(m_fake->calls.contains(u"read auth_token"_s));
}

// The outer optional tells whether the read has finished, the inner one what getToken() returned.
// Tests can thus tell "still waiting" from "finished without a token".
std::shared_ptr<std::optional<std::optional<QString>>> TestTokenStorage::readFromAHangingKeyring()
{
    install(u"fake"_s);
    seed({u"auth_token="_s + kToken}, {});
    // Set last, because install() and seed() wait for their own store calls to be answered.
    m_fake->hang = true;
    auto read = std::make_shared<std::optional<std::optional<QString>>>();
    // The pointer is passed as a parameter, not captured: a coroutine keeps its parameters in its
    // frame, whereas the captures would die with the temporary lambda while the read is still
    // waiting.
    nimbrel::spawn(u"Test", [](std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<> {
        auto reading = TokenStorage::getToken();
        *out = co_await reading;
    }(read));
    return read;
}

void TestTokenStorage::unansweredKeyringFailsAfterTheTimeLimit()
{
    using nimbrel::UserNotice;
    using namespace std::chrono_literals;
    // Has to exist before the read starts, so that the read's deadline is set on this clock.
    nimbrel::test::ScopedManualClock clock;
    const auto read = readFromAHangingKeyring();
    // Tests both sides of the limit: with 10 s, nothing may have happened at 9.999 s, and the last
    // millisecond ends the read.
    clock.advance(TokenStorage::kCredentialStoreTimeLimit - 1ms);
    QVERIFY(!read->has_value());
    clock.advance(1ms);
    QVERIFY(read->has_value());
    QCOMPARE(**read, std::optional<QString>());
    QCOMPARE(nimbrel::UserNotices::instance().takePending(),
             QList<UserNotice>{UserNotice::CredentialStoreTimedOut});
    QCOMPARE(m_log.filter(u"[TokenStorage] secure read failed (auth_token): no answer within 10 s"_s).size(),
             1);

    // The keyring answers late: nothing changes any more.
    m_fake->answerWaitingCalls();
    QCOMPARE(**read, std::optional<QString>());
}

// A keyring that answers within the limit leaves nothing waiting on the clock for the rest of the
// limit: each call's deadline goes with its answer.
void TestTokenStorage::answerInTimeCallsTheDeadlineOff()
{
    using namespace std::chrono_literals;
    nimbrel::test::ScopedManualClock clock;
    const auto read = readFromAHangingKeyring();
    clock.advance(1s);
    // Proves that a deadline was set at all; otherwise the 0 at the end would say nothing.
    QCOMPARE(clock.pendingTimers(), 1);
    m_fake->answerWaitingCalls();
    QVERIFY(read->has_value());
    QCOMPARE(**read, std::optional(kToken));
    QCOMPARE(clock.pendingTimers(), 0);
}

void TestTokenStorage::keyringProblemsAreToldOnce_data()
{
    QTest::addColumn<bool>("failReads");
    QTest::addColumn<bool>("failWrites");
    QTest::addColumn<bool>("told");

    QTest::newRow("no Secret Service: nothing can be read") << true << true << true;
    // Reads work here, so it is the first failed save that has to raise the notice.
    QTest::newRow("a keyring that cannot keep the token") << false << true << true;
    QTest::newRow("a working keyring tells nothing") << false << false << false;
}

// With both switches on, one read and four saves fail, yet a single CredentialsNotKept may be
// pending at the end.
void TestTokenStorage::keyringProblemsAreToldOnce()
{
    QFETCH(bool, failReads);
    QFETCH(bool, failWrites);
    QFETCH(bool, told);

    install(u"fake"_s);
    m_fake->failReads = failReads;
    m_fake->failWrites = failWrites;
    // A start, a sign-in and two renewals of the token.
    QCoro::waitFor(TokenStorage::getToken());
    QCoro::waitFor(TokenStorage::saveToken(kToken));
    QCoro::waitFor(TokenStorage::saveUserId(kUserId));
    QCoro::waitFor(TokenStorage::saveToken(kOtherToken));
    QCoro::waitFor(TokenStorage::saveToken(kToken));
    const QList<nimbrel::UserNotice> expected =
        told ? QList<nimbrel::UserNotice>{nimbrel::UserNotice::CredentialsNotKept}
             : QList<nimbrel::UserNotice>{};
    QCOMPARE(nimbrel::UserNotices::instance().takePending(), expected);
}

// The Q_OBJECT class is defined in this .cpp, so moc's output is included below it, where the
// class is complete.
NIMBREL_TEST_MAIN(TestTokenStorage)
#include "tst_token_storage.moc"
