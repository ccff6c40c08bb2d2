/*
 * Checks that the notification settings page, the sound service behind it, the stored preferences
 * and the server agree after a change. A test opens the page, clicks a switch or row found by key
 * or object name, and compares the service's state, the written preferences and the PUT requests.
 * The state changes with the click on a switch, while the store and the server follow later, so
 * those are polled with waitUntil. The message preview is the setting whose requests are followed
 * here, through a reset and through a refusal.
 */
#include "settings/profile_screens.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/notification_sound_service.h>
#include <core/theme/theme_service.h>
#include <core/widgets/snack_bar_host.h>
#include <features/settings/pages/notification_settings_page.h>
#include <support/server/push_settings_routes.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

namespace {

constexpr auto kNotificationSettingsPageWait = 5s;
const QString kPushPath = u"/user/push-settings"_s;

using Field = bool NotificationSoundSettings::*;

} // namespace

// The notification settings offscreen over the signed-in account's notification sound service and
// the local server.
class TestNotificationSettingsPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void eachSwitchChangesItsOwnField_data();
    void eachSwitchChangesItsOwnField();
    void thePlayButtonPreviewsAndTheRowSelects();
    void aResetAtTheDefaultsSendsNothing();
    void aResetAfterThePreviewWentOffSendsItOn();
    void aRefusedPreviewSwitchGoesBack();
    void screenshots();

private:
    NotificationSettingsPage *openPage(Presentation presentation = Presentation::Embedded)
    {
        return m_s.open(new NotificationSettingsPage(presentation));
    }
    // Reads the service from the signed-in account's container, so a test can compare the state
    // behind the page and not just what the page shows.
    NotificationSoundService &service()
    {
        return m_s.account->container().read(notificationSoundServiceProvider);
    }
    // Polls until the window holds a child of this type and name, as a sheet or dialog may appear
    // later than the click that opens it. Returns nullptr when the time runs out, so callers check
    // the result before they use it.
    template <typename T> T *waitForChild(const QString &name)
    {
        T *found = nullptr;
        TestServer::waitUntil([&] { return (found = m_s.window->findChild<T *>(name)) != nullptr; },
                              kNotificationSettingsPageWait);
        return found;
    }
    void reset(NotificationSettingsPage *page);

    ProfileScreens m_s;
};

void TestNotificationSettingsPage::init()
{
    QVERIFY(m_s.start());
}

void TestNotificationSettingsPage::cleanup()
{
    m_s.stop();
}

void TestNotificationSettingsPage::eachSwitchChangesItsOwnField_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("field");
    // The order has to match the fields in the test below, as the row index alone links the two:
    // index 4 pairs show_message_preview with showPreview, index 7 pairs vibration with
    // vibrateEnabled.
    const char *keys[] = {
        "private_messages",     "group_messages",     "channel_messages", "moment_notifications",
        "show_message_preview", "notification_sound", "moment_sound",     "vibration",
        "in_app_sound",         "in_app_vibration"};
    for (int i = 0; i < 10; ++i) {
        QTest::newRow(keys[i]) << QString::fromLatin1(keys[i]) << i;
    }
}

void TestNotificationSettingsPage::eachSwitchChangesItsOwnField()
{
    QFETCH(QString, key);
    QFETCH(int, field);
    // Pointers to members let one test body clear a different field for each row. The table is
    // indexed without a range check, so a new key above needs its entry here at the same place.
    const Field fields[] = {
        &NotificationSoundSettings::messageNotification, &NotificationSoundSettings::groupNotification,
        &NotificationSoundSettings::channelNotification, &NotificationSoundSettings::momentNotification,
        &NotificationSoundSettings::showPreview,         &NotificationSoundSettings::soundEnabled,
        &NotificationSoundSettings::momentSound,         &NotificationSoundSettings::vibrateEnabled,
        &NotificationSoundSettings::inAppSound,          &NotificationSoundSettings::inAppVibrate};
    NotificationSettingsPage *page = openPage();
    QAbstractButton *toggle = page->switchOf(key);
    QVERIFY(toggle);
    // The switch is on by default, which is why one click has to turn its field off.
    QVERIFY(toggle->isChecked());
    toggle->click();
    // Starts from the defaults and clears one field. Comparing the whole struct also catches a
    // switch that changes a second setting.
    NotificationSoundSettings expected;
    expected.*fields[field] = false;
    QCOMPARE(service().state(), expected);
    QVERIFY(!toggle->isChecked());
    // Every other row stays as it was and can still be used.
    for (const QString &other : {u"private_messages"_s, u"notification_sound"_s, u"vibration"_s}) {
        // The row under test is left out: for vibration the loop looks at private_messages and
        // notification_sound.
        if (other != key) {
            QVERIFY(page->switchOf(other)->isChecked());
            QVERIFY(page->switchOf(other)->isEnabled());
        }
    }
    QVERIFY(page->toneRow()->isEnabled());
    // The preferences are written after the click, so the sound type is read once at least 11
    // written keys are recorded.
    QVERIFY(TestServer::waitUntil([this] { return m_s.platform->prefs().writtenKeys().size() >= 11; },
                                  kNotificationSettingsPageWait));
    // The tone was not touched, so its stored number has to be 0.
    QCOMPARE(m_s.platform->prefs().value(u"notification_sound_type_v2"_s).toLongLong(), 0);
}

void TestNotificationSettingsPage::thePlayButtonPreviewsAndTheRowSelects()
{
    NotificationSettingsPage *page = openPage();
    // System is the tone before a choice is made, so finding it again after the preview proves
    // that playing did not select.
    QCOMPARE(page->toneValue()->text(), soundOptionLabel(SoundOption::System));
    page->toneRow()->click();
    auto *preview = waitForChild<QAbstractButton>(u"soundPreview_0"_s);
    QVERIFY(preview);
    preview->click();
    // Time for a wrong reaction to show: playing a tone may neither close the picker nor change
    // the selected sound.
    QTest::qWait(50);
    QVERIFY(m_s.window->findChild<QWidget *>(u"soundPicker"_s));
    QCOMPARE(service().state().selectedSound, SoundOption::System);
    // The silent option has no preview button of its own.
    QVERIFY(!m_s.window->findChild<QAbstractButton *>(u"soundPreview_1"_s));

    auto *silent = m_s.window->findChild<QAbstractButton *>(u"soundOption_1"_s);
    QVERIFY(silent);
    // The muted speaker has no action of its own: a click there chooses the row.
    QTest::mouseClick(silent, Qt::LeftButton, {}, QPoint(30, silent->height() / 2));
    // The choice may reach the service later than the click, so it is awaited before the text of
    // the row is compared.
    QVERIFY(TestServer::waitUntil([this] { return service().state().selectedSound == SoundOption::None; },
                                  kNotificationSettingsPageWait));
    QCOMPARE(page->toneValue()->text(), soundOptionLabel(SoundOption::None));
}

// Goes through the whole reset: the row, the accept button of the dialog, then the snack bar
// message, which is taken as the sign that the reset is through. After that the state has to equal
// the defaults. The page must be the one on show, since the dialog is looked for in the window of
// m_s.
void TestNotificationSettingsPage::reset(NotificationSettingsPage *page)
{
    page->resetRow()->click();
    auto *accept = waitForChild<QPushButton>(u"notificationResetAccept"_s);
    QVERIFY(accept);
    accept->click();
    QVERIFY(TestServer::waitUntil(
        [page] {
            // Host and message may not exist yet while polling, so both are checked before the
            // text is read.
            SnackBarHost *bars = SnackBarHost::of(page);
            return bars && bars->currentOptions() &&
                   bars->currentOptions()->message == nimbrel::tr(u"reset_to_default"_s);
        },
        kNotificationSettingsPageWait));
    QCOMPARE(service().state(), NotificationSoundSettings{});
}

void TestNotificationSettingsPage::aResetAtTheDefaultsSendsNothing()
{
    NotificationSettingsPage *page = openPage();
    reset(page);
    // That nothing was sent can be judged just after the reset has done its work: the written keys
    // show that saving took place, and 100 ms more leave time for a stray PUT.
    QVERIFY(TestServer::waitUntil([this] { return m_s.platform->prefs().writtenKeys().size() >= 11; },
                                  kNotificationSettingsPageWait));
    QTest::qWait(100);
    QCOMPARE(m_s.count("PUT", kPushPath), 0);
}

void TestNotificationSettingsPage::aResetAfterThePreviewWentOffSendsItOn()
{
    NotificationSettingsPage *page = openPage();
    page->switchOf(u"show_message_preview"_s)->click();
    QVERIFY(m_s.account->server().waitForRequests("PUT", kPushPath, 1));
    QCOMPARE(m_s.lastBody("PUT", kPushPath), (Json{{"show_preview", false}}));
    // The arrival of the request is not enough: the server has to hold the new value before the
    // reset sends the opposite one.
    QVERIFY(TestServer::waitUntil(
        [this] {
            return !server::PushSettings::of(m_s.account->server().backend())
                        .showPreview(m_s.account->uuid());
        },
        kNotificationSettingsPageWait));
    // A second setting is changed as well, to show that the reset brings it back while the PUT
    // body carries the preview alone.
    page->switchOf(u"vibration"_s)->click();
    reset(page);
    // Counted from the start of the test: the first PUT turned the preview off, the second turns
    // it on.
    QVERIFY(m_s.account->server().waitForRequests("PUT", kPushPath, 2));
    QCOMPARE(m_s.lastBody("PUT", kPushPath), (Json{{"show_preview", true}}));
    QVERIFY(page->switchOf(u"vibration"_s)->isChecked());
}

void TestNotificationSettingsPage::aRefusedPreviewSwitchGoesBack()
{
    m_s.account->server()->override("PUT", kPushPath,
                                    server::ServerReply::failure(403, 403, u"Not allowed now"_s), 1);
    NotificationSettingsPage *page = openPage();
    QAbstractButton *preview = page->switchOf(u"show_message_preview"_s);
    preview->click();
    // The click changes the state at once, before the refusal can arrive; the wait that follows
    // sees the value come back.
    QVERIFY(!service().state().showPreview);
    QVERIFY(TestServer::waitUntil([this] { return service().state().showPreview; },
                                  kNotificationSettingsPageWait));
    QVERIFY(preview->isChecked());
    // The stored value has to return too, or it would disagree with the service. It is polled on
    // its own because it may be written later than the state changes.
    QVERIFY(TestServer::waitUntil(
        [this] { return m_s.platform->prefs().value(u"notification_preview"_s) == QVariant(true); },
        kNotificationSettingsPageWait));
    SnackBarHost *bars = SnackBarHost::of(page);
    QVERIFY(bars && bars->currentOptions());
    QCOMPARE(bars->currentOptions()->message, u"Not allowed now"_s);
    QCOMPARE(bars->currentOptions()->kind, SnackBarKind::Error);
}

void TestNotificationSettingsPage::screenshots()
{
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
        openPage(Presentation::Standalone);
        QVERIFY(saveScreenshot(*m_s.window, u"settings_notifications"_s + suffix));
        NotificationSettingsPage *page = openPage(Presentation::Embedded);
        // Resized after opening, so this size is the one in the picture.
        m_s.window->resize(440, 900);
        page->toneRow()->click();
        QVERIFY(waitForChild<QAbstractButton>(u"soundPreview_0"_s));
        // Moves the account's clock on by hand and runs the events this makes due, so the picker
        // is not caught at the first moment of its opening.
        m_s.account->clock().advance(400ms);
        QCoreApplication::processEvents();
        QVERIFY(saveScreenshot(*m_s.window, u"settings_notifications_tones"_s + suffix));
    }
}

NIMBREL_TEST_MAIN(TestNotificationSettingsPage)
#include "tst_notification_settings_page.moc"
