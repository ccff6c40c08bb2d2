/*
 * Exercises DeviceService with a real JSON preference store in a temporary folder and a fake
 * source for the computer's name. Before each test a fresh folder and registry are made and the
 * registry is installed as the platform, which is how a DeviceService, built without arguments,
 * meets the services a test has put there. Tests swap services in that registry rather than
 * passing them in. A new run of the application is played by putting a new store over the same
 * file and then making a second DeviceService.
 */
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/platform/system_services.h>
#include <core/services/device_service.h>
#include <json_preference_store.h>

#include <QCoroTask>
#include <QUuid>

using namespace Qt::StringLiterals;

using nimbrel::Component;
using nimbrel::DeviceInfoService;
using nimbrel::DeviceService;
using nimbrel::PluginRegistry;
using nimbrel::host::JsonPreferenceStore;

namespace {

class FakeDeviceInfo final : public DeviceInfoService {
public:
    // The name is public and stays changeable, so a test can alter the answer after the service
    // has already asked for it.
    explicit FakeDeviceInfo(QString name)
        : DeviceInfoService(Component::DeviceInfo)
        , name(std::move(name))
    {
    }
    QCoro::Task<QString> computerName() override
    {
        ++queries;
        co_return name;
    }
    QString platform() const override { return u"linux"_s; }
    QString osVersion() const override { return u"Test OS"_s; }

    QString name;
    int queries = 0;
};

const QString kIdKey = QString::fromLatin1(DeviceService::kDeviceIdKey);

} // namespace

class TestDeviceService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every test function and, for data-driven tests,
    // around every row, so no row sees another row's stored id.
    void init();
    void cleanup();
    void idIsMadeOnceAndKeptAcrossRuns();
    void storedIdIsUsed_data();
    void storedIdIsUsed();
    void idHoldsForTheRunWithoutAPreferenceStore();
    void nameComesFromTheComputer_data();
    void nameComesFromTheComputer();
    void nameIsReadOncePerRun();
    void deviceTypeIsThePlatforms();

private:
    // A new preference store over the same file: what the next run of the application sees.
    JsonPreferenceStore *restartPreferences();

    // Replaced by each init(), which also deletes the previous folder. By then cleanup() has
    // already destroyed the registry that owned the store over it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PluginRegistry> m_registry;
};

void TestDeviceService::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_registry = std::make_unique<PluginRegistry>();
    nimbrel::setPlatform(m_registry.get());
    restartPreferences();
}

void TestDeviceService::cleanup()
{
    // The platform was given a plain pointer to the registry, so it is cleared first; the other
    // order would leave it pointing at a destroyed object.
    nimbrel::setPlatform(nullptr);
    m_registry.reset();
}

JsonPreferenceStore *TestDeviceService::restartPreferences()
{
    auto store = std::make_unique<JsonPreferenceStore>(m_dir->filePath(u"preferences.json"_s));
    // The registry takes ownership in the next line, so the caller only borrows this pointer and
    // must drop it once the store is replaced again.
    JsonPreferenceStore *raw = store.get();
    m_registry->replaceService(std::move(store));
    return raw;
}

void TestDeviceService::idIsMadeOnceAndKeptAcrossRuns()
{
    DeviceService firstRun;
    const QString id = QCoro::waitFor(firstRun.getDeviceId());
    // fromString() gives a null UUID for text it cannot parse, so the next check proves that the
    // id is well formed.
    const QUuid uuid = QUuid::fromString(id);
    QVERIFY(!uuid.isNull());
    QCOMPARE(uuid.version(), QUuid::Random);
    // 32 hex digits and 4 hyphens make 36 characters; the form with braces would have 38.
    QCOMPARE(id.size(), 36);
    QCOMPARE(QCoro::waitFor(firstRun.getDeviceId()), id);

    // The first store is replaced before reading, so the id can only come from the file and not
    // from memory.
    JsonPreferenceStore *prefs = restartPreferences();
    QCOMPARE(prefs->getString(kIdKey).value, std::optional<QString>(id));
    DeviceService secondRun;
    QCOMPARE(QCoro::waitFor(secondRun.getDeviceId()), id);
}

void TestDeviceService::storedIdIsUsed_data()
{
    QTest::addColumn<QString>("stored");
    // True means the stored text must come back unchanged, whether or not it is a UUID. False
    // means a new UUID must be made.
    QTest::addColumn<bool>("kept");

    QTest::newRow("an id") << u"0f8fad5b-d9cb-469f-a165-70867728950e"_s << true;
    QTest::newRow("any other text") << u"legacy-device"_s << true;
    QTest::newRow("empty text is replaced") << u""_s << false;
}

void TestDeviceService::storedIdIsUsed()
{
    QFETCH(QString, stored);
    QFETCH(bool, kept);

    JsonPreferenceStore *prefs = restartPreferences();
    QVERIFY(QCoro::waitFor(prefs->setString(kIdKey, stored)));
    DeviceService service;
    const QString id = QCoro::waitFor(service.getDeviceId());
    if (kept) {
        QCOMPARE(id, stored);
    } else {
        QVERIFY(!QUuid::fromString(id).isNull());
        // The new id must also be written over the old text, or the next run would make yet
        // another one.
        QCOMPARE(prefs->getString(kIdKey).value, std::optional<QString>(id));
    }
}

void TestDeviceService::idHoldsForTheRunWithoutAPreferenceStore()
{
    // With this in the store's place the id cannot be saved, so DeviceService itself has to
    // remember it between the two calls.
    m_registry->replaceService(std::make_unique<nimbrel::UnavailableService>(Component::PreferenceStore));
    DeviceService service;
    const QString id = QCoro::waitFor(service.getDeviceId());
    QVERIFY(!QUuid::fromString(id).isNull());
    QCOMPARE(QCoro::waitFor(service.getDeviceId()), id);
}

void TestDeviceService::nameComesFromTheComputer_data()
{
    // When this is false the fake is never registered and the computerName column goes unused.
    QTest::addColumn<bool>("hasDeviceInfo");
    QTest::addColumn<QString>("computerName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("named computer") << true << u"studio-pc"_s << u"studio-pc"_s;
    QTest::newRow("name cannot be told") << true << u""_s << DeviceService::fallbackDeviceName();
    QTest::newRow("blank name") << true << u"  "_s << DeviceService::fallbackDeviceName();
    QTest::newRow("no device information") << false << QString() << DeviceService::fallbackDeviceName();
}

void TestDeviceService::nameComesFromTheComputer()
{
    QFETCH(bool, hasDeviceInfo);
    QFETCH(QString, computerName);
    QFETCH(QString, expected);

    if (hasDeviceInfo) {
        m_registry->replaceService(std::make_unique<FakeDeviceInfo>(computerName));
    }
    DeviceService service;
    QCOMPARE(QCoro::waitFor(service.getDeviceName()), expected);
    // The rows take their expected text from the same function, so only this line pins down what
    // the fallback actually says.
    QCOMPARE(DeviceService::fallbackDeviceName(), u"Linux"_s);
}

void TestDeviceService::nameIsReadOncePerRun()
{
    auto info = std::make_unique<FakeDeviceInfo>(u""_s);
    FakeDeviceInfo *raw = info.get();
    m_registry->replaceService(std::move(info));

    // The fallback is remembered like a real name: renaming the computer after the first call
    // changes nothing, and the count of queries stays at 1.
    DeviceService service;
    QCOMPARE(QCoro::waitFor(service.getDeviceName()), u"Linux"_s);
    raw->name = u"renamed"_s;
    QCOMPARE(QCoro::waitFor(service.getDeviceName()), u"Linux"_s);
    QCOMPARE(raw->queries, 1);
}

void TestDeviceService::deviceTypeIsThePlatforms()
{
    DeviceService service;
    QCOMPARE(service.deviceType(), u"linux"_s);
    // The device type must not depend on whether a DeviceInfoService is registered, so it is
    // checked before and after adding one.
    m_registry->replaceService(std::make_unique<FakeDeviceInfo>(u"pc"_s));
    QCOMPARE(service.deviceType(), u"linux"_s);
}

NIMBREL_TEST_MAIN(TestDeviceService)
#include "tst_device_service.moc"
