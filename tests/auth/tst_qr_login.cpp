/*
 * Follows a QR sign-in from both ends: a signed-out panel that creates a session, shows its code
 * and polls for the outcome, and a signed-in page that confirms or refuses it. Most tests replace
 * one server reply with an override, let the panel poll once through a helper, and compare its
 * phase, its texts and the number of requests. Others use the server's real session handling, with
 * the one API client switching tokens to act for different users. Time is advanced by hand, so
 * lifetimes of minutes pass quickly, but requests still need waiting for.
 */
#include "auth/auth_test_env.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/api_client.h>
#include <core/services/device_service.h>
#include <core/theme/app_theme.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/snack_bar_host.h>
#include <features/auth/pages/qr_login_confirm_page.h>
#include <features/auth/widgets/auth_glyphs.h>
#include <features/auth/widgets/auth_palette.h>
#include <features/auth/widgets/auth_primary_button.h>
#include <features/auth/widgets/qr_login_panel.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

// The decoded text as UTF-8, the reader's coming default.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;
using Phase = QrLoginPanel::Phase;
using server::ServerReply;

namespace {

// These paths serve two purposes: overrides are registered under them, and recorded requests are
// counted by them.
const QString kCreate = u"/auth/qr/create"_s;
const QString kStatus = u"/auth/qr/status"_s;
const QString kConfirm = u"/auth/qr/confirm"_s;
const QString kCancel = u"/auth/qr/cancel"_s;

// Returns an empty string when no readable code is found, so a comparison with the expected link
// fails without a separate check.
QString decodeQr(const QImage &picture)
{
    // One grey byte per pixel is the layout the Lum format below expects. The converted image must
    // stay alive while the view is used, as the view only points at its pixels.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // The row length in bytes is passed on its own because QImage pads each row to a multiple of
    // four bytes. An image 101 pixels wide has rows of 104 bytes, and reading it without the
    // stride would skew the code.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    // Restricting the reader to QR codes means that no other kind of barcode can be accepted as a
    // result.
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

} // namespace

// The QR sign-in: the panel of the signed-out side and the confirmation page of the signed-in
// side, against the local server, in virtual time.
class TestQrLogin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first data function.
    void initTestCase();
    void init();
    void cleanup();

    void sessionExpiresLocally_data();
    void sessionExpiresLocally();
    void scannedShowsWhoScanned_data();
    void scannedShowsWhoScanned();
    void confirmedWithoutTokenOrUserIsExpired_data();
    void confirmedWithoutTokenOrUserIsExpired();
    void unusableCreateRepliesShowTheError_data();
    void unusableCreateRepliesShowTheError();
    void confirmedSignsInAndNavigatesOnce();
    void anUnusableTokenShowsTheError();
    void theCodeReadsAsTheLoginLink();
    void aSecondUserScansAndConfirms();
    void onlyTheScannerDecidesAndTheTokenGoesOnce();
    void deviceLabels_data();
    void deviceLabels();
    void aRefusedConfirmationKeepsThePage();
    void cancelClosesWhateverTheServerSays();
    void screenshots_data();
    void screenshots();

private:
    // Returns a panel that has left the loading phase. That may be Pending or Error, so callers
    // check which one they got.
    QrLoginPanel *openPanel();
    // One poll: the tick, the request and its answer.
    void tick(QrLoginPanel *panel);
    // Lets the page's exit transition run until its result is in.
    bool waitForConfirmResult()
    {
        // Up to 50 steps of 100 ms, five seconds at most. The loop ends as soon as an answer is
        // there, and without one the function returns false and does not hang.
        for (int i = 0; i < 50 && !m_confirmed; ++i) {
            m_env->advance(100ms);
        }
        return m_confirmed.has_value();
    }
    // Counts since the environment was created, so a test that needs the growth has to remember an
    // earlier value.
    int statusRequests() const { return int(m_env->server->requestsTo("GET", kStatus).size()); }
    // Shows the page as the scanner does; its result lands in m_confirmed.
    QrLoginConfirmPage *openConfirmPage(QrLoginConfirmPage::Args args);

    // Built anew for each row, together with its server, so request counts begin at zero.
    std::unique_ptr<AuthTestEnv> m_env;
    std::unique_ptr<RecordingAlertFeedback> m_feedback;
    // Outlives every page: a page still open at the end of a test answers when the window goes.
    std::optional<bool> m_confirmed;
};

// Data functions run before init(), and several of them write translated texts into their tables.
// Building and dropping one environment here fixes the language, so those texts match what the
// widgets show later.
void TestQrLogin::initTestCase()
{
    // The interface language settles before the first table is written in it.
    AuthTestEnv settle;
}

void TestQrLogin::init()
{
    m_env = std::make_unique<AuthTestEnv>();
    m_feedback = std::make_unique<RecordingAlertFeedback>();
}

// The environment takes its window and open pages with it. The theme mode belongs to a singleton
// and is put back afterwards, so that a dark row does not affect the next test.
void TestQrLogin::cleanup()
{
    m_feedback.reset();
    m_env.reset();
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

QrLoginPanel *TestQrLogin::openPanel()
{
    // The panel asks for its session as it opens. Overrides for the create request must therefore
    // be in place before this call.
    auto *panel = m_env->show(new QrLoginPanel(AppTheme::current().isDark()));
    // QVERIFY leaves its function with a plain return, which does not compile in a function that
    // returns a pointer. The lambda gives it a void function to leave; on failure the test is
    // marked as failed, but the panel is still returned.
    [&] { QVERIFY(m_env->settle([panel] { return panel->phase() != Phase::Loading; })); }();
    return panel;
}

void TestQrLogin::tick(QrLoginPanel *panel)
{
    // Remembered before the clock moves, so the wait below can tell a new request from earlier
    // ones.
    const int before = statusRequests();
    m_env->clock.advance(QrLoginPanel::kPollInterval);
    // The wait ends when the request has reached the server, or at once if the panel is idle
    // because the tick asked nothing. The second case is what happens on expiry. Waiting for a
    // request alone would use up the two seconds there.
    m_env->settle([&] { return statusRequests() > before || !panel->isBusy(); }, 2s);
    // The request has arrived but its answer may not have been handled. Only when the panel is
    // idle again do its phase and texts belong to this poll.
    QVERIFY(m_env->settle([&] { return !panel->isBusy(); }));
}

QrLoginConfirmPage *TestQrLogin::openConfirmPage(QrLoginConfirmPage::Args args)
{
    // Uses the page already shown, if there is one, so the confirmation opens above the panel.
    // Tests that show nothing first get an empty host.
    QWidget *host = m_env->page ? m_env->page.data() : m_env->show(new QWidget);
    // Cleared before opening, so a value found later can only come from this page.
    m_confirmed.reset();
    const auto run = [this, host, args]() -> QCoro::Task<> {
        QCoro::Task<bool> showing = QrLoginConfirmPage::open(host, args);
        m_confirmed = co_await showing;
    };
    spawn(u"Test", run());
    // Lets the entrance transition pass, after which the page can take clicks. The lookup below
    // gives null if no page was opened.
    m_env->clock.advance(400ms);
    return m_env->window.findChild<QrLoginConfirmPage *>();
}

void TestQrLogin::sessionExpiresLocally_data()
{
    QTest::addColumn<QString>("created");
    QTest::addColumn<int>("lifetimeSeconds");

    // Without a lifetime in the reply the panel uses 180 seconds.
    QTest::newRow("no expires_in: 180 s") << uR"({"session_id":"s1"})"_s << 180;
    QTest::newRow("expires_in 60") << uR"({"session_id":"s1","expires_in":60})"_s << 60;
    // The fraction is cut off, not rounded: 61.9 gives 61.
    QTest::newRow("expires_in 61.9: whole seconds") << uR"({"session_id":"s1","expires_in":61.9})"_s << 61;
}

void TestQrLogin::sessionExpiresLocally()
{
    QFETCH(QString, created);
    QFETCH(int, lifetimeSeconds);

    // The session exists only in this reply and not in the backend, which is why the status
    // request needs an override as well.
    m_env->server->override("POST", kCreate, ServerReply::ok(Json::parse(created.toStdString())));
    // The server never tells: only the local lifetime ends the session.
    m_env->server->override("GET", kStatus, ServerReply::ok({{"status", "pending"}}));
    QrLoginPanel *panel = openPanel();
    QCOMPARE(panel->phase(), Phase::Pending);

    // Integer division gives the polls that fit into the lifetime. With an interval of 2000 ms, 61
    // s would be 61000 / 2000 = 30 polls, the last at 60 s, and the next at 62 s would be past the
    // end. A lifetime of 60 s would also give 30, so a poll exactly at the end still finds the
    // session alive.
    const int ticksInLifetime = lifetimeSeconds * 1000 / int(QrLoginPanel::kPollInterval.count());
    for (int i = 0; i < ticksInLifetime; ++i) {
        tick(panel);
        QCOMPARE(panel->phase(), Phase::Pending);
    }
    // Each tick within the lifetime made exactly one request, none skipped and none doubled.
    QCOMPARE(statusRequests(), ticksInLifetime);
    // The first tick after the lifetime shows the expiry and asks nothing.
    tick(panel);
    QCOMPARE(panel->phase(), Phase::Expired);
    // The number has not grown, so the panel compares the time before it asks the server. It also
    // stops polling, and a new session needs a click.
    QCOMPARE(statusRequests(), ticksInLifetime);
    QVERIFY(!panel->isPolling());
    QCOMPARE(panel->overlayTexts(),
             (QStringList{nimbrel::tr(u"ui_qr_expired"_s), nimbrel::tr(u"ui_tap_to_refresh"_s)}));
}

void TestQrLogin::scannedShowsWhoScanned_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("line");

    // The expected line is built with the same translation and placeholder as the panel's, so the
    // test holds in whichever language is active.
    QTest::newRow("with a nickname") << uR"({"status":"scanned","scanner_nickname":"Bob"})"_s
                                     << nimbrel::tr(u"ui_confirm_on_phone_of"_s, {{u"name", u"Bob"_s}});
    QTest::newRow("without one") << uR"({"status":"scanned"})"_s
                                 << nimbrel::tr(u"ui_confirm_login_on_phone"_s);
}

void TestQrLogin::scannedShowsWhoScanned()
{
    QFETCH(QString, status);
    QFETCH(QString, line);

    QrLoginPanel *panel = openPanel();
    // The returned number identifies this override, so that it can be taken away later and the
    // server's own answer comes through again.
    const int statusOverride =
        m_env->server->override("GET", kStatus, ServerReply::ok(Json::parse(status.toStdString())));
    tick(panel);
    QCOMPARE(panel->phase(), Phase::Scanned);
    QCOMPARE(panel->overlayTexts(), (QStringList{nimbrel::tr(u"ui_scan_success"_s), line}));
    // A scan is not the end: the panel has to go on polling to learn of the confirmation.
    QVERIFY(panel->isPolling());

    // Pending again: back to the bare code.
    m_env->server->removeOverride(statusOverride);
    // The backend's own session was never scanned, as only the reply was replaced. It answers
    // pending, and the panel must go back and drop the overlay texts.
    tick(panel);
    QCOMPARE(panel->phase(), Phase::Pending);
    QVERIFY(panel->overlayTexts().isEmpty());
    QVERIFY(!panel->codeImage().isNull());
}

// The first two replies claim success but lack half of what a sign-in needs. The panel treats them
// like a cancelled or expired session and does not sign in with what is left.
void TestQrLogin::confirmedWithoutTokenOrUserIsExpired_data()
{
    QTest::addColumn<QString>("status");
    QTest::newRow("no user") << uR"({"status":"confirmed","token":"t1"})"_s;
    QTest::newRow("no token") << uR"({"status":"confirmed","user":{"id":1,"uuid":"u1"}})"_s;
    QTest::newRow("cancelled") << uR"({"status":"cancelled"})"_s;
    QTest::newRow("expired") << uR"({"status":"expired"})"_s;
}

void TestQrLogin::confirmedWithoutTokenOrUserIsExpired()
{
    QFETCH(QString, status);

    QrLoginPanel *panel = openPanel();
    const QString first = *panel->sessionId();
    const int statusOverride =
        m_env->server->override("GET", kStatus, ServerReply::ok(Json::parse(status.toStdString())));
    tick(panel);
    QCOMPARE(panel->phase(), Phase::Expired);
    QVERIFY(!panel->isPolling());
    // A finished session must stay quiet. The count is taken now and compared after six more
    // seconds.
    const int asked = statusRequests();
    m_env->advance(6s, 2s);
    QCOMPARE(statusRequests(), asked);
    QVERIFY(!m_env->container.read(authServiceProvider).state().isAuthenticated());

    // A click on the card opens a new session with a new code.
    m_env->server->removeOverride(statusOverride);
    auto *card = panel->card();
    // The click lands in the middle of the card, where the overlay is shown. The override is
    // already gone, so the new session is polled with the server's real answers.
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    QVERIFY(m_env->settle([&] { return panel->phase() == Phase::Pending; }));
    QVERIFY(*panel->sessionId() != first);
    // One session from opening and one from the click, so the panel did not open another by itself
    // while it was expired.
    QCOMPARE(int(m_env->server->requestsTo("POST", kCreate).size()), 2);
    QVERIFY(panel->isPolling());
}

// An empty data column with status 200 stands for a reply that succeeds but carries nothing. The
// later rows carry data in which the id or the lifetime cannot be used.
void TestQrLogin::unusableCreateRepliesShowTheError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("data");

    QTest::newRow("a refusal") << 500 << QString();
    QTest::newRow("success without data") << 200 << QString();
    QTest::newRow("no session id") << 200 << uR"({"expires_in":180})"_s;
    QTest::newRow("an empty session id") << 200 << uR"({"session_id":""})"_s;
    // The session id is fine here, but a lifetime of the wrong type still makes the whole reply
    // unusable. The 180 second default applies only when the value is missing.
    QTest::newRow("a lifetime that is not a number")
        << 200 << uR"({"session_id":"s1","expires_in":"soon"})"_s;
}

void TestQrLogin::unusableCreateRepliesShowTheError()
{
    QFETCH(int, status);
    QFETCH(QString, data);

    // Status 200 builds a success around the parsed data, or around a null value when the column
    // is empty. Any other status builds a failure with the same number as HTTP status and as code.
    m_env->server->override("POST", kCreate,
                            status == 200
                                ? ServerReply::ok(data.isEmpty() ? Json() : Json::parse(data.toStdString()))
                                : ServerReply::failure(status, status, u"down"_s));
    QrLoginPanel *panel = openPanel();
    QCOMPARE(panel->phase(), Phase::Error);
    // A failed start leaves no id behind and no timer running, so the status path is never asked,
    // as the zero at the end shows.
    QCOMPARE(panel->sessionId(), std::nullopt);
    QVERIFY(!panel->isPolling());
    QCOMPARE(panel->overlayTexts(),
             (QStringList{nimbrel::tr(u"ui_load_failed"_s), nimbrel::tr(u"ui_tap_to_refresh"_s)}));
    m_env->advance(4s, 2s);
    QCOMPARE(statusRequests(), 0);
}

void TestQrLogin::confirmedSignsInAndNavigatesOnce()
{
    // This comes before the lookup, which needs bob to be known to the backend because the record
    // it returns is dereferenced below.
    m_env->server.signIn(u"bob"_s);
    const server::Backend::User *bob = m_env->server.backend().userByUsername(u"bob"_s);
    // The reply carries a token the backend has really issued and the matching user record, so the
    // sign-in that follows can work with the server.
    m_env->server->override("GET", kStatus,
                            ServerReply::ok({{"status", "confirmed"},
                                             {"token", m_env->server.backend().issueToken(bob->uuid)},
                                             {"user", m_env->server.backend().userJson(*bob)}}));
    QrLoginPanel *panel = openPanel();
    tick(panel);
    // The poll only delivers the answer. Signing in and changing the route follow it, so their end
    // is waited for separately.
    QVERIFY(m_env->settle([&] { return panel->hasNavigated(); }));
    QCOMPARE(panel->phase(), Phase::Confirmed);
    QCOMPARE(m_env->router.location(), u"/home"_s);
    QCOMPARE(m_env->homeOpened, 1);
    QCOMPARE(m_env->container.read(authServiceProvider).state().user->uuid, bob->uuid);
    const int asked = statusRequests();
    m_env->advance(6s, 2s);
    // Neither another poll nor a second visit to the home page may follow, even though the
    // override would go on answering confirmed.
    QCOMPARE(statusRequests(), asked);
    QCOMPARE(m_env->homeOpened, 1);
}

void TestQrLogin::anUnusableTokenShowsTheError()
{
    // A user that is not a record cannot be signed in.
    m_env->server->override("GET", kStatus,
                            ServerReply::ok({{"status", "confirmed"}, {"token", "t1"}, {"user", "bob"}}));
    QrLoginPanel *panel = openPanel();
    tick(panel);
    // Token and user are both present, so the reply is not taken as expired. It fails later, when
    // the text "bob" is used as a record, and ends in the error phase with no navigation.
    QVERIFY(m_env->settle([&] { return panel->phase() == Phase::Error; }));
    QVERIFY(!panel->hasNavigated());
    QCOMPARE(m_env->homeOpened, 0);
}

void TestQrLogin::theCodeReadsAsTheLoginLink()
{
    QrLoginPanel *panel = openPanel();
    const QString expected = u"nimbrel://login?sid="_s + *panel->sessionId();
    // Decodes the generated picture first and then a grab of the card. The second check also
    // covers scaling, margins and colours, which could make a correct code unreadable on screen.
    QCOMPARE(decodeQr(panel->codeImage()), expected);
    // As drawn on screen, inside its card.
    QCOMPARE(decodeQr(panel->card()->grab().toImage()), expected);

    // The create request describes the device that wants to sign in. The confirmation page later
    // shows such details to the user who scanned.
    const Json body = *m_env->server->requestsTo("POST", kCreate).first().json;
    QCOMPARE(body["device_type"].get<QString>(), DeviceService::instance().deviceType());
    QVERIFY(!body["device_id"].get<QString>().isEmpty());
    QVERIFY(!body["device_name"].get<QString>().isEmpty());
}

void TestQrLogin::aSecondUserScansAndConfirms()
{
    QStringList log;
    ScopedLogSink sink([&log](const QString &line) { log.append(line); });
    // Bob is signed in on the server only. The local client receives his token further down, when
    // it plays his device.
    const QString bobToken = m_env->server.signIn(u"bob"_s);
    QrLoginPanel *panel = openPanel();
    const QString sessionId = *panel->sessionId();

    // Bob's signed-in device scans the code...
    ApiClient &api = m_env->container.read(apiClientProvider);
    // Both sides share one API client, so its token decides who is speaking. From here on the
    // client acts as Bob.
    api.setToken(bobToken);
    std::optional<ApiResponse<Json>> scanned;
    // The lambda works on local variables by reference, which is fine because the test waits for
    // the reply before it goes on.
    const auto scan = [&]() -> QCoro::Task<> {
        QCoro::Task<ApiResponse<Json>> posting =
            api.post(u"/auth/qr/scan"_s, Json{{"session_id", sessionId}});
        scanned = co_await posting;
    };
    spawn(u"Test", scan());
    QVERIFY(m_env->settle([&] { return scanned.has_value(); }));
    QCOMPARE(scanned->code, 0);
    tick(panel);
    QCOMPARE(panel->phase(), Phase::Scanned);
    QCOMPARE(panel->scannerNickname(), std::optional<QString>(u"bob"_s));

    // ...and confirms on its confirmation page.
    const Json &device = *scanned->data;
    // The page is filled with what the scan returned, that is, the type and name the panel sent
    // when it created the session.
    QrLoginConfirmPage *page = openConfirmPage({.sessionId = sessionId,
                                                .deviceType = device["device_type"].get<QString>(),
                                                .deviceName = device["device_name"].get<QString>()});
    QVERIFY(page);
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    // Busy at once after the click, before any reply. The result arrives only when the page has
    // also finished closing.
    QVERIFY(page->isBusy());
    QVERIFY(waitForConfirmResult());
    QCOMPARE(m_confirmed, std::optional<bool>(true));
    // Compares the whole body, so an additional field would fail the test as well.
    QCOMPARE(*m_env->server->requestsTo("POST", kConfirm).first().json, (Json{{"session_id", sessionId}}));
    QCOMPARE(SnackBarHost::of(&m_env->window)->currentOptions()->message, nimbrel::tr(u"ui_login_success"_s));

    // The client goes back to being the signed-out device. The sign-in below must come from the
    // token in the status reply, not from Bob's, which was set for the scan.
    api.setToken(std::nullopt);
    tick(panel);
    QVERIFY(m_env->settle([&] { return panel->hasNavigated(); }));
    QCOMPARE(m_env->router.location(), u"/home"_s);
    const AuthState &state = m_env->container.read(authServiceProvider).state();
    QVERIFY(state.isAuthenticated());
    QCOMPARE(state.user->username, std::optional<QString>(u"bob"_s));

    // Neither the session id nor a token reached any line.
    const QString signedInToken = *m_env->container.read(authServiceProvider).token();
    for (const QString &line : std::as_const(log)) {
        QVERIFY2(!line.contains(sessionId), qPrintable(line));
        QVERIFY2(!line.contains(signedInToken), qPrintable(line));
        QVERIFY2(!line.contains(bobToken), qPrintable(line));
    }
}

void TestQrLogin::onlyTheScannerDecidesAndTheTokenGoesOnce()
{
    const QString bob = m_env->server.signIn(u"bob"_s);
    const QString eve = m_env->server.signIn(u"eve"_s);
    ApiClient &api = m_env->container.read(apiClientProvider);
    // Sends one request in the name of the given token and waits for its reply; an empty token
    // means signed out. Status is a GET with the id in the query, while the other paths take the
    // body as a POST.
    const auto call = [&](const QString &token, const QString &path, const Json &body) {
        std::optional<ApiResponse<Json>> reply;
        api.setToken(token.isEmpty() ? std::nullopt : std::optional<QString>(token));
        const auto run = [&]() -> QCoro::Task<> {
            QCoro::Task<ApiResponse<Json>> posting =
                path == kStatus ? api.get(path, {{u"session_id"_s, body["session_id"].get<QString>()}})
                                : api.post(path, body);
            reply = co_await posting;
        };
        spawn(u"Test", run());
        m_env->settle([&] { return reply.has_value(); });
        return *reply;
    };
    const ApiResponse<Json> created =
        call({}, kCreate, Json{{"device_type", "linux"}, {"device_name", "box"}});
    // The same small body serves scan, confirm, cancel and status for this session.
    const Json session{{"session_id", (*created.data)["session_id"]}};

    QCOMPARE(call(bob, kConfirm, session).code, 403); // not scanned yet
    QCOMPARE(call(bob, u"/auth/qr/scan"_s, session).code, 0);
    // Bob has scanned first, so Eve's scan is a conflict (409). Her attempts to confirm or cancel
    // are forbidden (403), and none of them disturbs Bob's session, which he can still confirm.
    QCOMPARE(call(eve, u"/auth/qr/scan"_s, session).code, 409);
    QCOMPARE(call(eve, kConfirm, session).code, 403);
    QCOMPARE(call(eve, kCancel, session).code, 403);
    QCOMPARE(call(bob, kConfirm, session).code, 0);

    const ApiResponse<Json> first = call({}, kStatus, session);
    QCOMPARE((*first.data)["status"].get<QString>(), u"confirmed"_s);
    QCOMPARE((*first.data)["user"]["username"].get<QString>(), u"bob"_s);
    QVERIFY(!(*first.data)["token"].get<QString>().isEmpty());
    // The first status reply handed the token over and used the session up. Asking again gives
    // expired and no token, so somebody who learns the id later gains nothing from it.
    const ApiResponse<Json> second = call({}, kStatus, session);
    QCOMPARE((*second.data)["status"].get<QString>(), u"expired"_s);
    QVERIFY(!second.data->contains("token"));

    // A session nobody answers expires on the server too.
    const ApiResponse<Json> other = call({}, kCreate, Json::object());
    const Json late{{"session_id", (*other.data)["session_id"]}};
    // The clock also drives the server's sessions. After 181 seconds this one is over: status
    // reports it as expired and a scan gets 410, not the 409 of a session taken by another user.
    m_env->clock.advance(181s);
    QCOMPARE((*call({}, kStatus, late).data)["status"].get<QString>(), u"expired"_s);
    QCOMPARE(call(bob, u"/auth/qr/scan"_s, late).code, 410);
    api.setToken(std::nullopt);
}

void TestQrLogin::deviceLabels_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    // The glyph travels through the table as an int, and the test converts the page's glyph the
    // same way before comparing.
    QTest::addColumn<int>("glyph");

    const int computer = int(AuthGlyph::Computer);
    // The name replaces only the text. The glyph still follows the type, so a named linux device
    // keeps the computer.
    QTest::newRow("a name wins over the type")
        << u"linux"_s << u"Ann's laptop"_s << u"Ann's laptop"_s << computer;
    QTest::newRow("linux without a name")
        << u"linux"_s << QString() << nimbrel::tr(u"ui_device_linux_pc"_s) << computer;
    QTest::newRow("macos") << u"macos"_s << QString() << nimbrel::tr(u"ui_device_mac"_s) << computer;
    QTest::newRow("windows") << u"windows"_s << QString() << nimbrel::tr(u"ui_device_windows_pc"_s)
                             << computer;
    QTest::newRow("web") << u"web"_s << QString() << nimbrel::tr(u"ui_device_web"_s) << int(AuthGlyph::Globe);
    // An unknown type and a missing one end up with the same general label and glyph, so a kind of
    // device added later still gets a usable page.
    QTest::newRow("another type") << u"fridge"_s << QString() << nimbrel::tr(u"ui_device_new"_s)
                                  << int(AuthGlyph::Devices);
    QTest::newRow("no type") << QString() << QString() << nimbrel::tr(u"ui_device_new"_s)
                             << int(AuthGlyph::Devices);
}

void TestQrLogin::deviceLabels()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, label);
    QFETCH(int, glyph);

    // Empty table cells become missing values, so the page is tested without a type or name and
    // not with empty strings.
    auto *page = m_env->show(
        new QrLoginConfirmPage({.sessionId = u"s1"_s,
                                .deviceType = type.isEmpty() ? std::nullopt : std::optional<QString>(type),
                                .deviceName = name.isEmpty() ? std::nullopt : std::optional<QString>(name)}));
    QCOMPARE(page->aboutLabel()->text(), nimbrel::tr(u"ui_about_to_login_to"_s, {{u"device", label}}));
    QCOMPARE(int(page->deviceIcon()->glyph()), glyph);
}

void TestQrLogin::aRefusedConfirmationKeepsThePage()
{
    // The refusal is fixed here, so the session "s1" does not have to exist on the server.
    m_env->server->override("POST", kConfirm,
                            ServerReply::failure(403, 403, u"Scan this QR code before you answer it"_s));
    QrLoginConfirmPage *page = openConfirmPage({.sessionId = u"s1"_s});
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    QVERIFY(page->isBusy());
    // The list must hold exactly one medium signal, the one from the press. Neither opening the
    // page nor the clicks further down belong to it.
    QCOMPARE(m_feedback->haptics, QList<HapticKind>{HapticKind::Medium});
    // Busy: cancel and close wait.
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    QVERIFY(m_env->settle([&] { return !page->isBusy(); }));
    // The two clicks made while the page was busy must be dropped, not saved up. Once the page is
    // idle, no cancel request has gone out and the page has given no result.
    QCOMPARE(int(m_env->server->requestsTo("POST", kCancel).size()), 0);
    QCOMPARE(m_confirmed, std::nullopt);
    QCOMPARE(SnackBarHost::of(&m_env->window)->currentOptions()->message,
             u"Scan this QR code before you answer it"_s);
    // The page stays open with a working button, so the user can try again after reading the
    // server's message.
    QVERIFY(page->confirmButton()->canPress());
}

void TestQrLogin::cancelClosesWhateverTheServerSays()
{
    m_env->server->override("POST", kCancel, ServerReply::failure(500, 500, u"boom"_s));
    QrLoginConfirmPage *page = openConfirmPage({.sessionId = u"s9"_s});
    // Uses the close button, not the cancel button, and expects a cancel request all the same.
    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    QVERIFY(waitForConfirmResult());
    // The result is false although the server failed with 500: a user who wants to leave is not
    // kept on the page by an error.
    QCOMPARE(m_confirmed, std::optional<bool>(false));
    const Json body = *m_env->server->requestsTo("POST", kCancel).first().json;
    QCOMPARE(body, (Json{{"session_id", "s9"}}));
}

void TestQrLogin::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestQrLogin::screenshots()
{
    QFETCH(bool, dark);
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    const QString suffix = dark ? u"_dark"_s : u"_light"_s;
    // The panel draws no background of its own: the sign-in screen's is behind it.
    QPalette background = m_env->window.palette();
    // Takes the colour after the theme mode has been set, so the background fits the row. The
    // window paints it only because filling is switched on below.
    background.setColor(QPalette::Window, AuthPalette::current().background);
    m_env->window.setPalette(background);
    m_env->window.setAutoFillBackground(true);
    // Holds back the first create request so that the loading phase lasts long enough for a
    // picture. The final 1 limits the override to one use.
    const int hold = m_env->server->override("POST", kCreate, ServerReply::hang(), 1);
    auto *panel = m_env->show(new QrLoginPanel(dark));
    // Once the request is held by the server, the panel cannot leave the loading phase, so the
    // picture does not depend on timing.
    QVERIFY(m_env->server.waitForHanging(1));
    QVERIFY(saveScreenshot(*panel, u"auth_qr_loading"_s + suffix));
    m_env->server->releaseHanging();
    m_env->server->removeOverride(hold);
    QVERIFY(m_env->settle([&] { return panel->phase() == Phase::Pending; }));
    QVERIFY(saveScreenshot(*panel, u"auth_qr_pending"_s + suffix));

    const struct {
        const char *status;
        // The second half of the picture's file name, joined with the theme suffix in the loop.
        const char *name;
    } phases[] = {{R"({"status":"scanned","scanner_nickname":"Bob Martin"})", "scanned"},
                  {R"({"status":"expired"})", "expired"}};
    // The order matters: after the expired reply the panel stops polling, and a phase placed
    // behind it would never be fetched. Each override is removed once its poll is done, so it
    // cannot answer a later one.
    for (const auto &phase : phases) {
        const int id = m_env->server->override("GET", kStatus, ServerReply::ok(Json::parse(phase.status)));
        tick(panel);
        m_env->server->removeOverride(id);
        QVERIFY(saveScreenshot(*panel, u"auth_qr_"_s + QString::fromLatin1(phase.name) + suffix));
    }

    m_env->server->override("POST", kCreate, ServerReply::failure(500, 500, u"down"_s), 1);
    // The panel is expired at this point. Refreshing asks for a new session and meets the single
    // failure set up above; the next refresh succeeds because that override has been used up.
    panel->refresh();
    QVERIFY(m_env->settle([&] { return panel->phase() == Phase::Error; }));
    QVERIFY(saveScreenshot(*panel, u"auth_qr_error"_s + suffix));

    // Confirmed: the panel stays on "logging in" while the screen leaves.
    panel->refresh();
    QVERIFY(m_env->settle([&] { return panel->phase() == Phase::Pending; }));
    m_env->server.signIn(u"bob"_s);
    const server::Backend::User *bob = m_env->server.backend().userByUsername(u"bob"_s);
    // Registered only when the new session is pending, so the next tick is the poll that finds it
    // confirmed.
    m_env->server->override("GET", kStatus,
                            ServerReply::ok({{"status", "confirmed"},
                                             {"token", m_env->server.backend().issueToken(bob->uuid)},
                                             {"user", m_env->server.backend().userJson(*bob)}}));
    tick(panel);
    QVERIFY(m_env->settle([&] { return panel->phase() == Phase::Confirmed; }));
    QVERIFY(saveScreenshot(*panel, u"auth_qr_confirmed"_s + suffix));

    // Taken last, on top of the screen that is already there. The page gets fixed device details
    // and needs no session on the server just to be shown.
    QrLoginConfirmPage *page =
        openConfirmPage({.sessionId = u"s1"_s, .deviceType = u"linux"_s, .deviceName = u"ann-desktop"_s});
    QVERIFY(page);
    QVERIFY(saveScreenshot(m_env->window, u"auth_qr_confirm_page"_s + suffix));
}

// Supplies main() for the test class. The include below brings in the moc output for the Q_OBJECT
// declared in this .cpp, without which linking fails.
NIMBREL_TEST_MAIN(TestQrLogin)
#include "tst_qr_login.moc"
