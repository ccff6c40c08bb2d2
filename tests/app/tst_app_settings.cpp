/*
 * Exercises the settings column of the running application: which panel a tile opens, which tile
 * is lit, how the device count is refreshed, and what the version, theme and language sheets show
 * and store. The slots share one application signed in as alice, and later ones rely on the state
 * that earlier ones restore, such as a closed sheet or the light theme. Checks read the widgets
 * through column(), the desktop state through panel(), and the server's own device list through
 * serverCount(). Plain waits use settle; whatever is animated needs settleMoving, which also moves
 * the manual clock.
 */
#include "support/app_harness.h"
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/server/device_routes.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/i18n/language_notifier.h>
#include <core/platform/system_services.h>
#include <core/router/navigator.h>
#include <core/router/navigator_key.h>
#include <core/services/api/auth_service.h>
#include <core/services/api/user.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_mode_notifier.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/widgets/modal_route.h>
#include <features/settings/pages/devices_page.h>
#include <features/settings/pages/settings_page.h>
#include <features/settings/providers/device_count_provider.h>
#include <features/settings/widgets/settings_profile_card.h>
#include <shared/navigation/desktop_panel_type.h>
#include <shared/navigation/desktop_state.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::test;
using namespace Qt::StringLiterals;

namespace {

// The package information of a released build.
class FakePackageInfo : public PackageInfoService {
public:
    // The version and build number are fixed here, so the footer and the about sheet can be
    // compared with exact texts.
    FakePackageInfo()
        : PackageInfoService(kComponent)
    {
    }
    QString appName() const override { return u"Nimbrel"_s; }
    QString packageName() const override { return u"app.nimbrel.Nimbrel"_s; }
    QString version() const override { return u"2.3.1"_s; }
    QString buildNumber() const override { return u"57"_s; }
};

} // namespace

// The settings column inside the whole application: the rail's settings entry shows it with the
// profile card; its tiles open their pages in the right-hand panel and stay lit while they show.
class TestAppSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void theRailShowsTheColumnAndTheCard();
    void tilesWriteTheirPanel_data();
    void tilesWriteTheirPanel();
    void theHighlightFollowsThePanel();
    void theDevicesTileCountsAgainAtOnce();
    void standaloneTheDevicesTileCountsAgainOnPop();
    void theFooterAndTheAboutSheetShowTheVersion();
    void theThemeSheetStoresItsMarkedModeAgain();
    void aLanguageChangeRelabelsAtOnce();
    void screenshots();

private:
    bool settle(const std::function<bool()> &condition) { return settleApp(*m_clock, condition); }
    // Transitions and sheets move on the manual clock: lets them run to their end.
    bool settleMoving(const std::function<bool()> &condition)
    {
        // The condition is tried before each step, so one that already holds moves no time.
        // Otherwise up to 40 steps of 50 ms pass, 2 s on the manual clock. Callers that only want
        // animations to finish pass a condition that is always false and ignore the result.
        for (int i = 0; i < 40 && !condition(); ++i) {
            m_clock->advance(std::chrono::milliseconds(50));
            settleApp(*m_clock, [] { return true; });
        }
        return condition();
    }
    bool noSheetOpen() const
    {
        const QList<ModalRoute *> routes = m_app->view().findChildren<ModalRoute *>();
        // Closed routes may still exist as hidden children, so visibility decides. With no routes
        // at all the answer is true.
        return std::all_of(routes.begin(), routes.end(), [](const ModalRoute *r) { return !r->isVisible(); });
    }
    SettingsPage *column() const
    {
        // The standalone slot pushes a second SettingsPage, so the presentation tells the column
        // apart from it.
        for (SettingsPage *page : m_app->view().findChildren<SettingsPage *>()) {
            if (page->presentation() == Presentation::Embedded) {
                return page;
            }
        }
        return nullptr;
    }
    DesktopProfileInfo panel() const { return providerContainer().read(desktopProfileProvider).state(); }
    static int shownCount()
    {
        const DeviceCountState &state = providerContainer().read(deviceCountProvider).state();
        // While loading the result is -1, which can't equal serverCount(), as that is at least 1.
        // A wait for the two to match therefore can't end during a load.
        return state.isLoading() ? -1 : state.shownCount();
    }
    // What the server counts for alice now: the devices listed, at least 1.
    int serverCount() const
    {
        const Json devices = server::DeviceDesk::of(m_app->server().backend())
                                 .devicesJson(m_app->server().userId(u"alice"_s), QString())["devices"];
        // An empty device list counts as 1. From an empty list, one added session would leave the
        // count at 1 and two raise it to 2, which is why the slots below add sessions in pairs.
        return std::max(1, int(devices.size()));
    }
    void addSession(const QString &deviceId)
    {
        // Writes straight to the server's data, so the application has to ask again before it can
        // show the new session.
        server::DeviceDesk::of(m_app->server().backend())
            .addSession(m_app->server().userId(u"alice"_s),
                        {.deviceId = deviceId, .type = u"ios"_s, .name = deviceId});
    }
    QList<SettingsTile *> litTiles() const
    {
        // Gathers the lit tiles instead of testing a single one, so a comparison with a one-tile
        // list also proves that the other tiles are dark.
        QList<SettingsTile *> lit;
        for (SettingsTile *tile : column()->findChildren<SettingsTile *>()) {
            if (tile->isSelected()) {
                lit.append(tile);
            }
        }
        return lit;
    }

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
};

void TestAppSettings::initTestCase()
{
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    m_app->storeSession(u"alice"_s);
    // The package information has to be in place before start, so that the application finds this
    // version and not the real one.
    m_app->platform().add<FakePackageInfo>();
    m_app->start();
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
    m_app->view().resize(1200, 800);
    // Selects the settings entry through its provider; no rail button is clicked here.
    providerContainer().read(desktopNavIndexProvider).set(qint64(DesktopNavEntry::Me));
    // The slots use column() without a null check, so the column must exist before the first of
    // them runs.
    QVERIFY(settle([this] { return column() != nullptr; }));
}

void TestAppSettings::cleanupTestCase()
{
    // The language slot leaves the application in English; this puts the current localization back
    // to Chinese.
    AppLocalizations::setCurrent(AppLanguage::zhCN);
}

void TestAppSettings::theRailShowsTheColumnAndTheCard()
{
    SettingsProfileCard *card = column()->profileCard();
    QVERIFY(card);
    const User user = *providerContainer().read(authServiceProvider).state().user;
    // The card shows the nickname and falls back to the username when the nickname is empty.
    QCOMPARE(card->displayName(), user.nickname.isEmpty() ? user.username : user.nickname);
    QCOMPARE(card->handle(), user.username);
    // An empty subtitle and "..." both mean that the device count has not arrived yet.
    QVERIFY(settle([this] {
        return !column()->tile(u"devices"_s)->subtitle().isEmpty() &&
               column()->tile(u"devices"_s)->subtitle() != u"..."_s;
    }));
}

void TestAppSettings::tilesWriteTheirPanel_data()
{
    // A row names the tile's key, the panel type it must write and the id that goes with it. Ids
    // don't follow one pattern: wallet and about have short ones. The language and appearance
    // tiles are left out because they open sheets and have no panel type.
    QTest::addColumn<QString>("tile");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("id");
    QTest::newRow("wallet") << u"st_wallet"_s << int(DesktopPanelType::settingsWallet) << u"wallet"_s;
    QTest::newRow("notifications") << u"notification_settings"_s
                                   << int(DesktopPanelType::settingsNotification)
                                   << u"settingsNotification"_s;
    QTest::newRow("privacy") << u"privacy"_s << int(DesktopPanelType::settingsPrivacy)
                             << u"settingsPrivacy"_s;
    QTest::newRow("data") << u"data_storage"_s << int(DesktopPanelType::settingsDataStorage)
                          << u"settingsDataStorage"_s;
    QTest::newRow("chat") << u"chat_settings"_s << int(DesktopPanelType::settingsChatSettings)
                          << u"settingsChatSettings"_s;
    QTest::newRow("devices") << u"devices"_s << int(DesktopPanelType::settingsDevices)
                             << u"settingsDevices"_s;
    QTest::newRow("stickers") << u"stickers_emoji"_s << int(DesktopPanelType::settingsStickers)
                              << u"settingsStickers"_s;
    QTest::newRow("faq") << u"faq"_s << int(DesktopPanelType::settingsFaq) << u"settingsFaq"_s;
    QTest::newRow("about") << u"about"_s << int(DesktopPanelType::settingsAbout) << u"about"_s;
}

void TestAppSettings::tilesWriteTheirPanel()
{
    QFETCH(QString, tile);
    QFETCH(int, type);
    QFETCH(QString, id);
    SettingsTile *target = column()->tile(tile);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton);
    // The panel is compared straight after the click, with no wait, so the tile has to write it
    // within the click itself. Only the highlight is given time to follow.
    QCOMPARE(int(panel().type), type);
    QCOMPARE(panel().id, id);
    // The panel of the previous row is still open when a row starts, so this also checks that the
    // earlier tile goes dark.
    QVERIFY(settle([&] { return litTiles() == QList<SettingsTile *>{target}; }));
}

void TestAppSettings::theHighlightFollowsThePanel()
{
    column()->tile(u"faq"_s)->tap();
    QVERIFY(settle([this] { return litTiles() == QList<SettingsTile *>{column()->tile(u"faq"_s)}; }));
    // Closing the panel has to clear the highlight, since it follows the panel's state and not the
    // last tap.
    closeDesktopPanel(providerContainer());
    QVERIFY(settle([this] { return litTiles().isEmpty(); }));
    for (const QString &key : {u"language"_s, u"appearance"_s}) {
        SettingsTile *tile = column()->tile(key);
        // A tile without a panel type has nothing to match against the panel, so it must stay dark
        // even while its own sheet is open.
        QVERIFY(!tile->panelType());
        ModalRoute *sheet = key == u"language"_s ? column()->openLanguageSheet() : column()->openThemeSheet();
        QVERIFY(!tile->isSelected());
        sheet->close();
        // The sheet must be gone before the next round opens another one.
        QVERIFY(settleMoving([&] { return noSheetOpen(); }));
    }
    QVERIFY(litTiles().isEmpty());
}

void TestAppSettings::theDevicesTileCountsAgainAtOnce()
{
    closeDesktopPanel(providerContainer());
    // Waits out a running load; otherwise before would be -1 and the comparison below would fail.
    QVERIFY(settle([] { return !providerContainer().read(deviceCountProvider).state().isLoading(); }));
    const int before = shownCount();
    QCOMPARE(before, serverCount());
    addSession(u"tablet"_s);
    addSession(u"tablet-2"_s);
    // Makes sure the old count is no longer right, so the wait after the tap can't be met by the
    // value already shown.
    QVERIFY(serverCount() > before);
    column()->tile(u"devices"_s)->tap();
    QVERIFY(settle([&] { return shownCount() == serverCount(); }));
    QCOMPARE(column()->tile(u"devices"_s)->subtitle(),
             nimbrel::tr(u"device_count"_s, {{u"count", serverCount()}}));
}

void TestAppSettings::standaloneTheDevicesTileCountsAgainOnPop()
{
    closeDesktopPanel(providerContainer());
    Navigator *root = rootNavigatorKey.currentNavigator();
    QVERIFY(root);
    auto *settings = new SettingsPage(Presentation::Standalone);
    root->pushPage(createPageRoute(settings, u"settings"_s));
    // Both parts are needed: the page can be on top while its transition is still running.
    QVERIFY(settleMoving([&] { return root->topPage() == settings && !root->isTransitioning(); }));
    QVERIFY(settle([] { return !providerContainer().read(deviceCountProvider).state().isLoading(); }));
    const int before = shownCount();
    addSession(u"laptop"_s);
    addSession(u"laptop-2"_s);
    settings->tile(u"devices"_s)->tap();
    QVERIFY(settleMoving(
        [&] { return qobject_cast<DevicesPage *>(root->topPage()) && !root->isTransitioning(); }));
    // On a standalone page the tile opens a page on the navigator and not a panel, so it doesn't
    // light up.
    QVERIFY(!settings->tile(u"devices"_s)->isSelected());
    // Waits on a condition that never holds, which gives an early recount the time to happen. The
    // result is ignored because running out of time is expected here.
    settle([] { return false; });
    QCOMPARE(shownCount(), before);
    root->maybePop();
    QVERIFY(settleMoving([&] { return root->topPage() == settings && !root->isTransitioning(); }));
    // The second half rules out a match with the old count: the server must hold more than was
    // shown before the visit.
    QVERIFY(settle([&] { return shownCount() == serverCount() && serverCount() > before; }));
    // Takes the standalone page off again, so the following slots work on the home with its
    // column.
    root->maybePop();
    QVERIFY(settleMoving([&] { return !root->isTransitioning() && root->topPage() != settings; }));
}

void TestAppSettings::theFooterAndTheAboutSheetShowTheVersion()
{
    QVERIFY(settle([&] { return column()->footerText() == nimbrel::tr(u"app_name"_s) + u" v2.3.1"_s; }));
    ModalRoute *sheet = column()->openAboutSheet();
    auto *version = m_app->view().findChild<QLabel *>(u"aboutVersion"_s);
    QVERIFY(version);
    // The sheet joins version and build number, 2.3.1 and 57, as v2.3.1+57, while the footer shows
    // the version alone.
    QCOMPARE(version->text(), u"v2.3.1+57"_s);
    // Lets the full 2 s of clock time pass, so the picture shows the sheet at rest.
    settleMoving([] { return false; });
    QVERIFY(saveScreenshot(m_app->view(), u"settings_about_sheet_light"_s));
    sheet->close();
    QVERIFY(settleMoving([&] { return noSheetOpen(); }));
}

void TestAppSettings::theThemeSheetStoresItsMarkedModeAgain()
{
    ThemeModeNotifier &themeMode = providerContainer().read(themeModeProvider);
    QCoro::waitFor(themeMode.setThemeMode(ThemeMode::Dark));
    // Setting the dark mode above may itself have written the key. Clearing the record means that
    // a write found later comes from the click.
    m_app->platform().prefs().clearWrites();
    column()->openThemeSheet();
    auto *dark = m_app->view().findChild<QAbstractButton *>(u"selectionOption_2"_s);
    QVERIFY(dark);
    QVERIFY(dark->property("checkedOption").toBool());
    QVERIFY(!m_app->view()
                 .findChild<QAbstractButton *>(u"selectionOption_0"_s)
                 ->property("checkedOption")
                 .toBool());
    // Picks the option that is already marked. The state can't show that anything happened, so the
    // stored key is what proves it.
    dark->click();
    QVERIFY(settle([&] { return m_app->platform().prefs().writtenKeys().contains(u"theme_mode"_s); }));
    QCOMPARE(themeMode.state(), ThemeMode::Dark);
    QVERIFY(settleMoving([&] { return noSheetOpen(); }));
    // The language slot expects the appearance tile to name the light mode, so the theme goes back
    // to it here.
    QCoro::waitFor(themeMode.setThemeMode(ThemeMode::Light));
}

void TestAppSettings::aLanguageChangeRelabelsAtOnce()
{
    // Starts from Chinese whatever was set before, because the marked option checked below is the
    // Chinese one.
    QCoro::waitFor(providerContainer().read(languageProvider).setLanguage(AppLanguage::zhCN));
    QVERIFY(settle([] { return true; }));
    column()->openLanguageSheet();
    auto *english = m_app->view().findChild<QAbstractButton *>(u"selectionOption_2"_s);
    QVERIFY(english);
    QVERIFY(m_app->view()
                .findChild<QAbstractButton *>(u"selectionOption_0"_s)
                ->property("checkedOption")
                .toBool());
    english->click();
    // Waits for the language tile alone. The labels after it are compared with no further wait, so
    // they must have changed by the same moment.
    QVERIFY(settle([this] {
        return column()->tile(u"language"_s)->subtitle() == AppLanguage(AppLanguage::en).displayName();
    }));
    // The expected texts are taken from the English table by name, so they don't depend on which
    // language is current.
    QCOMPARE(column()->profileCard()->editButton()->text(), *AppLocalizations::lookup(u"en", u"edit"_s));
    QCOMPARE(column()->tile(u"appearance"_s)->subtitle(), *AppLocalizations::lookup(u"en", u"light_mode"_s));
    QVERIFY(column()->footerText().startsWith(*AppLocalizations::lookup(u"en", u"app_name"_s)));
}

void TestAppSettings::screenshots()
{
    column()->tile(u"chat_settings"_s)->tap();
    QVERIFY(settleMoving([this] { return column()->tile(u"chat_settings"_s)->isSelected(); }));
    settleMoving([] { return false; });
    QVERIFY(saveScreenshot(m_app->view(), u"settings_column_light"_s));
    // The provider and ThemeService are set as a pair, here and again at the end; a change to one
    // needs the same change to the other.
    QCoro::waitFor(providerContainer().read(themeModeProvider).setThemeMode(ThemeMode::Dark));
    ThemeService::instance().setThemeMode(ThemeMode::Dark);
    settleMoving([] { return false; });
    QVERIFY(saveScreenshot(m_app->view(), u"settings_column_dark"_s));
    // This sheet is still open when the slot returns, so a slot added after this one would have to
    // close it first.
    column()->openAboutSheet();
    settleMoving([] { return false; });
    QVERIFY(saveScreenshot(m_app->view(), u"settings_about_sheet_dark"_s));
    QCoro::waitFor(providerContainer().read(themeModeProvider).setThemeMode(ThemeMode::Light));
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

NIMBREL_TEST_MAIN(TestAppSettings)
#include "tst_app_settings.moc"
