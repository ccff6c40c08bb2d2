/*
 * Opens the devices page in a test window, backed by a local server, and checks the entries it
 * builds and the requests it sends. A test scripts the list or records sessions on the server,
 * opens the page, waits for its list and then acts through a button or a spawned page method.
 * Questions are answered by finding their dialog by name. Animations and delays run on a manual
 * clock, so tests move it on themselves. Everything that needs a reply or a service has to be set
 * up before the page opens, as opening starts the first load.
 */
#include "contacts/contacts_screen_env.h"
#include "support/manual_clock.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/device_routes.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/platform/system_services.h>
#include <core/services/api/api_client.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/snack_bar_host.h>
#include <features/settings/pages/devices_page.h>
#include <features/settings/widgets/logout_confirm_card.h>
#include <features/settings/widgets/settings_confirm_dialog.h>
#include <shared/widgets/qq_refresh_control.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QWebSocket>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::ServerReply;
using Kind = nimbrel::DevicesEntry::Kind;

namespace {

const QString kDevicesPageDevices = u"/user/devices"_s;
constexpr auto kDevicesPageWait = 5s;
const QSize kDevicesPageWindowSize(460, 900);

// Gives the page a known version to show. Tests that do not register it see a subtitle without a
// version.
class FakePackageInfo final : public PackageInfoService {
public:
    FakePackageInfo()
        : PackageInfoService(Component::PackageInfo)
    {
    }
    QString appName() const override { return u"Nimbrel"_s; }
    QString packageName() const override { return u"nimbrel"_s; }
    QString version() const override { return u"2.3.1"_s; }
    QString buildNumber() const override { return u"88"_s; }
};

// Describes this computer for the case where the server's list cannot be read and the page has to
// fill the current row itself.
class FakeDeviceInfo final : public DeviceInfoService {
public:
    FakeDeviceInfo()
        : DeviceInfoService(Component::DeviceInfo)
    {
    }
    QCoro::Task<QString> computerName() override { co_return u"workstation"_s; }
    QString platform() const override { return u"linux"_s; }
    QString osVersion() const override { return u"Debian 12"_s; }
};

// With the defaults this is an iOS session without name or address that is not the current one. It
// sets no last_active, so such a session reads as active now.
Json session(qint64 id, const QString &deviceId, bool current = false, const QString &type = u"ios"_s,
             const QString &name = {}, const QString &ip = {})
{
    return {{"id", id}, {"device_id", deviceId}, {"device_type", type}, {"device_name", name},
            {"ip", ip}, {"is_current", current}};
}

} // namespace

// The devices page: what it lists, ending one session or all others, the empty and failed lists,
// pulling to refresh, and the questions it asks first.
class TestDevicesPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void anEmptyListShowsThisComputer();
    void aFailedFirstLoadShowsThisComputer();
    void theCurrentRowShowsTheVersionAndAddress();
    void withoutACurrentFlagTheFirstIsCurrentAndListed();
    void endingOneRemovesEveryRowOfItsDevice();
    void cancellingSendsNothing();
    void aSessionWithoutADeviceIdSendsNothing();
    void endingARealSessionRevokesItsToken();
    void endingAllKeepsOnlyTheCurrent();
    void pullingAfterAFailureKeepsTheList();
    void scanRowOnlyTells();
    void standaloneHasATitleBar();
    void screenshots();

private:
    SignedInAccount &account() { return m_env.account(); }
    // Call it before openPage(). The reply stays in force for later loads until another override
    // replaces it.
    void serve(const Json &list)
    {
        account().server()->override("GET", kDevicesPageDevices, ServerReply::ok({{"devices", list}}));
    }
    // The test keeps a plain pointer to the page shown last and never deletes it.
    void openPage(Presentation presentation = Presentation::Embedded)
    {
        m_page = m_env.show(new DevicesPage(presentation), kDevicesPageWindowSize);
    }
    // An empty or failed answer ends in the List body too, because the page then shows this
    // computer. This wait alone does not prove that the server's list was read.
    bool waitForList()
    {
        return TestServer::waitUntil([this] { return m_page->body() == DevicesPage::Body::List; },
                                     kDevicesPageWait);
    }
    // Returns copies, so a result stays usable after the page has rebuilt its entries.
    QList<DevicesEntry> entriesOf(Kind kind) const
    {
        QList<DevicesEntry> found;
        for (const DevicesEntry &entry : m_page->entries()) {
            if (entry.kind == kind) {
                found.append(entry);
            }
        }
        return found;
    }
    // Gives a default entry when there is no current row, so polls may call it before the page has
    // one.
    DevicesEntry current() const { return entriesOf(Kind::Current).value(0); }
    // The trailing text of the sessions header, such as "2" and the word for devices. The title is
    // compared as well as the kind, since the kind alone does not say which header it is. Empty
    // when there is none.
    QString sessionsHeader() const
    {
        for (const DevicesEntry &entry : m_page->entries()) {
            if (entry.kind == Kind::Header && entry.title == nimbrel::tr(u"active_sessions"_s)) {
                return entry.trailing;
            }
        }
        return {};
    }
    // Answers the question on screen; false when none shows.
    bool answer(const QString &name, bool yes)
    {
        // The question is opened by a click or a spawned task and may not exist yet, so it is
        // polled for. All names come from one stem: "terminateAll" gives terminateAllDialog,
        // terminateAllConfirm and terminateAllCancel.
        QWidget *dialog = nullptr;
        if (!TestServer::waitUntil(
                [&] { return (dialog = m_env.window().findChild<QWidget *>(name + u"Dialog"_s)) != nullptr; },
                kDevicesPageWait)) {
            return false;
        }
        auto *button = dialog->findChild<QPushButton *>(name + (yes ? u"Confirm"_s : u"Cancel"_s));
        if (!button) {
            return false;
        }
        button->click();
        // Moves the clock past the dialog's closing and delivers pending events, so the page can
        // act on the answer before the test goes on.
        account().clock().advance(1s);
        drainEvents();
        return true;
    }
    // Empty both when the page has no snack bar host and when nothing is showing.
    static QString snackText(const QWidget *context)
    {
        SnackBarHost *host = SnackBarHost::of(context);
        const auto options = host ? host->currentOptions() : std::nullopt;
        return options ? options->message : QString();
    }
    // Records this test's own sign-in as the device "pc" of the local server.
    QString recordThisDevice()
    {
        // The record is tied to the token this account really uses. That lets the server mark "pc"
        // as the current session when the page asks for the list with the same token.
        const QString token = account().container().read(apiClientProvider).token().value_or(QString());
        server::DeviceDesk::of(account().server().backend())
            .recordSignIn(account().uuid(), token,
                          {{"device_id", "pc"}, {"device_type", "linux"}, {"device_name", "Workstation"}});
        return token;
    }

    ContactsScreenEnv m_env;
    DevicesPage *m_page = nullptr;
};

void TestDevicesPage::init()
{
    QVERIFY(m_env.start(u"alice"_s));
}

void TestDevicesPage::cleanup()
{
    // Cleared first, so it never points to a page that the reset has destroyed.
    m_page = nullptr;
    m_env.reset();
}

void TestDevicesPage::anEmptyListShowsThisComputer()
{
    serve(Json::array());
    openPage();
    QVERIFY(waitForList());
    // An empty list still gives a current device, while a failed load gives none. This tells the
    // two cases apart although both show this computer.
    QVERIFY(m_page->currentDevice());
    QCOMPARE(current().title, nimbrel::tr(u"st_device_desktop"_s));
    // No version and no address: no separator dangles after the name.
    QCOMPARE(current().subtitle, nimbrel::tr(u"app_name"_s));
    QCOMPARE(entriesOf(Kind::NoOthers).size(), 1);
    QVERIFY(entriesOf(Kind::TerminateAll).isEmpty());
    QCOMPARE(sessionsHeader(), u"0 "_s + nimbrel::tr(u"devices_count"_s));
}

void TestDevicesPage::aFailedFirstLoadShowsThisComputer()
{
    // Registered before the page opens, which asks it for the name of the computer.
    platform().registerService(std::make_unique<FakeDeviceInfo>());
    // The request itself succeeds. The load fails on reading, because a number as address rejects
    // the whole list.
    account().server()->override("GET", kDevicesPageDevices,
                                 ServerReply::ok({{"devices", Json::array({{{"ip", 5}}})}}));
    openPage();
    QVERIFY(waitForList());
    QVERIFY(!m_page->currentDevice());
    // The name comes from a coroutine and may arrive after the list is shown, so the title is
    // polled for.
    QVERIFY(TestServer::waitUntil([this] { return current().title == u"workstation"_s; }, kDevicesPageWait));
    QCOMPARE(current().device.deviceType, u"linux"_s);
    QCOMPARE(entriesOf(Kind::NoOthers).size(), 1);
}

void TestDevicesPage::theCurrentRowShowsTheVersionAndAddress()
{
    platform().registerService(std::make_unique<FakePackageInfo>());
    serve(Json::array({session(1, u"pc"_s, true, u"linux"_s, u"Workstation"_s, u"10.1.2.3"_s)}));
    openPage();
    QVERIFY(waitForList());
    // The version is fetched separately from the list, so the subtitle may first appear without
    // it. Each poll lets pending work finish before looking again.
    QVERIFY(TestServer::waitUntil(
        [this] {
            account().settle();
            return current().subtitle.contains(u"2.3.1"_s);
        },
        kDevicesPageWait));
    QCOMPARE(current().title, u"Workstation"_s);
    // App name and version are joined by a space, and the dot stands only before the address.
    QCOMPARE(current().subtitle, nimbrel::tr(u"app_name"_s) + u" 2.3.1 · 10.1.2.3"_s);
}

void TestDevicesPage::withoutACurrentFlagTheFirstIsCurrentAndListed()
{
    // Neither session is flagged as current. The first one then fills the current row but also
    // stays among the sessions, so both are listed and counted. A flagged session would be left
    // out of that list.
    serve(
        Json::array({session(1, u"a"_s, false, u"ios"_s, u"Phone"_s), session(2, u"b"_s, false, u"web"_s)}));
    openPage();
    QVERIFY(waitForList());
    QCOMPARE(m_page->currentDevice()->deviceId, u"a"_s);
    QCOMPARE(current().title, u"Phone"_s);
    const QList<DevicesEntry> sessions = entriesOf(Kind::Session);
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(sessions[0].title, u"Phone"_s);
    QCOMPARE(sessions[1].title, nimbrel::tr(u"st_device_web"_s));
    // Only the start is compared: a missing address is put into words, and what follows the dot
    // depends on the time.
    QVERIFY(sessions[1].subtitle.startsWith(nimbrel::tr(u"st_unknown_ip"_s) + u" · "_s));
    QCOMPARE(sessionsHeader(), u"2 "_s + nimbrel::tr(u"devices_count"_s));
    QCOMPARE(entriesOf(Kind::TerminateAll).size(), 1);
}

void TestDevicesPage::endingOneRemovesEveryRowOfItsDevice()
{
    RecordingAlertFeedback haptics;
    // Sessions 2 and 3 share one device id, so ending one device takes away two rows: of four
    // devices two remain, "pc" and "other". The scripted list never changes, so the rows must be
    // removed by the page itself; loading again would bring all four back.
    serve(Json::array(
        {session(1, u"pc"_s, true), session(2, u"twice"_s), session(3, u"twice"_s), session(4, u"other"_s)}));
    account().server()->override("DELETE", u"/user/devices/:id"_s, ServerReply::ok());
    openPage();
    QVERIFY(waitForList());
    // The row's widget may be created later than the page's list, so its button is waited for.
    QVERIFY(TestServer::waitUntil([this] { return m_page->findChild<QWidget *>(u"deviceSessionClose_2"_s); },
                                  kDevicesPageWait));
    auto *close = m_page->findChild<QAbstractButton *>(u"deviceSessionClose_2"_s);
    QVERIFY(close && close->isVisible());
    close->click();
    QVERIFY(answer(u"terminateDevice"_s, true));
    QVERIFY(account().server().waitForRequests("DELETE", u"/user/devices/twice"_s));
    QVERIFY(TestServer::waitUntil([this] { return m_page->devices().size() == 2; }, kDevicesPageWait));
    QCOMPARE(entriesOf(Kind::Session).size(), 1);
    QCOMPARE(entriesOf(Kind::Session)[0].device.deviceId, u"other"_s);
    QCOMPARE(snackText(m_page), nimbrel::tr(u"device_session_terminated"_s));
    QCOMPARE(haptics.haptics.value(0), HapticKind::Medium);
}

void TestDevicesPage::cancellingSendsNothing()
{
    serve(Json::array({session(1, u"pc"_s, true), session(2, u"phone"_s)}));
    openPage();
    QVERIFY(waitForList());
    // Spawned because the method waits for the answer to its question, which the next line gives.
    // Awaiting it here would never return.
    spawn(u"test", m_page->terminateDevice(m_page->devices()[1]));
    QVERIFY(answer(u"terminateDevice"_s, false));
    spawn(u"test", m_page->terminateAllOtherDevices());
    QVERIFY(answer(u"terminateAll"_s, false));
    // Lets a request that was wrongly sent reach the server, since otherwise the zeros below would
    // prove nothing.
    account().settle();
    QCOMPARE(account().server()->requestsTo("DELETE", u"/user/devices/phone"_s).size(), 0);
    QCOMPARE(account().server()->requestsTo("POST", u"/user/devices/terminate-others"_s).size(), 0);
    QCOMPARE(m_page->devices().size(), 2);
}

void TestDevicesPage::aSessionWithoutADeviceIdSendsNothing()
{
    serve(Json::array({session(1, u"pc"_s, true), session(2, QString())}));
    openPage();
    QVERIFY(waitForList());
    // All requests are counted and not just deletions, because an empty device id gives no
    // definite path to look for.
    const int before = account().server()->requests().size();
    spawn(u"test", m_page->terminateDevice(m_page->devices()[1]));
    // The question is still asked and here even confirmed; the empty id stops the action only
    // after that.
    QVERIFY(answer(u"terminateDevice"_s, true));
    account().settle();
    QCOMPARE(account().server()->requests().size(), before);
    QCOMPARE(m_page->devices().size(), 2);
}

void TestDevicesPage::endingARealSessionRevokesItsToken()
{
    recordThisDevice();
    server::Backend &backend = account().server().backend();
    // A second sign-in of the same account with its own token. The slash in its device id is there
    // to show that the page encodes it.
    const QString phoneToken = backend.issueToken(account().uuid());
    server::DeviceDesk::of(backend).recordSignIn(account().uuid(), phoneToken,
                                                 {{"device_id", "phone/1"}, {"device_type", "ios"}});
    // The phone is online: it hears that its session ended before the server closes it.
    QWebSocket phoneSocket;
    // Both spies are attached before the socket opens, so no early frame or disconnect is missed.
    QSignalSpy heard(&phoneSocket, &QWebSocket::textMessageReceived);
    QSignalSpy closed(&phoneSocket, &QWebSocket::disconnected);
    // The sessions already open give the index of the next one: with 1 open, the phone becomes
    // session 1.
    const int sessions = int(account().server()->sessions().size());
    phoneSocket.open(account().server().webSocketUrl(phoneToken, u"ios"_s));
    QVERIFY(account().server().waitForSession(sessions));

    openPage();
    QVERIFY(waitForList());
    QCOMPARE(m_page->currentDevice()->deviceId, u"pc"_s);
    // The current device is flagged and so left out, which makes the one session listed the phone.
    QCOMPARE(entriesOf(Kind::Session).size(), 1);

    spawn(u"test", m_page->terminateDevice(entriesOf(Kind::Session)[0].device));
    QVERIFY(answer(u"terminateDevice"_s, true));
    // One path segment, encoded.
    QVERIFY(account().server().waitForRequests("DELETE", u"/user/devices/phone%2F1"_s));
    QVERIFY(TestServer::waitUntil([this] { return m_page->devices().size() == 1; }, kDevicesPageWait));
    QVERIFY(TestServer::waitUntil([&] { return closed.size() == 1; }, kDevicesPageWait));
    // Searches all frames, since the phone may have received others before the one that ends its
    // session.
    QVERIFY(std::any_of(heard.begin(), heard.end(), [](const QList<QVariant> &frame) {
        return frame[0].toString().contains(u"force_logout"_s);
    }));

    // A separate client with the phone's token asks the server directly. The 401 shows that the
    // token itself was revoked and not just the row removed.
    ApiClient phone;
    phone.setToken(phoneToken);
    const ApiResponse<Json> reply = QCoro::waitFor(phone.get(u"/user/me"_s));
    QCOMPARE(reply.code, 401);
    // This device keeps its session.
    const ApiResponse<Json> mine =
        QCoro::waitFor(account().container().read(apiClientProvider).get(u"/user/me"_s));
    QVERIFY(mine.isSuccess());
}

void TestDevicesPage::endingAllKeepsOnlyTheCurrent()
{
    // Recorded first and with the real token, so the server can tell which of the three sessions
    // asks to keep itself.
    recordThisDevice();
    server::DeviceDesk &desk = server::DeviceDesk::of(account().server().backend());
    desk.addSession(account().uuid(), {.deviceId = u"phone"_s, .type = u"ios"_s});
    desk.addSession(account().uuid(), {.deviceId = u"web"_s, .type = u"web"_s});
    openPage();
    QVERIFY(waitForList());
    QCOMPARE(m_page->devices().size(), 3);
    spawn(u"test", m_page->terminateAllOtherDevices());
    QVERIFY(answer(u"terminateAll"_s, true));
    QVERIFY(TestServer::waitUntil([this] { return m_page->devices().size() == 1; }, kDevicesPageWait));
    QVERIFY(m_page->devices()[0].isCurrent);
    QVERIFY(entriesOf(Kind::TerminateAll).isEmpty());
    QCOMPARE(entriesOf(Kind::NoOthers).size(), 1);
    QCOMPARE(snackText(m_page), nimbrel::tr(u"all_devices_terminated"_s));
    // Looks at the server's own records, because the page's list could shrink without them. The
    // cast matches the type of size(), as both sides of the comparison need the same type.
    QCOMPARE(desk.sessionsOf(account().uuid()).size(), std::size_t(1));
}

void TestDevicesPage::pullingAfterAFailureKeepsTheList()
{
    serve(Json::array({session(1, u"pc"_s, true), session(2, u"a"_s), session(3, u"b"_s)}));
    openPage();
    QVERIFY(waitForList());
    // Replaced only after the first load is done, so that just the refresh fails.
    account().server()->override("GET", kDevicesPageDevices, ServerReply::failure(500, 500, u"down"_s));
    // Ten past the trigger distance, so that letting go starts a refresh instead of springing
    // back.
    m_page->refreshControl()->pullBy(QQRefreshControl::kTriggerDistance + 10);
    m_page->refreshControl()->release();
    // Two requests in total: the first load and the refresh.
    QVERIFY(account().server().waitForRequests("GET", kDevicesPageDevices, 2));
    // The control returns to rest on the manual clock, half a second per poll. Waiting for that
    // means the failure has been handled before the list is checked. Three devices are still held
    // and two are listed as sessions, because "pc" is the current one.
    QVERIFY(TestServer::waitUntil(
        [this] {
            account().clock().advance(500ms);
            return m_page->refreshControl()->mode() == PullToRefresh::Mode::Inactive;
        },
        kDevicesPageWait));
    QCOMPARE(m_page->devices().size(), 3);
    QCOMPARE(entriesOf(Kind::Session).size(), 2);
}

void TestDevicesPage::scanRowOnlyTells()
{
    RecordingAlertFeedback haptics;
    serve(Json::array());
    openPage();
    QVERIFY(waitForList());
    m_page->showScanHint();
    QCOMPARE(snackText(m_page), nimbrel::tr(u"st_scan_on_phone_hint"_s));
    // Compares the whole list, so a second haptic would fail as well.
    QCOMPARE(haptics.haptics, QList<HapticKind>{HapticKind::Selection});
}

void TestDevicesPage::standaloneHasATitleBar()
{
    serve(Json::array());
    openPage(Presentation::Standalone);
    QVERIFY(m_page->backButton());
    QVERIFY(m_page->findChild<QWidget *>(u"devicesTitleBar"_s)->isVisible());
    // Swaps the environment by hand to try the other presentation in the same test, so that no
    // widget of the first page is found by the search below. This also signs in again and drops
    // the scripted list, which is therefore served once more.
    cleanup();
    init();
    serve(Json::array());
    openPage(Presentation::Embedded);
    QVERIFY(!m_page->backButton());
    QVERIFY(!m_page->findChild<QWidget *>(u"devicesTitleBar"_s));
}

void TestDevicesPage::screenshots()
{
    platform().registerService(std::make_unique<FakePackageInfo>());
    // Taken from the manual clock and not from the system, so the ages below fit the time the page
    // works with.
    const QDateTime now = account().clock().now().toUTC();
    const auto at = [&](qint64 secondsAgo) { return formatIsoTime(now.addSecs(-secondsAgo)).toStdString(); };
    Json list = Json::array({session(1, u"pc"_s, true, u"linux"_s, u"Workstation"_s, u"192.168.1.20"_s),
                             session(2, u"phone"_s, false, u"ios"_s, u"Alice's iPhone"_s, u"192.0.2.24"_s),
                             session(3, u"web"_s, false, u"web"_s, QString(), u"198.51.100.7"_s),
                             session(4, u"tab"_s, false, u"android"_s, u"Tablet"_s)});
    // Covers three wordings: 20 minutes, 3 days, and 12 days, which is old enough to show as a
    // date. The current session gets no time and reads as active now.
    list[1]["last_active"] = at(20 * 60);
    list[2]["last_active"] = at(3 * 86400);
    list[3]["last_active"] = at(12 * 86400);
    serve(list);
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        // Set before the page is created, so each page is built in the theme it is captured in.
        ThemeService::instance().setThemeMode(mode);
        openPage();
        QVERIFY(waitForList());
        // Without this wait the picture could be taken before the version is in the subtitle.
        QVERIFY(TestServer::waitUntil(
            [this] {
                account().settle();
                return current().subtitle.contains(u"2.3.1"_s);
            },
            kDevicesPageWait));
        const QString suffix = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        QVERIFY(saveScreenshot(m_env.window(), u"devices_page_"_s + suffix));
        spawn(u"test", m_page->showLogoutConfirm());
        QVERIFY(TestServer::waitUntil(
            [this] { return m_env.window().findChild<LogoutConfirmCard *>() != nullptr; }, kDevicesPageWait));
        // Lets the card finish appearing, so the picture does not catch it halfway.
        account().clock().advance(1s);
        drainEvents();
        QVERIFY(saveScreenshot(m_env.window(), u"devices_logout_"_s + suffix));
        // Cancelling closes the card and keeps the account signed in, which the second pass needs
        // to load its page.
        m_env.window().findChild<LogoutConfirmCard *>()->cancelButton()->click();
        account().clock().advance(1s);
        drainEvents();
        QVERIFY(!m_page->isLoggingOut());
    }
}

NIMBREL_TEST_MAIN(TestDevicesPage)
#include "tst_devices_page.moc"
