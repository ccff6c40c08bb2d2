#include "support/fake_platform.h"
#include "support/recording_alert_feedback.h"
#include "support/recording_server_calls.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/global_haptics.h>
#include <core/services/notification_sound_service.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <core/utils/log.h>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;

Q_DECLARE_METATYPE(nimbrel::NotificationType)
Q_DECLARE_METATYPE(nimbrel::SoundOption)

namespace {

using Switch = bool NotificationSoundSettings::*;

const QMap<QString, Switch> kSwitches = {
    {u"messageNotification"_s, &NotificationSoundSettings::messageNotification},
    {u"groupNotification"_s, &NotificationSoundSettings::groupNotification},
    {u"channelNotification"_s, &NotificationSoundSettings::channelNotification},
    {u"momentNotification"_s, &NotificationSoundSettings::momentNotification},
    {u"showPreview"_s, &NotificationSoundSettings::showPreview},
    {u"soundEnabled"_s, &NotificationSoundSettings::soundEnabled},
    {u"vibrateEnabled"_s, &NotificationSoundSettings::vibrateEnabled},
    {u"momentSound"_s, &NotificationSoundSettings::momentSound},
    {u"inAppSound"_s, &NotificationSoundSettings::inAppSound},
    {u"inAppVibrate"_s, &NotificationSoundSettings::inAppVibrate},
};

// The defaults with the named switches turned off.
NotificationSoundSettings withOff(const QStringList &off)
{
    NotificationSoundSettings settings;
    for (const QString &name : off) {
        settings.*kSwitches.value(name) = false;
    }
    return settings;
}

const QStringList kStoredKeys = {
    u"notification_message"_s,       u"notification_group"_s,        u"notification_channel"_s,
    u"notification_moment"_s,        u"notification_preview"_s,      u"notification_sound"_s,
    u"notification_vibrate"_s,       u"notification_moment_sound"_s, u"notification_inapp_sound"_s,
    u"notification_inapp_vibrate"_s, u"notification_sound_type_v2"_s};

} // namespace

class TestNotificationSoundService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void startsWithEverythingOn();
    void loadsTheStoredSettings();
    void clampsTheStoredSound_data();
    void clampsTheStoredSound();
    void shouldPlaySound_data();
    void shouldPlaySound();
    void eachTypeHasItsSwitch_data();
    void eachTypeHasItsSwitch();
    void playsSoundAndHapticWhenAllowed_data();
    void playsSoundAndHapticWhenAllowed();
    void alertFollowsTheWindow_data();
    void alertFollowsTheWindow();
    void previewsOnlyOptionsWithASound();
    void savePublishesThenStoresInOrder();
    void syncsThePreviewSwitchOnlyWhenItChanges_data();
    void syncsThePreviewSwitchOnlyWhenItChanges();
    void failedWriteStopsTheSave();
    void copyWithReplacesOnlyTheGivenFields();
    void hapticsFollowTheInAppSwitch();

private:
    std::unique_ptr<FakePlatform> m_platform;
    RecordingPreferenceStore *m_prefs = nullptr;
    FakeWindowManager *m_window = nullptr;
    std::unique_ptr<RecordingAlertFeedback> m_feedback;
    RecordingServerCalls m_server;
};

void TestNotificationSoundService::init()
{
    m_platform = std::make_unique<FakePlatform>();
    m_prefs = &m_platform->prefs();
    m_window = &m_platform->window();
    m_feedback = std::make_unique<RecordingAlertFeedback>();
    m_server = RecordingServerCalls();
}

void TestNotificationSoundService::cleanup()
{
    GlobalHaptics::setContainer(nullptr);
    m_feedback.reset();
    m_platform.reset();
}

void TestNotificationSoundService::startsWithEverythingOn()
{
    NotificationSoundService service(m_server.calls());
    QCOMPARE(service.state(), NotificationSoundSettings());
    for (Switch field : kSwitches) {
        QVERIFY(service.state().*field);
    }
    QCOMPARE(service.state().selectedSound, SoundOption::System);
}

void TestNotificationSoundService::loadsTheStoredSettings()
{
    m_prefs->seed(u"notification_group"_s, false);
    m_prefs->seed(u"notification_inapp_sound"_s, false);
    m_prefs->seed(u"notification_preview"_s, u"no"_s); // unreadable: keeps its default
    m_prefs->seed(u"notification_sound_type_v2"_s, qint64(1));
    NotificationSoundService service(m_server.calls());
    NotificationSoundSettings expected = withOff({u"groupNotification"_s, u"inAppSound"_s});
    expected.selectedSound = SoundOption::None;
    QCOMPARE(service.state(), expected);
}

void TestNotificationSoundService::clampsTheStoredSound_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<SoundOption>("sound");
    QTest::newRow("nothing stored") << QVariant() << SoundOption::System;
    QTest::newRow("0") << QVariant(qint64(0)) << SoundOption::System;
    QTest::newRow("1") << QVariant(qint64(1)) << SoundOption::None;
    QTest::newRow("7 reads as none") << QVariant(qint64(7)) << SoundOption::None;
    QTest::newRow("negative reads as system") << QVariant(qint64(-2)) << SoundOption::System;
}

void TestNotificationSoundService::clampsTheStoredSound()
{
    QFETCH(QVariant, stored);
    QFETCH(SoundOption, sound);
    if (stored.isValid()) {
        m_prefs->seed(u"notification_sound_type_v2"_s, stored);
    }
    NotificationSoundService service(m_server.calls());
    QCOMPARE(service.state().selectedSound, sound);
}

void TestNotificationSoundService::shouldPlaySound_data()
{
    QTest::addColumn<QStringList>("off");
    QTest::addColumn<NotificationType>("type");
    QTest::addColumn<bool>("appActive");
    QTest::addColumn<bool>("sounds");

    const auto dm = NotificationType::PrivateMessage;
    const auto like = NotificationType::MomentLike;
    QTest::newRow("in front, all on") << QStringList() << dm << true << true;
    QTest::newRow("behind, all on") << QStringList() << dm << false << true;
    QTest::newRow("in front, in-app sound off") << QStringList{u"inAppSound"_s} << dm << true << false;
    QTest::newRow("behind, in-app sound off") << QStringList{u"inAppSound"_s} << dm << false << true;
    QTest::newRow("behind, sound off") << QStringList{u"soundEnabled"_s} << dm << false << false;
    QTest::newRow("in front, sound off") << QStringList{u"soundEnabled"_s} << dm << true << true;
    QTest::newRow("one-to-one switch off") << QStringList{u"messageNotification"_s} << dm << true << false;
    QTest::newRow("group switch off")
        << QStringList{u"groupNotification"_s} << NotificationType::GroupMessage << false << false;
    QTest::newRow("group switch off, one-to-one message")
        << QStringList{u"groupNotification"_s} << dm << false << true;
    QTest::newRow("channel switch off")
        << QStringList{u"channelNotification"_s} << NotificationType::ChannelMessage << true << false;
    QTest::newRow("moment, both on") << QStringList() << like << true << true;
    QTest::newRow("moment, sound off")
        << QStringList{u"momentSound"_s} << NotificationType::MomentComment << true << false;
    QTest::newRow("moment, notification off")
        << QStringList{u"momentNotification"_s} << NotificationType::MomentReply << false << false;
    QTest::newRow("moment sound off, message") << QStringList{u"momentSound"_s} << dm << true << true;
}

void TestNotificationSoundService::shouldPlaySound()
{
    QFETCH(QStringList, off);
    QFETCH(NotificationType, type);
    QFETCH(bool, appActive);
    QFETCH(bool, sounds);
    NotificationSoundService service(m_server.calls());
    QVERIFY(QCoro::waitFor(service.saveSettings(withOff(off))));
    QCOMPARE(service.shouldPlaySound(type, appActive), sounds);
}

void TestNotificationSoundService::eachTypeHasItsSwitch_data()
{
    QTest::addColumn<NotificationType>("type");
    QTest::addColumn<QString>("switchName");
    QTest::newRow("one-to-one") << NotificationType::PrivateMessage << u"messageNotification"_s;
    QTest::newRow("group") << NotificationType::GroupMessage << u"groupNotification"_s;
    QTest::newRow("channel") << NotificationType::ChannelMessage << u"channelNotification"_s;
    QTest::newRow("like") << NotificationType::MomentLike << u"momentNotification"_s;
    QTest::newRow("comment") << NotificationType::MomentComment << u"momentNotification"_s;
    QTest::newRow("reply") << NotificationType::MomentReply << u"momentNotification"_s;
}

void TestNotificationSoundService::eachTypeHasItsSwitch()
{
    QFETCH(NotificationType, type);
    QFETCH(QString, switchName);
    NotificationSoundService service(m_server.calls());
    QVERIFY(service.shouldShowNotification(type));
    for (const QString &other : kSwitches.keys()) {
        QVERIFY(QCoro::waitFor(service.saveSettings(withOff({other}))));
        QCOMPARE(service.shouldShowNotification(type), other != switchName);
    }
    QVERIFY(QCoro::waitFor(service.saveSettings(withOff({u"showPreview"_s}))));
    QVERIFY(!service.shouldShowPreview());
}

void TestNotificationSoundService::playsSoundAndHapticWhenAllowed_data()
{
    QTest::addColumn<QStringList>("off");
    QTest::addColumn<SoundOption>("sound");
    QTest::addColumn<bool>("appActive");
    QTest::addColumn<int>("sounds");
    QTest::addColumn<int>("haptics");

    QTest::newRow("all on") << QStringList() << SoundOption::System << true << 1 << 1;
    QTest::newRow("silent option") << QStringList() << SoundOption::None << true << 0 << 1;
    QTest::newRow("in front, in-app vibrate off")
        << QStringList{u"inAppVibrate"_s} << SoundOption::System << true << 1 << 0;
    QTest::newRow("behind, vibrate off")
        << QStringList{u"vibrateEnabled"_s} << SoundOption::System << false << 1 << 0;
    QTest::newRow("behind, in-app vibrate off")
        << QStringList{u"inAppVibrate"_s} << SoundOption::System << false << 1 << 1;
    QTest::newRow("type switched off")
        << QStringList{u"messageNotification"_s} << SoundOption::System << true << 0 << 0;
}

void TestNotificationSoundService::playsSoundAndHapticWhenAllowed()
{
    QFETCH(QStringList, off);
    QFETCH(SoundOption, sound);
    QFETCH(bool, appActive);
    QFETCH(int, sounds);
    QFETCH(int, haptics);
    NotificationSoundService service(m_server.calls());
    NotificationSoundSettings settings = withOff(off);
    settings.selectedSound = sound;
    QVERIFY(QCoro::waitFor(service.saveSettings(settings)));

    service.playNotification(NotificationType::PrivateMessage, appActive);
    QCOMPARE(m_feedback->sounds, sounds);
    QCOMPARE(m_feedback->haptics.size(), haptics);
    if (haptics) {
        QCOMPARE(m_feedback->haptics.first(), HapticKind::Medium);
    }
}

void TestNotificationSoundService::alertFollowsTheWindow_data()
{
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<bool>("active");
    QTest::newRow("in front with the keyboard") << true << true << false << true;
    QTest::newRow("visible without the keyboard") << true << false << false << false;
    QTest::newRow("minimised") << true << true << true << false;
    QTest::newRow("hidden to the tray") << false << false << false << false;
}

void TestNotificationSoundService::alertFollowsTheWindow()
{
    QFETCH(bool, visible);
    QFETCH(bool, focused);
    QFETCH(bool, minimized);
    QFETCH(bool, active);
    m_window->state.visible = visible;
    m_window->state.focused = focused;
    m_window->state.minimized = minimized;
    QCOMPARE(NotificationSoundService::isAppActive(), active);

    // In front: only the in-app sound counts; behind: only the other.
    NotificationSoundService service(m_server.calls());
    QVERIFY(QCoro::waitFor(service.saveSettings(withOff({u"inAppSound"_s}))));
    service.playAlert(NotificationType::GroupMessage);
    QCOMPARE(m_feedback->sounds, active ? 0 : 1);
}

void TestNotificationSoundService::previewsOnlyOptionsWithASound()
{
    NotificationSoundService::previewSound(SoundOption::None);
    QCOMPARE(m_feedback->sounds, 0);
    NotificationSoundService::previewSound(SoundOption::System);
    QCOMPARE(m_feedback->sounds, 1);
    QCOMPARE(soundOptionLabel(SoundOption::System), nimbrel::tr(u"sv_sound_system_default"_s));
    QCOMPARE(soundOptionLabel(SoundOption::None), nimbrel::tr(u"sv_sound_none"_s));
}

void TestNotificationSoundService::savePublishesThenStoresInOrder()
{
    NotificationSoundService service(m_server.calls());
    NotificationSoundSettings settings = withOff({u"channelNotification"_s, u"momentSound"_s});
    settings.selectedSound = SoundOption::None;
    bool publishedBeforeWriting = false;
    connect(&service, &NotifierBase::changed, this,
            [&] { publishedBeforeWriting = m_prefs->writes().isEmpty() && service.state() == settings; });

    QVERIFY(QCoro::waitFor(service.saveSettings(settings)));
    QVERIFY(publishedBeforeWriting);
    QCOMPARE(m_prefs->writtenKeys(), kStoredKeys);
    QCOMPARE(m_prefs->value(u"notification_channel"_s), QVariant(false));
    QCOMPARE(m_prefs->value(u"notification_moment_sound"_s), QVariant(false));
    QCOMPARE(m_prefs->value(u"notification_group"_s), QVariant(true));
    QCOMPARE(m_prefs->value(u"notification_sound_type_v2"_s), QVariant(qint64(1)));

    // What was saved is what the next run reads.
    NotificationSoundService next(m_server.calls());
    QCOMPARE(next.state(), settings);
}

void TestNotificationSoundService::syncsThePreviewSwitchOnlyWhenItChanges_data()
{
    QTest::addColumn<bool>("showPreview");
    QTest::addColumn<int>("requests");
    QTest::newRow("unchanged") << true << 0;
    QTest::newRow("turned off") << false << 1;
}

void TestNotificationSoundService::syncsThePreviewSwitchOnlyWhenItChanges()
{
    QFETCH(bool, showPreview);
    QFETCH(int, requests);
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });
    NotificationSoundService service(m_server.calls());
    QVERIFY(QCoro::waitFor(service.saveSettings(
        NotificationSoundSettings().copyWith({.showPreview = showPreview, .soundEnabled = false}))));
    QCOMPARE(m_server.requests.size(), requests);
    if (requests) {
        QCOMPARE(m_server.requests[0].method, u"PUT"_s);
        QCOMPARE(m_server.requests[0].path, u"/user/push-settings"_s);
        QCOMPARE(dumpJson(m_server.requests[0].body), QByteArray(R"({"show_preview":false})"));
        QCOMPARE(logged.last(), u"[NotificationService] Push settings synced: showPreview=false"_s);
    }
}

void TestNotificationSoundService::failedWriteStopsTheSave()
{
    m_prefs->failWritesOf(u"notification_sound"_s);
    NotificationSoundService service(m_server.calls());
    const NotificationSoundSettings settings = withOff({u"showPreview"_s});
    QVERIFY(!QCoro::waitFor(service.saveSettings(settings)));
    QCOMPARE(service.state(), settings);
    QCOMPARE(m_prefs->writtenKeys(), kStoredKeys.mid(0, 5));
    QVERIFY(m_server.requests.isEmpty());
}

void TestNotificationSoundService::copyWithReplacesOnlyTheGivenFields()
{
    const NotificationSoundSettings base = withOff({u"groupNotification"_s});
    const NotificationSoundSettings next =
        base.copyWith({.inAppVibrate = false, .selectedSound = SoundOption::None});
    NotificationSoundSettings expected = withOff({u"groupNotification"_s, u"inAppVibrate"_s});
    expected.selectedSound = SoundOption::None;
    QCOMPARE(next, expected);
    QCOMPARE(base.copyWith({}), base);
}

void TestNotificationSoundService::hapticsFollowTheInAppSwitch()
{
    // Before start-up records the container, every haptic is given.
    GlobalHaptics::light();
    GlobalHaptics::medium();
    GlobalHaptics::selection();
    QCOMPARE(m_feedback->haptics,
             (QList<HapticKind>{HapticKind::Light, HapticKind::Medium, HapticKind::Selection}));

    m_prefs->seed(u"notification_inapp_vibrate"_s, false);
    ProviderContainer container;
    GlobalHaptics::setContainer(&container);
    GlobalHaptics::selection();
    QCOMPARE(m_feedback->haptics.size(), 3);

    NotificationSoundService &service = container.read(notificationSoundServiceProvider);
    QVERIFY(QCoro::waitFor(service.saveSettings(service.state().copyWith({.inAppVibrate = true}))));
    GlobalHaptics::selection();
    QCOMPARE(m_feedback->haptics.size(), 4);
    GlobalHaptics::setContainer(nullptr);
}

NIMBREL_TEST_MAIN(TestNotificationSoundService)
#include "tst_notification_sound_service.moc"
