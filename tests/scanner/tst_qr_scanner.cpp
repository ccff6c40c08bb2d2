/*
 * Runs the QR scanner page against a fake camera and a local test server, with the test moving the
 * clock by hand. init() signs an account in and puts the fake scanner service in place, openPage()
 * then builds the page in a window, and camera()->see() feeds it code texts. From there a text
 * leads to a server scan and the confirm page, to a signal that names a new location, or to a
 * snack message and a pause. Service settings such as startError and torch have to be set before
 * the page or the retry that should meet them. The window goes before the account, as cleanup()
 * does it.
 */
#include "support/app_harness.h"
#include "support/conversation_screen.h"
#include "support/fake_barcode_scanner.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/services/api/api_client.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/auth/pages/qr_login_confirm_page.h>
#include <features/auth/widgets/auth_primary_button.h>
#include <features/scanner/pages/qr_scanner_page.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::server::ServerReply;
using nimbrel::test::FakeBarcodeScanner;
using nimbrel::test::FakeBarcodeScannerService;
using nimbrel::test::snackText;

namespace {

} // namespace

// The scanner with a fake camera, against the local server's QR sign-in sessions, in virtual time.
class TestQrScanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ThemeService::instance().attachToApplication(); }
    void init();
    void cleanup();

    void userLocation_data();
    void userLocation();
    void loginCodes_data();
    void loginCodes();
    void confirmingClosesTheScanner();
    void cancellingRestartsTheCamera();
    void aRefusedScanShowsTheServersMessage();
    void userCodeReplacesTheScanner();
    void otherTextIsRefusedAndRearmsAfter800ms();
    void aCodeDuringALoginIsIgnored();
    void withoutACamera_data();
    void withoutACamera();
    void retryMakesANewScanner();
    void torchOnlyWhenTheCameraHasOne();
    void screenshots();

private:
    void openPage();
    // Runs the app on the account's clock until the condition holds or the timeout is used up. A
    // condition that stays false turns it into a plain wait.
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 5s)
    {
        return test::settleApp(m_account->clock(), condition, timeout);
    }
    // The scanner the service made last. A retry or a new page makes another one, so call this
    // afresh rather than keeping the pointer.
    FakeBarcodeScanner *camera() const { return m_service->last; }
    // A QR sign-in session of another device; its id.
    QString openSession(const QString &deviceName = u"Work laptop"_s);
    // Null as long as the window holds no confirm page, which is how the tests tell whether a
    // login code was accepted. Needs openPage() first, as it searches m_window.
    QrLoginConfirmPage *confirmPage() const { return m_window->findChild<QrLoginConfirmPage *>(); }
    // The scan requests the server has received so far; a count of 0 shows that a code was turned
    // down without asking the server.
    QList<server::ServerRequest> scans()
    {
        return m_account->server()->requestsTo("POST", u"/auth/qr/scan"_s);
    }

    // Declared before m_window, so that it is also destroyed after it.
    std::unique_ptr<test::SignedInAccount> m_account;
    // Borrowed: the platform owns the service after init(). Not to be used once a test has put
    // another service in its place.
    FakeBarcodeScannerService *m_service = nullptr;
    std::unique_ptr<QWidget> m_window;
    // Not deleted by the tests: the page goes with its window, and after m_window.reset() this
    // pointer is stale until openPage() sets it again.
    QRScannerPage *m_page = nullptr;
};

void TestQrScanner::init()
{
    m_account = std::make_unique<test::SignedInAccount>(u"alice"_s);
    QVERIFY(m_account->isReady());
    auto service = std::make_unique<FakeBarcodeScannerService>();
    // Taken before the move below, which leaves the unique_ptr empty.
    m_service = service.get();
    platform().replaceService(std::move(service));
}

void TestQrScanner::cleanup()
{
    // The window goes first, while the account with its clock and server still exists for the page
    // to use.
    m_window.reset();
    m_page = nullptr;
    // The theme service is shared by the whole program, so a mode set by screenshots() would
    // otherwise carry over, also when that test stops early.
    ThemeService::instance().setThemeMode(ThemeMode::System);
    m_account.reset();
}

void TestQrScanner::openPage()
{
    m_page = new QRScannerPage;
    m_window = test::showInWindow(m_page, {420, 720});
    // The condition cannot hold, so this just gives the page 30ms to start its camera. Several
    // tests call camera() straight afterwards and rely on it.
    settle([] { return false; }, 30ms);
}

// Creates the session through the signed-in account's own API client and blocks until the reply is
// there. Without data in the reply it returns an empty string, which would make a login code with
// an empty sid.
QString TestQrScanner::openSession(const QString &deviceName)
{
    QCoro::Task<ApiResponse<Json>> creating =
        m_account->container()
            .read(apiClientProvider)
            .post(u"/auth/qr/create"_s,
                  Json{{"device_type", "linux"}, {"device_name", deviceName.toStdString()}});
    const ApiResponse<Json> reply = QCoro::waitFor(creating);
    return reply.data ? QString::fromStdString((*reply.data)["session_id"].get<std::string>()) : QString();
}

// An empty location means that the text is refused.
void TestQrScanner::userLocation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("location");
    // The query is dropped: of "7c1e-42?u=bob" only "7c1e-42" goes into the location.
    QTest::newRow("uuid with a user name") << u"nimbrel://user/7c1e-42?u=bob"_s << u"/user/7c1e-42"_s;
    QTest::newRow("numeric id") << u"nimbrel://user/42"_s << u"/user/42"_s;
    QTest::newRow("nothing after the prefix") << u"nimbrel://user/"_s << QString();
    QTest::newRow("only a query") << u"nimbrel://user/?u=bob"_s << QString();
    // As a path segment ".." would lead out of /user/.
    QTest::newRow("dot dot") << u"nimbrel://user/.."_s << QString();
    // %2E is an encoded dot, so this is ".." again; a check of the raw text alone would miss it.
    QTest::newRow("encoded dot dot") << u"nimbrel://user/%2E%2E"_s << QString();
    // Decoded, %2F would split the id into the two segments "a" and "b", so the location keeps it
    // encoded.
    QTest::newRow("encoded slash stays one segment") << u"nimbrel://user/a%2Fb"_s << u"/user/a%2Fb"_s;
    // %3F is "?" and %3D is "=": written out decoded, the id would end at "a" and the rest would
    // become a query.
    QTest::newRow("an encoded query stays in the id")
        << u"nimbrel://user/a%3Fx%3D1"_s << u"/user/a%3Fx%3D1"_s;
}

void TestQrScanner::userLocation()
{
    QFETCH(QString, text);
    QFETCH(QString, location);
    QCOMPARE(QRScannerPage::userLocationOf(text), location);
}

// %1 marks the place of the real session id, which exists only once the test has opened a session.
void TestQrScanner::loginCodes_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("posted");
    QTest::newRow("with sid") << u"?sid=%1"_s << true;
    QTest::newRow("sid among other keys") << u"?v=2&sid=%1&x=y"_s << true;
    QTest::newRow("no sid") << u"?v=2"_s << false;
    QTest::newRow("empty sid") << u"?sid="_s << false;
    QTest::newRow("no query") << QString() << false;
}

void TestQrScanner::loginCodes()
{
    QFETCH(QString, query);
    QFETCH(bool, posted);
    const QString sid = openSession();
    openPage();
    QVERIFY(settle([&] { return m_page->view() == QRScannerPage::View::Preview; }));
    camera()->see({u"nimbrel://login"_s + (query.contains(u"%1"_s) ? query.arg(sid) : query)});
    if (!posted) {
        QVERIFY(settle([&] { return !snackText(m_page).isEmpty(); }));
        QCOMPARE(snackText(m_page), u"Invalid QR code"_s);
        QCOMPARE(scans().size(), 0);
        // The message is up while the page still refuses new codes; only the passing of
        // kRearmDelay frees it.
        QVERIFY(m_page->isBusy());
        m_account->clock().advance(QRScannerPage::kRearmDelay);
        QVERIFY(!m_page->isBusy());
        return;
    }
    QVERIFY(settle([&] { return confirmPage() != nullptr; }));
    QCOMPARE(scans().size(), 1);
    // Compares the whole body, so a further field beside session_id fails the test as well.
    QCOMPARE(scans().first().json, std::optional(Json{{"session_id", sid.toStdString()}}));
    // The camera is stopped once by the time the confirm page is up.
    QCOMPARE(camera()->stops, 1);
    // The name given to openSession() has made the whole way through the server to the confirm
    // page.
    QVERIFY(confirmPage()->aboutLabel()->text().contains(u"Work laptop"_s));
}

void TestQrScanner::confirmingClosesTheScanner()
{
    const QString sid = openSession();
    openPage();
    QSignalSpy closed(m_page, &QRScannerPage::closeRequested);
    camera()->see({u"nimbrel://login?sid="_s + sid});
    QVERIFY(settle([&] { return confirmPage() != nullptr; }));
    confirmPage()->confirmButton()->click();
    QVERIFY(settle([&] { return closed.count() == 1; }));
    QCOMPARE(m_account->server()->requestsTo("POST", u"/auth/qr/confirm"_s).size(), 1);
    // Still the first start: after a confirmed login the page closes without turning the camera on
    // again.
    QCOMPARE(camera()->starts, 1);
}

void TestQrScanner::cancellingRestartsTheCamera()
{
    const QString sid = openSession();
    openPage();
    QSignalSpy closed(m_page, &QRScannerPage::closeRequested);
    camera()->see({u"nimbrel://login?sid="_s + sid});
    QVERIFY(settle([&] { return confirmPage() != nullptr; }));
    QVERIFY(!camera()->isRunning());
    confirmPage()->cancelButton()->click();
    // The same scanner is started a second time here, whereas a retry after an error makes a new
    // one.
    QVERIFY(settle([&] { return camera()->starts == 2 && camera()->isRunning(); }));
    QCOMPARE(closed.count(), 0);
    QCOMPARE(m_page->view(), QRScannerPage::View::Preview);
    // A running camera does not yet mean that codes are taken: the re-arm delay follows the
    // restart, so a code still in view is not read at once.
    QVERIFY(m_page->isBusy());
    m_account->clock().advance(QRScannerPage::kRearmDelay);
    QVERIFY(!m_page->isBusy());
}

void TestQrScanner::aRefusedScanShowsTheServersMessage()
{
    // The override answers for whatever id is sent, so this test needs no openSession().
    m_account->server()->override("POST", u"/auth/qr/scan"_s,
                                  ServerReply::envelope(409, u"This QR code has already been used"_s));
    openPage();
    camera()->see({u"nimbrel://login?sid=used"_s});
    QVERIFY(settle([&] { return !snackText(m_page).isEmpty(); }));
    QCOMPARE(snackText(m_page), u"This QR code has already been used"_s);
    // The scan had stopped the camera, so a refusal has to start it again for the user to try
    // another code.
    QVERIFY(settle([&] { return camera()->starts == 2 && camera()->isRunning(); }));
    QVERIFY(confirmPage() == nullptr);
    m_account->clock().advance(QRScannerPage::kRearmDelay);
    QVERIFY(!m_page->isBusy());
}

void TestQrScanner::userCodeReplacesTheScanner()
{
    openPage();
    QSignalSpy replaced(m_page, &QRScannerPage::replacedBy);
    // Two codes in one sighting: the first is used and the second dropped, which the count of 1
    // below shows. The count is read without waiting, so the signal has to come from within see().
    camera()->see({u"nimbrel://user/7c1e-42?u=bob"_s, u"ignored second code"_s});
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(replaced.first().first().toString(), u"/user/7c1e-42"_s);

    // The id alone is not enough.
    m_window.reset();
    openPage();
    // A spy watches one object, and the page of the first half went with its window, so the new
    // page needs its own.
    QSignalSpy refused(m_page, &QRScannerPage::replacedBy);
    camera()->see({u"nimbrel://user/"_s});
    QVERIFY(settle([&] { return !snackText(m_page).isEmpty(); }));
    QCOMPARE(snackText(m_page), u"Invalid QR code"_s);
    QCOMPARE(refused.count(), 0);
}

void TestQrScanner::otherTextIsRefusedAndRearmsAfter800ms()
{
    openPage();
    QSignalSpy replaced(m_page, &QRScannerPage::replacedBy);
    // Holds a valid user code, but not at the start of the text, and so counts as foreign.
    camera()->see({u"https://example.org/nimbrel://user/1"_s});
    QVERIFY(settle([&] { return !snackText(m_page).isEmpty(); }));
    QCOMPARE(snackText(m_page), u"QR code not recognized"_s);
    // Empty codes and codes seen before the re-arm are dropped.
    camera()->see({QString()});
    camera()->see({u"nimbrel://user/early"_s});
    // Checks the limit to the millisecond: still busy 1ms before the delay is over, free once it
    // is. The codes shown in between do not restart the delay, or the page would still be busy
    // then.
    m_account->clock().advance(QRScannerPage::kRearmDelay - 1ms);
    QVERIFY(m_page->isBusy());
    camera()->see({u"nimbrel://user/still-early"_s});
    QCOMPARE(replaced.count(), 0);
    m_account->clock().advance(1ms);
    QVERIFY(!m_page->isBusy());
    camera()->see({u"nimbrel://user/on-time"_s});
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(replaced.first().first().toString(), u"/user/on-time"_s);
}

void TestQrScanner::aCodeDuringALoginIsIgnored()
{
    m_account->server()->override("POST", u"/auth/qr/scan"_s, ServerReply::hang());
    openPage();
    QSignalSpy replaced(m_page, &QRScannerPage::replacedBy);
    camera()->see({u"nimbrel://login?sid=slow"_s});
    // The other codes may come only after the request has reached the server; before that the test
    // would not prove that a login is under way.
    QVERIFY(settle([&] { return m_account->server()->hangingCount() == 1; }));
    camera()->see({u"nimbrel://user/42"_s});
    camera()->see({u"nimbrel://login?sid=other"_s});
    // Gives a wrongly sent second request time to arrive before the counts are read.
    test::idle(m_account->clock(), 100ms);
    QCOMPARE(replaced.count(), 0);
    QCOMPARE(scans().size(), 1);
    // Answers the held request, so that cleanup() does not take the account down with one still
    // open.
    m_account->server()->releaseHanging();
}

void TestQrScanner::withoutACamera_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("code");
    QTest::newRow("no camera") << true << int(BarcodeScannerError::Unsupported)
                               << u"Scanning isn't supported on this device"_s
                               << u"Error code: unsupported"_s;
    QTest::newRow("no scanner component")
        << false << int(BarcodeScannerError::Unsupported) << u"Scanning isn't supported on this device"_s
        << u"Error code: unsupported"_s;
    // The code label has two lines here: the name of the error, then the details sent with it.
    QTest::newRow("the camera fails")
        << true << int(BarcodeScannerError::GenericError) << u"Couldn't start the camera"_s
        << u"Error code: genericError\nbusy"_s;
}

void TestQrScanner::withoutACamera()
{
    QFETCH(bool, service);
    QFETCH(int, error);
    QFETCH(QString, hint);
    QFETCH(QString, code);
    if (!service) {
        // From here on m_service must not be used, and so neither camera(). The error column of
        // this row serves only to skip the branch below.
        platform().replaceService(std::make_unique<UnavailableService>(Component::BarcodeScanner));
    } else {
        m_service->startError = BarcodeScannerError(error);
    }
    if (service && error == int(BarcodeScannerError::GenericError)) {
        // The details ride along on the failure signal.
        m_service->startError.reset();
        // The camera starts without an error and fails afterwards, because startError holds just
        // the error value and has no room for the text "busy".
        openPage();
        Q_EMIT camera()->failed(BarcodeScannerError::GenericError, u"busy"_s);
    } else {
        openPage();
    }
    QVERIFY(settle([&] { return m_page->view() == QRScannerPage::View::Error; }));
    QCOMPARE(m_page->errorHint()->text(), hint);
    QCOMPARE(m_page->errorCode()->text(), code);
    QVERIFY(m_page->findChild<QAbstractButton *>(u"scannerRetry"_s)->isVisible());
    QVERIFY(!m_page->torchButton()->isVisible());
}

void TestQrScanner::retryMakesANewScanner()
{
    m_service->startError = BarcodeScannerError::Unsupported;
    openPage();
    QVERIFY(settle([&] { return m_page->view() == QRScannerPage::View::Error; }));
    // A QPointer turns null when its object is deleted, which lets the check below prove that the
    // old scanner is gone.
    QPointer<FakeBarcodeScanner> first = camera();
    m_service->startError.reset();
    m_page->findChild<QAbstractButton *>(u"scannerRetry"_s)->click();
    QVERIFY(settle([&] { return m_page->view() == QRScannerPage::View::Preview; }));
    // One scanner for the failed start and one for the retry.
    QCOMPARE(m_service->created, 2);
    QVERIFY(!first);
    QVERIFY(camera()->isRunning());
}

void TestQrScanner::torchOnlyWhenTheCameraHasOne()
{
    openPage();
    QVERIFY(settle([&] { return m_page->view() == QRScannerPage::View::Preview; }));
    QVERIFY(!m_page->torchButton()->isVisible());
    m_window.reset();
    // Set before the second page opens, so that the scanner made for it has a torch.
    m_service->torch = true;
    openPage();
    QVERIFY(settle([&] { return m_page->torchButton()->isVisible(); }));
    QVERIFY(!m_page->isTorchOn());
    m_page->torchButton()->click();
    // Waited for, since the new state need not be there when click() returns.
    QVERIFY(settle([&] { return m_page->isTorchOn(); }));
    QCOMPARE(camera()->torchToggles, 1);
}

void TestQrScanner::screenshots()
{
    m_service->torch = true;
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        // The previous round ended with an error set, which would keep the preview from showing in
        // the dark round.
        m_service->startError.reset();
        openPage();
        QImage frame(640, 480, QImage::Format_RGB32);
        frame.fill(QColor(70, 74, 80));
        QPainter p(&frame);
        p.fillRect(250, 170, 140, 140, Qt::white);
        p.fillRect(270, 190, 40, 40, Qt::black);
        p.fillRect(330, 250, 40, 40, Qt::black);
        // Painting has to end before the image is handed on.
        p.end();
        camera()->showFrame(frame);
        QVERIFY(test::saveScreenshot(*m_window, u"qr_scanner_preview_"_s + suffix));
        camera()->see({u"hello"_s});
        settle([&] { return !snackText(m_page).isEmpty(); });
        // Moves virtual time on and lets the app redraw, so that the picture is taken with the
        // message in place.
        m_account->clock().advance(400ms);
        settle([] { return false; }, 200ms);
        QVERIFY(test::saveScreenshot(*m_window, u"qr_scanner_unrecognized_"_s + suffix));
        m_window.reset();
        m_service->startError = BarcodeScannerError::Unsupported;
        openPage();
        QVERIFY(settle([&] { return m_page->view() == QRScannerPage::View::Error; }));
        QVERIFY(test::saveScreenshot(*m_window, u"qr_scanner_unsupported_"_s + suffix));
        m_window.reset();
    }
}

// The .moc file has to be included below because the Q_OBJECT class is declared in a .cpp file.
NIMBREL_TEST_MAIN(TestQrScanner)
#include "tst_qr_scanner.moc"
