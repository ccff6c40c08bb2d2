/*
 * Runs the send gate, the status holder behind it and its dialog against a local test server,
 * inside one session container and window that the tests share. A test either scripts the status
 * reply through m_status or clears the script and sets the user's state on the server's
 * RealNameDesk, then refreshes the holder and looks at the gate, the overlay's dialogs and the
 * navigator's pages. A send refused by the server reaches the gate through the hook installed in
 * initTestCase. Because the fixture is shared, init() resets the held record and cleanup() removes
 * scripts, dialogs and extra pages around every test row.
 */
#include "support/fake_platform.h"
#include "support/real_name_status.h"
#include "support/screenshots.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/router/navigator.h>
#include <core/router/navigator_key.h>
#include <core/router/router.h>
#include <core/services/api/api_client.h>
#include <core/services/api/chat_service.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <features/real_name/pages/real_name_page.h>
#include <features/real_name/providers/real_name_gate.h>
#include <features/real_name/providers/real_name_provider.h>
#include <features/real_name/widgets/real_name_required_dialog.h>
#include <session/session_root.h>
#include <support/server/real_name_routes.h>

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

namespace {

constexpr QSize kRealNameGateWindowSize(900, 640);

// Builds a complete record in which just the two values the gate decides on vary.
Json realNameGateRecord(bool required, int status)
{
    return Json{{"required", required},
                {"status", status},
                {"id_type", "id_card"},
                {"real_name", "Li Lei"},
                {"id_number", "1101**********002X"},
                {"reject_reason", ""}};
}

} // namespace

// The send gate and the status holder against the local server, with the application's own
// container and root-view entries, a root navigator and its window.
class TestRealNameGate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void blocksOnlyWhileRequiredAndNotApproved_data();
    void blocksOnlyWhileRequiredAndNotApproved();
    void twoGuardsShowOneDialog();
    void cancelAndBarrierOpenNothing_data();
    void cancelAndBarrierOpenNothing();
    void noRootNavigatorShowsNothing();
    void aRefusedSendWhileApprovedClosesTheGate();
    void aRefusedSendWhileUnderReviewShowsProgress();
    void refreshReadsTheRecord_data();
    void refreshReadsTheRecord();
    void aFailedRefreshKeepsTheHeldRecord();
    void aFailedFirstRefreshIsTheErrorCase();
    void resetIsLoadingAndOpensTheGate();
    void repliesAfterDisposalAreIgnored();
    void dialogScreenshots();

private:
    // Both accessors read the container at each call, so after a provider is invalidated they
    // return the rebuilt object. Don't keep the reference across an invalidation.
    RealNameNotifier &notifier() { return m_root->container().read(realNameProvider); }
    RealNameGate &gate() { return m_root->container().read(realNameGateProvider); }
    void serve(const Json &data) { m_status->serve(data); }
    bool refresh();
    QList<ModalRoute *> dialogs() const;
    RealNameRequiredDialog *dialog() const;
    bool waitClosed();
    ApiResponse<wire::Message> send();

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<SessionRoot> m_root;
    RootViewServices m_services;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<Router> m_router;
    // Owned by m_window as its child widget; noRootNavigatorShowsNothing deletes it and puts a new
    // one in its place.
    Navigator *m_navigator = nullptr;
    // Built on m_server's server and declared after it, so it is destroyed first.
    std::unique_ptr<RealNameStatus> m_status;
};

void TestRealNameGate::initTestCase()
{
    m_server = std::make_unique<TestServer>();
    m_status = std::make_unique<RealNameStatus>(m_server->server());
    m_platform = std::make_unique<FakePlatform>();
    m_root = std::make_unique<SessionRoot>(nullptr);
    m_root->container().read(apiClientProvider).setToken(m_server->signIn());
    // Must be assigned before the hook is installed, since the hook is set on this object and
    // later calls back into it.
    m_services = m_root->rootViewServices();
    // As the root view wires it: mark, then prompt and reload without waiting.
    m_services.setRealNameRequiredHook([this](const std::optional<QString> &) {
        // Marking comes first so that the dialog opens on the marked state instead of a stale
        // approval; the reload then replaces the mark with the server's values.
        m_services.markRealNameRequired();
        m_services.promptRealName();
        m_services.refreshRealName();
    });
    ThemeService::instance().attachToApplication();
    m_window = std::make_unique<QWidget>();
    m_window->resize(kRealNameGateWindowSize);
    OverlayHost::install(m_window.get());
    RouteTable table;
    table.add(Route(u"/"_s, u"home"_s, PageKind::None, [](const RouterState &) { return new QWidget; }));
    m_router = std::make_unique<Router>(std::move(table), u"/"_s);
    // The window has no layout, so the navigator needs its size set by hand. The window owns it
    // and the router is merely borrowed.
    m_navigator = new Navigator(m_router.get(), &rootNavigatorKey, m_window.get());
    m_navigator->resize(kRealNameGateWindowSize);
    m_window->show();
}

void TestRealNameGate::init()
{
    // Drops the record left by the previous row, so each one starts in the Loading phase with an
    // open gate.
    m_services.resetRealName();
}

// Undoes what a row may have left behind. The script goes first; then dialogs close, and pages are
// popped until the home page alone remains, as after the test that opens RealNamePage. dialogs()
// returns its own list, so closing routes does not disturb the loop.
void TestRealNameGate::cleanup()
{
    m_status->clear();
    for (ModalRoute *route : dialogs()) {
        route->close();
    }
    QVERIFY(waitClosed());
    while (m_navigator->pages().size() > 1) {
        m_navigator->maybePop();
        m_navigator->finishTransition();
    }
}

void TestRealNameGate::cleanupTestCase()
{
    // The window goes first because it destroys the navigator, which holds a pointer to the
    // router.
    m_window.reset();
    m_router.reset();
    m_root.reset();
}

// Runs one reload to its end while the event loop keeps turning. True means that the reload
// finished within 5 seconds, not that it succeeded: the failure tests also expect true and then
// inspect the state.
bool TestRealNameGate::refresh()
{
    bool done = false;
    // A coroutine lambda reaches its captures through the lambda object, so it is kept in a named
    // local that outlives the suspension. Calling a temporary lambda would leave the captures
    // dangling after the first co_await.
    const auto run = [this, &done]() -> QCoro::Task<> {
        QCoro::Task<> refreshing = notifier().refresh();
        co_await refreshing;
        done = true;
    };
    spawn(u"Test", run());
    return TestServer::waitUntil([&] { return done; }, 5s);
}

// Lists the modal routes that are open, in overlay order. A route already closing is left out, so
// a dialog on its way out is not counted beside a new one.
QList<ModalRoute *> TestRealNameGate::dialogs() const
{
    QList<ModalRoute *> out;
    for (OverlayEntry *entry : OverlayHost::of(m_window.get())->entries()) {
        if (auto *route = qobject_cast<ModalRoute *>(entry); route && !route->isClosing()) {
            out.append(route);
        }
    }
    return out;
}

RealNameRequiredDialog *TestRealNameGate::dialog() const
{
    return m_window->findChild<RealNameRequiredDialog *>();
}

// Waits on the gate's own flag. That is a different condition from dialogs() being empty, so tests
// that reopen a dialog wait for both.
bool TestRealNameGate::waitClosed()
{
    return TestServer::waitUntil([this] { return !gate().isDialogOpen(); }, 5s);
}

ApiResponse<wire::Message> TestRealNameGate::send()
{
    std::optional<ApiResponse<wire::Message>> reply;
    const auto run = [this, &reply]() -> QCoro::Task<> {
        ChatService &chats = m_root->container().read(chatServiceProvider);
        QCoro::Task<ApiResponse<wire::Message>> sending =
            chats.sendMessage(u"c1"_s, u"echo-1"_s, {.text = u"hello"_s}, 1);
        reply = co_await sending;
    };
    spawn(u"Test", run());
    TestServer::waitUntil([&] { return reply.has_value(); }, 5s);
    // With no answer in 5 seconds the caller gets code -2, so a comparison with 40301 fails with a
    // readable value instead of reading an empty optional.
    return reply.value_or(ApiResponse<wire::Message>::failure(-2, u"no reply"_s));
}

void TestRealNameGate::blocksOnlyWhileRequiredAndNotApproved_data()
{
    QTest::addColumn<bool>("required");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("blocked");

    // Two requirements times four statuses give eight rows. Three of them block: required with
    // status -1, 0 or 2.
    for (const bool required : {false, true}) {
        for (const int status : {-1, 0, 1, 2}) {
            const QByteArray name =
                (required ? "required, status " : "not required, status ") + QByteArray::number(status);
            QTest::newRow(name.constData()) << required << status << (required && status != 1);
        }
    }
}

void TestRealNameGate::blocksOnlyWhileRequiredAndNotApproved()
{
    QFETCH(bool, required);
    QFETCH(int, status);
    QFETCH(bool, blocked);

    serve(realNameGateRecord(required, status));
    QVERIFY(refresh());
    QCOMPARE(gate().blocked(), blocked);
    // guard() both answers and acts: it returns the same value as blocked() and, when that is
    // true, has the dialog open by the time it returns.
    QCOMPARE(gate().guard(), blocked);
    QCOMPARE(dialogs().size(), blocked ? 1 : 0);
    QCOMPARE(gate().isDialogOpen(), blocked);
    if (blocked) {
        // Status 0 alone selects the pending variant; -1 and 2 show the one that asks the user to
        // verify.
        QCOMPARE(dialog()->isPending(), status == 0);
    }
}

void TestRealNameGate::twoGuardsShowOneDialog()
{
    serve(realNameGateRecord(true, 2));
    QVERIFY(refresh());
    QVERIFY(gate().guard());
    // The second call still has to report a block, although it adds no dialog.
    QVERIFY(gate().guard());
    // QCoro tasks start running at once, so a dialog opened before prompt() first suspends would
    // already be in the count below.
    spawn(u"Test", gate().prompt());
    QCOMPARE(dialogs().size(), 1);
}

void TestRealNameGate::cancelAndBarrierOpenNothing_data()
{
    QTest::addColumn<bool>("barrier");
    QTest::newRow("cancel button") << false;
    QTest::newRow("click outside") << true;
}

void TestRealNameGate::cancelAndBarrierOpenNothing()
{
    QFETCH(bool, barrier);

    serve(realNameGateRecord(true, -1));
    QVERIFY(refresh());
    QVERIFY(gate().guard());
    QVERIFY(dialog());
    if (barrier) {
        // The route is clicked near its top-left corner, away from the dialog.
        QTest::mouseClick(dialogs().constFirst(), Qt::LeftButton, {}, QPoint(5, 5));
    } else {
        dialog()->findChild<QPushButton *>(u"realNameDialogCancel"_s)->click();
    }
    QVERIFY(waitClosed());
    QCOMPARE(m_navigator->pages().size(), 1);
    QVERIFY(!qobject_cast<RealNamePage *>(m_navigator->topPage()));

    // Once the old route is gone, a fresh guard() must open a dialog again: dismissing it does not
    // silence the gate.
    QVERIFY(TestServer::waitUntil([this] { return dialogs().isEmpty(); }, 5s));
    QVERIFY(gate().guard());
    QCOMPARE(dialogs().size(), 1);
}

void TestRealNameGate::noRootNavigatorShowsNothing()
{
    serve(realNameGateRecord(true, -1));
    QVERIFY(refresh());
    // Detached from the window before deletion, after which the key must report no navigator.
    m_navigator->setParent(nullptr);
    std::unique_ptr<Navigator> away(m_navigator);
    delete away.release();
    QVERIFY(!rootNavigatorKey.currentNavigator());
    // The block holds even when there is nowhere to show the dialog, and the gate must not count
    // itself as open; otherwise the guard() at the end would show nothing.
    QVERIFY(gate().guard());
    QVERIFY(!gate().isDialogOpen());
    QCOMPARE(dialogs().size(), 0);

    m_navigator = new Navigator(m_router.get(), &rootNavigatorKey, m_window.get());
    m_navigator->resize(kRealNameGateWindowSize);
    // The window is already visible, and Qt does not show a child added to a visible parent by
    // itself.
    m_navigator->show();
    QVERIFY(gate().guard());
    QCOMPARE(dialogs().size(), 1);
}

void TestRealNameGate::aRefusedSendWhileApprovedClosesTheGate()
{
    // The client last heard "approved"; the server has since rejected the user.
    serve(realNameGateRecord(true, 1));
    QVERIFY(refresh());
    QVERIFY(!gate().blocked());
    // Removes the scripted approval so that the next status request is answered from the desk's
    // state.
    m_status->clear();
    server::RealNameDesk &desk = server::RealNameDesk::of(m_server->backend());
    const QString me = m_server->userId();
    desk.require(me);
    // A passport submission leaves the back empty, in line with the form check that asks for the
    // first photo only.
    QVERIFY(desk.submit(me, {{"id_type", "passport"},
                             {"real_name", "Li Lei"},
                             {"id_number", "E12345678"},
                             {"id_card_front", "/uploads/image/p.jpg"},
                             {"id_card_back", ""}})
                .status() == 200);
    desk.reject(me, u"blurred photo"_s);

    const ApiResponse<wire::Message> reply = send();
    // By the time send() returns, the hook must already have marked the gate and opened the
    // dialog, as the checks below do not wait.
    QCOMPARE(reply.code, 40301);
    // Closed at once, shown in the "required" variant...
    QVERIFY(dialog());
    QVERIFY(!dialog()->isPending());
    QCOMPARE(dialog()->findChild<QPushButton *>(u"realNameDialogConfirm"_s)->text(), u"Verify Now"_s);
    // ...then the refresh brings the server's values.
    QVERIFY(TestServer::waitUntil([this] { return gate().status() == 2; }, 5s));
    QVERIFY(gate().required());
    QCOMPARE(notifier().state().info->rejectReason, u"blurred photo"_s);
    // The server hides the middle of the number: E12345678 keeps its first four and last four
    // characters, and the 4 between them becomes a star.
    QCOMPARE(notifier().state().info->idNumber, u"E123*5678"_s);
    // The reload changes the record under the open dialog without adding a second one.
    QCOMPARE(dialogs().size(), 1);
}

void TestRealNameGate::aRefusedSendWhileUnderReviewShowsProgress()
{
    serve(realNameGateRecord(true, 0));
    QVERIFY(refresh());
    m_status->clear();
    server::RealNameDesk &desk = server::RealNameDesk::of(m_server->backend());
    const QString me = m_server->userId();
    // Nothing is submitted in this test, so the pending variant must come from the held status 0.
    // The mark replaces an approval but leaves a review in progress as it is.
    desk.require(me);

    QCOMPARE(send().code, 40301);
    QVERIFY(dialog());
    QVERIFY(dialog()->isPending());
    auto *confirm = dialog()->findChild<QPushButton *>(u"realNameDialogConfirm"_s);
    QCOMPARE(confirm->text(), u"View Progress"_s);
    confirm->click();
    QVERIFY(waitClosed());
    // The page may arrive after the dialog has closed, hence the separate wait.
    QVERIFY(
        TestServer::waitUntil([this] { return qobject_cast<RealNamePage *>(m_navigator->topPage()); }, 5s));
}

void TestRealNameGate::refreshReadsTheRecord_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("required");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("idType");

    QTest::newRow("status missing") << QByteArray(R"({"required": true})") << true << -1 << u"id_card"_s;
    QTest::newRow("required as text")
        << QByteArray(R"({"required": "true", "status": 0})") << false << 0 << u"id_card"_s;
    QTest::newRow("id type missing") << QByteArray(R"({"required": true, "status": 2})") << true << 2
                                     << u"id_card"_s;
}

// Follows the record from the server's reply through the holder to the gate, which must report the
// same two values as the state.
void TestRealNameGate::refreshReadsTheRecord()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, required);
    QFETCH(int, status);
    QFETCH(QString, idType);

    serve(Json::parse(data.toStdString()));
    QVERIFY(refresh());
    const RealNameState &state = notifier().state();
    QCOMPARE(state.phase, RealNameState::Phase::Data);
    QCOMPARE(state.info->required, required);
    QCOMPARE(state.info->status, status);
    QCOMPARE(state.info->idType, idType);
    QCOMPARE(gate().required(), required);
    QCOMPARE(gate().status(), status);
}

void TestRealNameGate::aFailedRefreshKeepsTheHeldRecord()
{
    serve(realNameGateRecord(true, 0));
    QVERIFY(refresh());
    // A copy, not a reference, so that the comparisons below are against the state as it was.
    const RealNameState before = notifier().state();
    QSignalSpy changes(&notifier(), &NotifierBase::changed);

    // Four ways to fail: an HTTP error, an error code in the envelope, data that is not an object,
    // and a status of the wrong type. None may unlock a gate that was blocked.
    for (const server::ServerReply &failure :
         {server::ServerReply::failure(500, 500, u"down"_s), server::ServerReply::envelope(1001, u"no"_s),
          server::ServerReply::ok(Json::array()), server::ServerReply::ok(Json{{"status", "x"}})}) {
        m_status->answer(failure);
        QVERIFY(refresh());
        QCOMPARE(notifier().state(), before);
        QVERIFY(gate().required());
        QCOMPARE(gate().status(), 0);
    }
    // No signal at all, which also rules out a brief change to another state and back during a
    // reload.
    QCOMPARE(changes.count(), 0);
}

// After init() there is no record to fall back on, so the failure itself becomes the state, with
// the server's message. The gate then reads not required and status -1, and lets the user through.
void TestRealNameGate::aFailedFirstRefreshIsTheErrorCase()
{
    m_status->answer(server::ServerReply::envelope(5001, u"try later"_s));
    QVERIFY(refresh());
    QCOMPARE(notifier().state().phase, RealNameState::Phase::Error);
    QCOMPARE(notifier().state().error, u"try later"_s);
    QVERIFY(!gate().required());
    QCOMPARE(gate().status(), -1);
}

void TestRealNameGate::resetIsLoadingAndOpensTheGate()
{
    serve(realNameGateRecord(true, 2));
    QVERIFY(refresh());
    QVERIFY(gate().blocked());
    m_services.resetRealName();
    QCOMPARE(notifier().state().phase, RealNameState::Phase::Loading);
    // The blocking record was held a moment ago; once it is dropped, guard() must neither block
    // nor show a dialog.
    QVERIFY(!gate().guard());
    QCOMPARE(dialogs().size(), 0);
}

void TestRealNameGate::repliesAfterDisposalAreIgnored()
{
    m_status->answer(server::ServerReply::hang());
    m_services.refreshRealName();
    // The request has to be waiting at the server before the client is replaced, or there would be
    // no late reply to test.
    QVERIFY(m_server->waitForHanging());
    // A new client (after sign-out) disposes the holder built on the old one.
    m_root->container().invalidate(apiClientProvider);
    (*m_server)->releaseHanging(server::ServerReply::ok(realNameGateRecord(true, 2)));
    // An ignored reply leaves nothing to wait for, so it is given a fixed time to arrive. Its
    // record says required and rejected, and would show in the gate if it were taken.
    QTest::qWait(200);
    QVERIFY(!gate().required());
    // The replacement client has no token yet, and later tests share the container, so the user
    // signs in again.
    m_root->container().read(apiClientProvider).setToken(m_server->signIn());
}

// Saves four images, one for each theme and dialog variant, such as real_name_dialog_pending_dark.
// The theme service is shared by the whole process and the last pass leaves it dark, so a test
// added after this one starts in the dark theme.
void TestRealNameGate::dialogScreenshots()
{
    for (const bool dark : {false, true}) {
        ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        for (const int status : {-1, 0}) {
            serve(realNameGateRecord(true, status));
            QVERIFY(refresh());
            QVERIFY(gate().guard());
            QTest::qWait(250);
            QVERIFY(saveScreenshot(*m_window,
                                   u"real_name_dialog_%1_%2"_s.arg(status == 0 ? u"pending"_s : u"required"_s,
                                                                   dark ? u"dark"_s : u"light"_s)));
            dialogs().constFirst()->close();
            QVERIFY(waitClosed());
            // Both the gate's flag and the overlay must be clear, so that the next guard() opens a
            // new dialog in the next variant.
            QVERIFY(TestServer::waitUntil([this] { return dialogs().isEmpty(); }, 5s));
        }
    }
}

NIMBREL_TEST_MAIN(TestRealNameGate)
#include "tst_real_name_gate.moc"
