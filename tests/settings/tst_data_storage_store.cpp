/*
 * Checks how DataStorageService loads its settings from the preference store and writes changes
 * back. The service loads while it is constructed, so stored values are seeded before that, and
 * state() can be read right after. Updates and resets are coroutines that run() drives to their
 * end. The fake store records its writes, so tests can compare which keys were written and in what
 * order, besides the resulting values.
 */
#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <features/settings/providers/data_storage_service.h>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;

// The data-and-storage choices over a preference store in memory, with time on a manual clock.
class TestDataStorageStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void nothingStoredGivesTheDefaults();
    void anUnknownModeIsKept();
    void oneSwitchWritesOneKey_data();
    void oneSwitchWritesOneKey();
    void aResetWritesThreeKeysInOrder();
    void twoResetsKeepTheSecondMoment();
    void aRestartReadsWhatWasWritten();
    void aWrongTypedKeyAbandonsTheLoad_data();
    void aWrongTypedKeyAbandonsTheLoad();

private:
    // Takes the task by value, so the coroutine stays alive in this parameter until waitFor()
    // returns.
    void run(QCoro::Task<> task) { QCoro::waitFor(task); }

    std::unique_ptr<ScopedManualClock> m_clock;
    std::unique_ptr<FakePlatform> m_platform;
};

// The moment is given in local time and the stored text carries no offset, so the expected stamps
// do not depend on the machine's time zone.
void TestDataStorageStore::init()
{
    m_clock = std::make_unique<ScopedManualClock>();
    m_clock->setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::LocalTime));
    m_platform = std::make_unique<FakePlatform>();
}

// Taken down in the reverse order of init(), so the platform does not outlive the clock it was
// made under.
void TestDataStorageStore::cleanup()
{
    m_platform.reset();
    m_clock.reset();
}

// Loading from an empty store must not write the defaults back, which the last check shows.
void TestDataStorageStore::nothingStoredGivesTheDefaults()
{
    DataStorageService service;
    QCOMPARE(service.state(), DataStorageSettings{});
    QVERIFY(service.state().autoDownloadPhoto);
    QVERIFY(!service.state().autoDownloadVideo);
    // These texts are the stored values themselves, not labels; modeLabelKey() finds the label for
    // a known one. Changing a text here would turn values already stored into unknown modes.
    QCOMPARE(service.state().wifiDownloadMode, u"下载所有媒体"_s);
    QCOMPARE(service.state().mobileDownloadMode, u"仅下载图片"_s);
    QCOMPARE(service.state().roamingDownloadMode, u"不下载"_s);
    QVERIFY(!service.state().networkUsageLastReset);
    QVERIFY(m_platform->prefs().writes().isEmpty());
}

// An unknown mode is kept as it is instead of falling back to the default. It has no label key,
// which tells a caller to show the raw text.
void TestDataStorageStore::anUnknownModeIsKept()
{
    m_platform->prefs().seed(u"storage_wifi_mode"_s, u"whatever the old app wrote"_s);
    DataStorageService service;
    QCOMPARE(service.state().wifiDownloadMode, u"whatever the old app wrote"_s);
    QVERIFY(!DataStorageSettings::modeLabelKey(service.state().wifiDownloadMode));
}

void TestDataStorageStore::oneSwitchWritesOneKey_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("key");
    QTest::newRow("photo") << 0 << u"storage_auto_photo"_s;
    QTest::newRow("video") << 1 << u"storage_auto_video"_s;
    QTest::newRow("file") << 2 << u"storage_auto_file"_s;
    QTest::newRow("gallery") << 3 << u"storage_save_gallery"_s;
    QTest::newRow("mobile mode") << 4 << u"storage_mobile_mode"_s;
}

// Photo is switched off and video on, the opposite of their defaults, so the state checks cannot
// pass by chance. Both key lists must hold just the one key: a service that saved its whole state
// on each change would fail here.
void TestDataStorageStore::oneSwitchWritesOneKey()
{
    QFETCH(int, which);
    QFETCH(QString, key);
    DataStorageService service;
    switch (which) {
    case 0:
        run(service.updateAutoDownloadPhoto(false));
        QVERIFY(!service.state().autoDownloadPhoto);
        break;
    case 1:
        run(service.updateAutoDownloadVideo(true));
        QVERIFY(service.state().autoDownloadVideo);
        break;
    case 2:
        run(service.updateAutoDownloadFile(true));
        QVERIFY(service.state().autoDownloadFile);
        break;
    case 3:
        run(service.updateSaveToGallery(true));
        QVERIFY(service.state().saveToGallery);
        break;
    default:
        run(service.updateMobileDownloadMode(DataStorageSettings::kNoDownload));
        QCOMPARE(service.state().mobileDownloadMode, DataStorageSettings::kNoDownload);
        break;
    }
    QCOMPARE(m_platform->prefs().writtenKeys(), QStringList{key});
    QCOMPARE(m_platform->prefs().keys(), QStringList{key});
}

void TestDataStorageStore::aResetWritesThreeKeysInOrder()
{
    // The counters are seeded as qint64 because a counter of another type, such as text, makes the
    // service drop the whole load.
    m_platform->prefs().seed(u"storage_network_sent"_s, qint64(1234));
    m_platform->prefs().seed(u"storage_network_received"_s, qint64(5678));
    DataStorageService service;
    QCOMPARE(service.state().networkUsageSent, 1234);
    run(service.resetNetworkUsage());
    QCOMPARE(service.state().networkUsageSent, 0);
    QCOMPARE(service.state().networkUsageReceived, 0);
    // The 89 milliseconds set in init() are written with three digits, as .089.
    QCOMPARE(service.state().networkUsageLastReset, std::optional<QString>(u"2026-03-04T05:06:07.089"_s));
    QCOMPARE(m_platform->prefs().writtenKeys(),
             (QStringList{u"storage_network_sent"_s, u"storage_network_received"_s,
                          u"storage_network_reset_date"_s}));
}

void TestDataStorageStore::twoResetsKeepTheSecondMoment()
{
    DataStorageService service;
    run(service.resetNetworkUsage());
    // 26 hours after 05:06:07.089 on 4 March is 07:06:07.089 on 5 March, so date and hour both
    // differ from the first stamp.
    m_clock->advance(std::chrono::hours(26));
    run(service.resetNetworkUsage());
    QCOMPARE(service.state().networkUsageSent, 0);
    QCOMPARE(service.state().networkUsageLastReset, std::optional<QString>(u"2026-03-05T07:06:07.089"_s));
    QCOMPARE(m_platform->prefs().value(u"storage_network_reset_date"_s).toString(),
             u"2026-03-05T07:06:07.089"_s);
    // Three writes for each reset: the second writes the counters again although they are already
    // zero.
    QCOMPARE(m_platform->prefs().writes().size(), 6);
}

void TestDataStorageStore::aRestartReadsWhatWasWritten()
{
    DataStorageSettings written;
    {
        DataStorageService first;
        run(first.updateAutoDownloadPhoto(false));
        run(first.updateSaveToGallery(true));
        run(first.updateWifiDownloadMode(DataStorageSettings::kSmallFilesOnly));
        run(first.updateRoamingDownloadMode(DataStorageSettings::kAllMedia));
        run(first.resetNetworkUsage());
        written = first.state();
    }
    DataStorageService second;
    QCOMPARE(second.state(), written);
    // Two empty stamps would also compare equal, so this makes sure that one was really read back.
    QVERIFY(second.state().networkUsageLastReset);
}

// One row for each kind of value: switch, mode, counter and date, each stored with a type that the
// service does not accept for it.
void TestDataStorageStore::aWrongTypedKeyAbandonsTheLoad_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("switch as text") << u"storage_auto_video"_s << QVariant(u"true"_s);
    QTest::newRow("mode as number") << u"storage_roaming_mode"_s << QVariant(qint64(2));
    QTest::newRow("counter as text") << u"storage_network_sent"_s << QVariant(u"12"_s);
    QTest::newRow("date as number") << u"storage_network_reset_date"_s << QVariant(qint64(0));
}

void TestDataStorageStore::aWrongTypedKeyAbandonsTheLoad()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    // Two keys of the right type are stored beside the bad one, so a load that kept part of what
    // it read would differ from the defaults.
    m_platform->prefs().seed(u"storage_auto_file"_s, true);
    m_platform->prefs().seed(u"storage_wifi_mode"_s, DataStorageSettings::kNoDownload);
    m_platform->prefs().seed(key, value);
    DataStorageService service;
    // Nothing of the load stays, the good keys neither.
    QCOMPARE(service.state(), DataStorageSettings{});
}

NIMBREL_TEST_MAIN(TestDataStorageStore)
#include "tst_data_storage_store.moc"
