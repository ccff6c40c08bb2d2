/*
 * Tests the settings record's conversion from and to JSON, and the service that takes settings
 * from memory, from stored preferences or from the server. init() builds a fresh server,
 * preference file, clock and client for each row, and cleanup() takes them down. The service tests
 * prepare the cache or the server's answer, ask for the settings and count the requests to see
 * which source was used. Time comes from a manual clock, so cache ages are exact.
 */
#include "support/fake_credential_store.h"
#include "support/manual_clock.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/platform/plugin_registry.h>
#include <core/services/api/api_client.h>
#include <core/services/api/system_settings_service.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <json_preference_store.h>

#include <QCoroTask>

using namespace Qt::StringLiterals;

using nimbrel::ApiClient;
using nimbrel::Json;
using nimbrel::SystemSettings;
using nimbrel::SystemSettingsService;
using nimbrel::server::ServerReply;
using nimbrel::test::TestServer;
using namespace std::chrono_literals;

namespace {

// The greatest age, 1,800,000 ms, at which a stored copy is still used.
constexpr qint64 kThirtyMinutesMs = 30 * 60 * 1000;

// Text that is not JSON and JSON that the record refuses both give nullopt.
std::optional<SystemSettings> read(const char *json)
{
    const std::optional<Json> parsed = nimbrel::parseJson(QByteArray(json));
    return parsed ? SystemSettings::fromJson(*parsed) : std::nullopt;
}

} // namespace

class TestSystemSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void readsTheRecord();
    void refusesValuesOfTheWrongType_data();
    void refusesValuesOfTheWrongType();
    void writesAndReadsBack();

    void usesTheCacheByAge_data();
    void usesTheCacheByAge();
    void fetchesOnceAndKeepsIt();
    void fallsBackToDefaultsAndTriesAgain_data();
    void fallsBackToDefaultsAndTriesAgain();
    void damagedCacheIsFetchedAgain();
    void officialIdSets();
    void syncsOfficialContacts_data();
    void syncsOfficialContacts();

private:
    void storeCache(const Json &settings, std::optional<qint64> storedAtMs);
    // Counts the requests seen by this row's server; 0 means that the settings came from a stored
    // or remembered copy.
    int settingsRequests() const
    {
        return int(m_server->server().requestsTo("GET", u"/app/settings"_s).size());
    }

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<nimbrel::PluginRegistry> m_registry;
    // Not owned: the store belongs to m_registry, and the pointer is valid only from init() until
    // cleanup() destroys the registry.
    nimbrel::host::JsonPreferenceStore *m_prefs = nullptr;
    std::unique_ptr<nimbrel::test::ScopedManualClock> m_clock;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<nimbrel::ScopedLogSink> m_sink;
    // Written by the callback of m_sink, which captures this object.
    QStringList m_log;
};

// Runs before each data row, so no cached settings, log lines or request counts carry over. The
// client is built last, when the platform, clock and log sink are in place.
void TestSystemSettings::init()
{
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isListening());
    m_dir = std::make_unique<QTemporaryDir>();
    m_registry = std::make_unique<nimbrel::PluginRegistry>();
    // Lives in a new temporary directory, so each row starts without stored settings.
    auto prefs = std::make_unique<nimbrel::host::JsonPreferenceStore>(m_dir->filePath(u"prefs.json"_s));
    // The pointer has to be taken before the next line moves the ownership into the registry.
    m_prefs = prefs.get();
    m_registry->registerService(std::move(prefs));
    m_registry->registerService(std::make_unique<nimbrel::test::FakeCredentialStore>());
    // Passes a plain pointer, so the registry has to stay alive until the platform is set back to
    // null.
    nimbrel::setPlatform(m_registry.get());
    m_clock = std::make_unique<nimbrel::test::ScopedManualClock>();
    m_log.clear();
    m_sink = std::make_unique<nimbrel::ScopedLogSink>([this](const QString &line) { m_log.append(line); });
    m_client = std::make_unique<ApiClient>();
}

// Takes things down with the users first: the client goes while the clock, platform and server
// still exist, and the platform is set to null before its registry is destroyed. The temporary
// directory stays until the next init() replaces it, so it outlives the store that writes there.
void TestSystemSettings::cleanup()
{
    m_client.reset();
    m_sink.reset();
    m_clock.reset();
    nimbrel::setPlatform(nullptr);
    m_registry.reset();
    m_server.reset();
}

// Writes the settings text and its time stamp as two separate preferences, as the service expects
// them. Leaving out the time gives an entry of unknown age.
void TestSystemSettings::storeCache(const Json &settings, std::optional<qint64> storedAtMs)
{
    QVERIFY(QCoro::waitFor(m_prefs->setString(QString::fromLatin1(SystemSettingsService::kCacheKey),
                                              nimbrel::dumpJsonText(settings))));
    if (storedAtMs) {
        QVERIFY(QCoro::waitFor(
            m_prefs->setInt(QString::fromLatin1(SystemSettingsService::kCacheTimeKey), *storedAtMs)));
    }
}

// --- the record ----------------------------------------------------------------------------------

void TestSystemSettings::readsTheRecord()
{
    // Every field is optional: an empty object is accepted and gives the defaults.
    const std::optional<SystemSettings> empty = SystemSettings::fromJson(Json::object());
    QVERIFY(empty);
    QCOMPARE(*empty, SystemSettings{});
    QVERIFY(empty->allowRegister && empty->enableMomentPost);
    QCOMPARE(empty->groupMaxMembers, qint64(200000));
    // Sizes are held in units of 1,048,576 bytes, so the default of 10 gives 10,485,760 bytes.
    QCOMPARE(empty->maxImageBytes(), qint64(10) * 1'048'576);

    // Mixes missing, null and oddly typed values in one record. The flags accept them and fall
    // back to their defaults, while sizes and lists are strict, as the refusal rows below show.
    const std::optional<SystemSettings> s = SystemSettings::fromJson(Json{
        {"allow_register", nullptr},
        {"enable_moment_post", 0},
        {"require_real_name", 1},
        {"app_force_update", "true"},
        {"jpush_enabled", true},
        {"jpush_app_key", 12345},
        {"app_update_url", "https://dl/x"},
        {"app_update_url_ios", ""},
        {"app_update_url_android", "https://dl/a"},
        {"max_video_size", 300},
        {"official_users", Json::array({"u1", "u2"})},
    });
    QVERIFY(s);
    QVERIFY(s->allowRegister);    // null counts as absent
    QVERIFY(s->enableMomentPost); // false only for JSON false
    QVERIFY(!s->requireRealName); // true only for JSON true
    QVERIFY(!s->appForceUpdate);
    QVERIFY(s->jpushEnabled);
    // This field accepts a number and turns it into text, whereas a number in app_version_ios
    // refuses the record.
    QCOMPARE(s->jpushAppKey, u"12345"_s);
    // The iOS address is empty, so the general one takes its place; the Android address is set and
    // wins.
    QCOMPARE(s->appUpdateUrlIos, u"https://dl/x"_s);
    QCOMPARE(s->appUpdateUrlAndroid, u"https://dl/a"_s);
    QCOMPARE(s->maxVideoBytes(), qint64(300) * 1'048'576);
    QCOMPARE(s->officialUsers, QStringList({u"u1"_s, u"u2"_s}));
}

void TestSystemSettings::refusesValuesOfTheWrongType_data()
{
    QTest::addColumn<QByteArray>("json");
    // A single bad field refuses the whole record instead of falling back to a default for that
    // field. In this row 500.5 is not rounded.
    QTest::newRow("decimal size") << QByteArray("{\"group_max_members\": 500.5}");
    QTest::newRow("size as text") << QByteArray("{\"max_image_size\": \"10\"}");
    QTest::newRow("number as text field") << QByteArray("{\"app_version_ios\": 3}");
    // One element that is not text is enough to refuse the list, and with it the record; it is not
    // skipped.
    QTest::newRow("list element not text") << QByteArray("{\"official_users\": [\"u1\", 2]}");
    QTest::newRow("list as text") << QByteArray("{\"official_groups\": \"g1\"}");
}

void TestSystemSettings::refusesValuesOfTheWrongType()
{
    QFETCH(QByteArray, json);
    QVERIFY(!read(json.constData()));
}

void TestSystemSettings::writesAndReadsBack()
{
    const std::optional<SystemSettings> s = SystemSettings::fromJson(Json{
        {"app_version_ios", "2.1"},
        {"app_update_url", "https://dl/x"},
        {"allow_register", false},
        {"official_groups", Json::array({"g1"})},
        {"official_channels", Json::array({"c1"})},
        {"channel_max_members", 5000},
        {"jpush_app_key", "k"},
        {"max_file_size", 7},
    });
    QVERIFY(s);
    const Json written = s->toJson();
    // All fields are written, defaults included, so the 8 given above become 25.
    QCOMPARE(int(written.size()), 25);
    // The order of writing is kept. Sorted by name, allow_register would come before this key.
    QCOMPARE(written.begin().key(), std::string("app_version_ios"));
    // The fallback address is settled on reading, so it is written out as the platform's own
    // value.
    QCOMPARE(written.at("app_update_url_ios").get<std::string>(), std::string("https://dl/x"));
    // Reading the written text has to give an equal record, because the cache stores settings in
    // this form.
    QCOMPARE(SystemSettings::fromJson(written), s);
}

// --- the service ---------------------------------------------------------------------------------

void TestSystemSettings::usesTheCacheByAge_data()
{
    QTest::addColumn<std::optional<qint64>>("ageMs");
    QTest::addColumn<bool>("used");

    QTest::newRow("just stored") << std::optional<qint64>(0) << true;
    // The limit is inclusive: 1,800,000 ms is still used and 1,800,001 ms is not.
    QTest::newRow("30 minutes to the millisecond") << std::optional(kThirtyMinutesMs) << true;
    QTest::newRow("one millisecond older") << std::optional(kThirtyMinutesMs + 1) << false;
    // The clock was set back: the entry's age is unknown.
    QTest::newRow("stored in the future") << std::optional<qint64>(-60'000) << false;
    // Without a time stamp the age cannot be known, so the copy is not used.
    QTest::newRow("no time stored") << std::optional<qint64>() << false;
}

void TestSystemSettings::usesTheCacheByAge()
{
    QFETCH(std::optional<qint64>, ageMs);
    QFETCH(bool, used);

    Json cached = SystemSettings{}.toJson();
    // The stored copy says 33 and the server 44, so the value alone tells which source answered.
    cached["max_image_size"] = 33;
    const qint64 now = nimbrel::clock().nowMs();
    // A negative age puts the stamp ahead of the clock: -60,000 gives now + 60,000.
    storeCache(cached, ageMs ? std::optional(now - *ageMs) : std::nullopt);
    m_server->backend().settings()["max_image_size"] = 44;

    // Created after the cache is filled and with nothing in memory, so it has to decide by the
    // stored entry.
    SystemSettingsService service(*m_client);
    const SystemSettings settings = QCoro::waitFor(service.getSettings());
    QCOMPARE(settings.maxImageSize, used ? qint64(33) : qint64(44));
    QCOMPARE(settingsRequests(), used ? 0 : 1);
    if (!used) {
        // The fetched settings replace the entry, stamped now.
        QCOMPARE(m_prefs->getInt(QString::fromLatin1(SystemSettingsService::kCacheTimeKey)).value, now);
    }
}

void TestSystemSettings::fetchesOnceAndKeepsIt()
{
    m_server->backend().settings()["official_users"] = Json::array({"u9"});
    SystemSettingsService service(*m_client);
    QCOMPARE(QCoro::waitFor(service.getSettings()).officialUsers, QStringList{u"u9"_s});
    // Later calls of the run, even long after, use the copy in memory.
    m_clock->advance(2h);
    QCOMPARE(QCoro::waitFor(service.getSettings()).officialUsers, QStringList{u"u9"_s});
    // Two hours are well past the thirty-minute limit, yet no second request was made: that limit
    // applies to the stored copy and not to the one in memory.
    QCOMPARE(settingsRequests(), 1);

    // A new run two hours later finds the stored copy too old.
    SystemSettingsService nextRun(*m_client);
    QCOMPARE(QCoro::waitFor(nextRun.getSettings()).officialUsers, QStringList{u"u9"_s});
    QCOMPARE(settingsRequests(), 2);
}

void TestSystemSettings::fallsBackToDefaultsAndTriesAgain_data()
{
    QTest::addColumn<ServerReply>("reply");
    // The number of lines expected for one call; the test makes two calls and doubles it.
    QTest::addColumn<int>("errorLines");

    // Replies that report a failure themselves add no line under the service's own log prefix.
    // Only successful replies with unusable data do, as in the last two rows.
    QTest::newRow("refused") << ServerReply::envelope(50001, u"maintenance"_s) << 0;
    QTest::newRow("server error") << ServerReply::failure(500, 500, u"boom"_s) << 0;
    QTest::newRow("unreadable settings") << ServerReply::ok({{"group_max_members", 500.5}}) << 1;
    QTest::newRow("data not an object") << ServerReply::ok(Json::array()) << 1;
}

void TestSystemSettings::fallsBackToDefaultsAndTriesAgain()
{
    QFETCH(ServerReply, reply);
    QFETCH(int, errorLines);

    // The override stays for every request of this row, so the second call meets the same failure.
    m_server->server().override("GET", u"/app/settings"_s, reply);
    SystemSettingsService service(*m_client);
    QCOMPARE(QCoro::waitFor(service.getSettings()), SystemSettings{});
    QCOMPARE(QCoro::waitFor(service.getSettings()), SystemSettings{});
    // Defaults are not kept in memory after a failure, so each call asks the server again.
    QCOMPARE(settingsRequests(), 2);
    QCOMPARE(m_log.filter(u"[SystemSettings] Error fetching settings: "_s).size(), 2 * errorLines);
    // Defaults must not be stored either, or a short outage would hide the real settings from
    // later runs until the entry expired.
    QVERIFY(!m_prefs->containsKey(QString::fromLatin1(SystemSettingsService::kCacheKey)));
}

void TestSystemSettings::damagedCacheIsFetchedAgain()
{
    const qint64 now = nimbrel::clock().nowMs();
    QVERIFY(QCoro::waitFor(
        m_prefs->setString(QString::fromLatin1(SystemSettingsService::kCacheKey), u"{not json"_s)));
    // The time stamp is fresh, so only the damaged text can be the reason for a new request.
    QVERIFY(QCoro::waitFor(m_prefs->setInt(QString::fromLatin1(SystemSettingsService::kCacheTimeKey), now)));
    m_server->backend().settings()["max_file_size"] = 9;

    SystemSettingsService service(*m_client);
    QCOMPARE(QCoro::waitFor(service.getSettings()).maxFileSize, qint64(9));
    // The damage is logged once and does not reach the caller, who gets the server's value.
    QCOMPARE(m_log.filter(u"[SystemSettings] Error loading from cache: "_s).size(), 1);
    QCOMPARE(settingsRequests(), 1);
}

void TestSystemSettings::officialIdSets()
{
    m_server->backend().settings()["official_users"] = Json::array({"u1", "u2"});
    // "c1" is listed both here and among the channels, so the combined set has three ids and not
    // four.
    m_server->backend().settings()["official_groups"] = Json::array({"g1", "c1"});
    m_server->backend().settings()["official_channels"] = Json::array({"c1", "c2"});

    nimbrel::ProviderContainer container;
    const QSet<QString> users = QCoro::waitFor(container.read(nimbrel::officialUsersProvider).get());
    const QSet<QString> chats = QCoro::waitFor(container.read(nimbrel::officialChatsProvider).get());
    QCOMPARE(users, QSet<QString>({u"u1"_s, u"u2"_s}));
    QCOMPARE(chats, QSet<QString>({u"g1"_s, u"c1"_s, u"c2"_s}));
    // Computed once for the container.
    QCOMPARE(QCoro::waitFor(container.read(nimbrel::systemSettingsProvider).get()).officialUsers.size(), 2);
    // Users, chats and the settings themselves were read through three providers, yet all share
    // one fetched record.
    QCOMPARE(settingsRequests(), 1);
}

void TestSystemSettings::syncsOfficialContacts_data()
{
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<qint64>("added");

    QTest::newRow("added") << ServerReply::ok({{"added", 3}}) << qint64(3);
    // Text is not converted to a number, so "3" counts as nothing added.
    QTest::newRow("added as text") << ServerReply::ok({{"added", "3"}}) << qint64(0);
    QTest::newRow("no data") << ServerReply::ok() << qint64(0);
    // A refusal also gives 0, so a caller cannot tell it from a sync that added nothing.
    QTest::newRow("refused") << ServerReply::failure(403, 403, u"no"_s) << qint64(0);
}

void TestSystemSettings::syncsOfficialContacts()
{
    QFETCH(ServerReply, reply);
    QFETCH(qint64, added);

    m_server->server().override("POST", u"/user-settings/sync-official-contacts"_s, reply);
    SystemSettingsService service(*m_client);
    QCOMPARE(QCoro::waitFor(service.syncOfficialContacts()), added);
    // Exactly one request is expected in every row, so a refusal is not tried again.
    QCOMPARE(int(m_server->server().requestsTo("POST", u"/user-settings/sync-official-contacts"_s).size()),
             1);
}

NIMBREL_TEST_MAIN(TestSystemSettings)
#include "tst_system_settings.moc"
