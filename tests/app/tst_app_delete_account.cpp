#include "support/app_harness.h"
#include "support/manual_clock.h"
#include "support/recording_preference_store.h"
#include "support/test_main.h"

#include <core/i18n/language_notifier.h>
#include <core/services/api/auth_service.h>
#include <core/state/notifier_base.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_mode_notifier.h>
#include <core/utils/async.h>
#include <features/settings/pages/privacy_settings_page.h>
#include <features/settings/widgets/delete_account_dialog.h>
#include <shared/navigation/desktop_state.h>

#include <QPushButton>

using namespace nimbrel;
using namespace nimbrel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Deleting the account inside the whole application: from the privacy page in the desktop home's
// panel, the dialog's deletion clears every preference, the language and the theme too, before the
// sign-out, and the sign-in screen follows; the account can no longer sign in.
class TestAppDeleteAccount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void deletingClearsEveryPreferenceThenSignsOut();

private:
    bool settle(const std::function<bool()> &condition) { return settleApp(*m_clock, condition); }

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
};

void TestAppDeleteAccount::initTestCase()
{
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    m_app->storeSession(u"alice"_s);
    RecordingPreferenceStore &prefs = m_app->platform().prefs();
    prefs.seed(LanguageNotifier::preferenceKey(), u"en"_s);
    prefs.seed(QString::fromLatin1(ThemeModeNotifier::kPreferenceKey), u"dark"_s);
    prefs.seed(u"privacy_phone"_s, u"无"_s);
    m_app->start();
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
}

void TestAppDeleteAccount::deletingClearsEveryPreferenceThenSignsOut()
{
    providerContainer()
        .read(desktopProfileProvider)
        .set({.type = DesktopPanelType::settingsPrivacy, .id = u"settingsPrivacy"_s});
    PrivacySettingsPage *page = nullptr;
    QVERIFY(settle([&] { return (page = m_app->view().findChild<PrivacySettingsPage *>()) != nullptr; }));

    // What the preference store holds when the sign-out begins.
    std::optional<QStringList> keysAtSignOut;
    AuthService &auth = providerContainer().read(authServiceProvider);
    QObject::connect(&auth, &NotifierBase::changed, &auth, [&] {
        if (!keysAtSignOut && !auth.state().isAuthenticated()) {
            keysAtSignOut = m_app->platform().prefs().keys();
        }
    });

    spawn(u"test", page->showDeleteAccountConfirm());
    DeleteAccountDialog *dialog = nullptr;
    QVERIFY(settle([&] { return (dialog = m_app->view().findChild<DeleteAccountDialog *>()) != nullptr; }));
    QVERIFY(settle([&] { return !dialog->isLoadingInfo(); }));
    QVERIFY(!dialog->hasPhone()); // alice has bound no phone in this server
    for (int i = 0; i < DeleteAccountDialog::kWaitSeconds; ++i) {
        m_clock->advance(1s);
    }
    QVERIFY(settle([&] { return dialog->confirmButton()->isEnabled(); }));
    dialog->confirmButton()->click();

    // The dialog closes over its transition, on the clock.
    QVERIFY(settle([this] {
        m_clock->advance(100ms);
        return m_app->location() == u"/login"_s;
    }));
    QVERIFY(keysAtSignOut.has_value());
    QVERIFY2(keysAtSignOut->isEmpty(), qPrintable(keysAtSignOut->join(u", ")));
    QCOMPARE(auth.state().status, AuthStatus::Unauthenticated);
    QVERIFY(!m_app->server().backend().checkPassword(u"alice"_s, u"secret1"_s));
}

NIMBREL_TEST_MAIN(TestAppDeleteAccount)
#include "tst_app_delete_account.moc"
