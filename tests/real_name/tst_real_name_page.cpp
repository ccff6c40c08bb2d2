/*
 * Checks what the real-name page shows for each status, what it submits, and how it copes with
 * uploads that hang, fail or finish late. One server, fake platform and session root serve the
 * whole run; only the window and page are new per case. A case first settles what the server will
 * answer, then calls openPage() and waitForData(), because the page loads its status from whatever
 * the server says at that moment. From there it clicks and types into widgets found by object
 * name, and waits on the page's own state, the provider or the snack bar until the effect arrives.
 */
#include "support/fake_image_picker.h"
#include "support/fake_platform.h"
#include "support/real_name_status.h"
#include "support/screenshots.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/services/api/api_client.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/real_name/pages/real_name_page.h>
#include <features/real_name/providers/real_name_gate.h>
#include <features/real_name/providers/real_name_provider.h>
#include <session/session_root.h>
#include <support/server/real_name_routes.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

namespace {

constexpr QSize kRealNamePageWindowSize(720, 780);
// Limit for each waitUntil() call below.
constexpr auto kWait = 5s;

// Builds the status reply: -1 is not submitted, 0 under review, 1 approved, 2 rejected. Name and
// masked number are filled in even for -1, so the cases that type into the name field and compare
// it exactly also show that the form does not start with the record's name.
Json realNamePageRecord(int status, const QString &idType = u"id_card"_s, const QString &reason = {})
{
    return Json{{"required", true},
                {"status", status},
                {"id_type", idType},
                {"real_name", "李雷"},
                {"id_number", "1101**********002X"},
                {"reject_reason", reason}};
}

} // namespace

// The verification screen offscreen, against the local server, with a picture picker that answers
// files written by the test.
class TestRealNamePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() and cleanupTestCase() once, but init() and cleanup() around each
    // test function and around each row of a data-driven one.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void showsTheFormOrTheSummaryByStatus_data();
    void showsTheFormOrTheSummaryByStatus();
    void numberFieldFollowsTheDocumentType();
    void typeSwitchClearsNumberAndPhotosButKeepsTheName();
    void aTileTapDuringItsUploadDoesNothing();
    void anUploadFinishingAfterATypeSwitchIsDropped();
    void aFailedUploadKeepsThePreviousPhoto();
    void aSubmissionTurnsTheFormIntoTheReviewCard();
    void aRefusedSubmissionKeepsTheForm();
    void aFailedFirstLoadOffersARetry();
    void pickedCopiesGoWithThePage();
    void screenshots();

private:
    // Must come before openPage(), or before the click that retries, since it only decides how
    // later status requests are answered.
    void serve(const Json &data) { m_status->serve(data); }
    void openPage();
    bool waitForData();
    QString picture(const QColor &color);
    QLineEdit *numberField() const;
    QAbstractButton *button(const QString &name) const;
    bool waitForMessage(const QString &text);
    void pick(int slot, const QString &path);

    // Members are destroyed in reverse order, so m_status and the window go before the server they
    // depend on. Keep the server first.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<FakePlatform> m_platform;
    // Borrowed from m_platform, which holds the picker; never deleted here.
    FakeImagePicker *m_picker = nullptr;
    std::unique_ptr<SessionRoot> m_root;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through its Qt parent, so it dangles once the window is reset and is
    // cleared along with it.
    RealNamePage *m_page = nullptr;
    std::unique_ptr<RealNameStatus> m_status;
    // Not reset between cases, so no two pictures of a run share a file name.
    int m_pictures = 0;
};

// Sets up what the cases share. The directories must exist before picture() saves into the
// temporary one, and the client needs its token before a page makes its first request.
void TestRealNamePage::initTestCase()
{
    m_server = std::make_unique<TestServer>();
    m_status = std::make_unique<RealNameStatus>(m_server->server());
    m_platform = std::make_unique<FakePlatform>();
    const AppDirectories dirs = AppDirectories::under(QDir::homePath() + u"/app"_s);
    QVERIFY(dirs.ensureCreated());
    m_platform->registry().setDirectories(dirs);
    m_picker = &m_platform->add<FakeImagePicker>();
    m_root = std::make_unique<SessionRoot>(nullptr);
    m_root->container().read(apiClientProvider).setToken(m_server->signIn());
    ThemeService::instance().attachToApplication();
}

// Undoes what the previous case left in the shared objects.
void TestRealNamePage::init()
{
    ThemeService::instance().setThemeMode(ThemeMode::Light);
    // The container outlives the page. Without this reset, waitForData() could succeed at once on
    // the Data phase of the case before.
    m_root->container().read(realNameProvider).reset();
    // A path that was queued but never picked, as after an ignored tap, would otherwise answer the
    // first tap of the next case. The pick count restarts because cases compare it with absolute
    // numbers.
    m_picker->answers.clear();
    m_picker->picks = 0;
}

// Also runs after a failed check, so a reply still held by the server is released here and not
// left for the next case.
void TestRealNamePage::cleanup()
{
    m_status->clear();
    (*m_server)->releaseHanging();
    m_window.reset();
    m_page = nullptr;
}

// Ends the session while the server and platform it worked with still exist, ahead of the members'
// own destruction.
void TestRealNamePage::cleanupTestCase()
{
    m_root.reset();
}

// Shows a new page in a new window of fixed size. The overlay host goes in before the page, so the
// page is created inside a window that already has one.
void TestRealNamePage::openPage()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(kRealNamePageWindowSize);
    OverlayHost::install(m_window.get());
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new RealNamePage(m_window.get());
    layout->addWidget(m_page);
    m_window->show();
}

// Watches the provider, not the widgets. A load that ends in the Error phase does not count, so it
// returns false after the time limit.
bool TestRealNamePage::waitForData()
{
    return TestServer::waitUntil(
        [this] {
            return m_root->container().read(realNameProvider).state().phase == RealNameState::Phase::Data;
        },
        kWait);
}

// Writes a small JPEG and returns its path; the first call gives picked_test_1.jpg. Each call
// needs a file of its own because the page deletes picked files when it goes.
QString TestRealNamePage::picture(const QColor &color)
{
    QImage image(632, 400, QImage::Format_RGB32);
    image.fill(color);
    QPainter p(&image);
    p.fillRect(40, 60, 160, 200, color.darker(140));
    p.end();
    const QString path = platform().directories().temporary + u"/picked_test_%1.jpg"_s.arg(++m_pictures);
    image.save(path, "JPEG", 85);
    return path;
}

// Null if the page has no such field. Relies on findChildren() listing siblings in the order they
// were added, so the last match is the newest even if an older one still exists. Call it again
// after a type switch and don't keep the old pointer.
QLineEdit *TestRealNamePage::numberField() const
{
    // The field of the type shown now: a switch replaces it by a newer one.
    const QList<QLineEdit *> fields = m_page->findChildren<QLineEdit *>(u"realNameNumberField"_s);
    return fields.isEmpty() ? nullptr : fields.last();
}

QAbstractButton *TestRealNamePage::button(const QString &name) const
{
    return m_page->findChild<QAbstractButton *>(name);
}

// Compares the whole text of the bar on show now, so a bar with another text is simply waited
// past. That lets one case expect two messages in turn.
bool TestRealNamePage::waitForMessage(const QString &text)
{
    return TestServer::waitUntil(
        [this, text] {
            SnackBarHost *bars = SnackBarHost::of(m_page);
            return bars && bars->currentOptions() && bars->currentOptions()->message == text;
        },
        kWait);
}

// Queues the answer before the click, because the click is what makes the picker use it. Slot 0 is
// the front or the passport page, slot 1 the back of the identity card. With nothing queued, a tap
// acts as a cancelled pick.
void TestRealNamePage::pick(int slot, const QString &path)
{
    m_picker->answers.push_back(path);
    button(u"realNamePhotoTile%1"_s.arg(slot))->click();
}

// One row per status, with status 2 split by whether a reason is given. An empty title or
// description also stands for a label that isn't there, and an empty submit text goes with the
// rows that show no form.
void TestRealNamePage::showsTheFormOrTheSummaryByStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("form");
    QTest::addColumn<bool>("intro");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("submit");

    QTest::newRow("not submitted") << -1 << u""_s << true << true << u""_s << u""_s << u"Submit"_s;
    QTest::newRow("under review") << 0 << u""_s << false << false << u"Verification Under Review"_s
                                  << u"We'll review your submission as soon as possible"_s << u""_s;
    QTest::newRow("approved") << 1 << u""_s << false << false << u"Identity Verified"_s
                              << u"Your identity has been verified"_s << u""_s;
    // The reason ends up behind a prefix: "blurred" is shown as "Reason: blurred". The next row
    // has no reason, and there the description stays empty, without a bare prefix.
    QTest::newRow("rejected with a reason")
        << 2 << u"blurred"_s << true << false << u"Verification Rejected"_s << u"Reason: blurred"_s
        << u"Resubmit"_s;
    QTest::newRow("rejected without a reason")
        << 2 << u""_s << true << false << u"Verification Rejected"_s << u""_s << u"Resubmit"_s;
    // A status outside -1 to 2 gets the rejected title but no form, so the user can't resubmit
    // from it.
    QTest::newRow("unknown status") << 7 << u""_s << false << false << u"Verification Rejected"_s << u""_s
                                    << u""_s;
}

void TestRealNamePage::showsTheFormOrTheSummaryByStatus()
{
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(bool, form);
    QFETCH(bool, intro);
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(QString, submit);

    // A passport record, so the summary's type label must come from the reply and can't pass by
    // showing the identity card.
    serve(realNamePageRecord(status, u"passport"_s, reason));
    openPage();
    QVERIFY(waitForData());
    // isVisibleTo() asks whether the widget is hidden within the page, whatever the state of the
    // window itself.
    QCOMPARE(m_page->findChild<QWidget *>(u"realNameForm"_s)->isVisibleTo(m_page), form);
    QCOMPARE(m_page->findChild<QWidget *>(u"realNameIntro"_s)->isVisibleTo(m_page), form && intro);
    auto *titleLabel = m_page->findChild<QLabel *>(u"realNameStatusTitle"_s);
    // A missing label is read as a null string, which compares equal to the empty text in the
    // table.
    QCOMPARE(titleLabel ? titleLabel->text() : QString(), title);
    auto *descriptionLabel = m_page->findChild<QLabel *>(u"realNameStatusDescription"_s);
    QCOMPARE(descriptionLabel ? descriptionLabel->text() : QString(), description);
    if (form) {
        QCOMPARE(button(u"realNameSubmit"_s)->text(), submit);
    }
    auto *summaryType = m_page->findChild<QLabel *>(u"realNameSummary_rn_id_type"_s);
    // Only a pending or approved record has a summary; a rejected one goes back to the form, and
    // the unknown status shows neither.
    QCOMPARE(summaryType != nullptr, status == 0 || status == 1);
    if (summaryType) {
        QCOMPARE(summaryType->text(), u"Passport"_s);
        QCOMPARE(m_page->findChild<QLabel *>(u"realNameSummary_rn_id_number"_s)->text(),
                 u"1101**********002X"_s);
    }
}

void TestRealNamePage::numberFieldFollowsTheDocumentType()
{
    serve(realNamePageRecord(-1));
    openPage();
    QVERIFY(waitForData());
    QLineEdit *card = numberField();
    // The letter a and the space are dropped, leaving 17 digits; x becomes the 18th character as
    // X, and the final 9 no longer fits.
    QTest::keyClicks(card, u"1101a0519 491231002x9"_s);
    // Digits and x only, upper case, at most 18.
    QCOMPARE(card->text(), u"11010519491231002X"_s);

    button(u"realNameTypePassport"_s)->click();
    QLineEdit *passport = numberField();
    QVERIFY(passport != card);
    // The dash and the space are dropped, which leaves 23 letters and digits. The first 20 stay,
    // in upper case, so the o, p and q at the end are cut.
    QTest::keyClicks(passport, u"e12-34 5abcdefghijklmnopq"_s);
    QCOMPARE(passport->text(), u"E12345ABCDEFGHIJKLMN"_s);
    QCOMPARE(passport->text().size(), 20);
}

void TestRealNamePage::typeSwitchClearsNumberAndPhotosButKeepsTheName()
{
    serve(realNamePageRecord(-1));
    openPage();
    QVERIFY(waitForData());
    QTest::keyClicks(m_page->findChild<QLineEdit *>(u"realNameNameField"_s), u"Li Lei"_s);
    QTest::keyClicks(numberField(), u"11010519491231002X"_s);
    pick(0, picture(Qt::darkCyan));
    // The URL is filled in only when the upload has finished, so this wait makes sure there is a
    // photo for the switch to clear.
    QVERIFY(TestServer::waitUntil([this] { return !m_page->photoUrls().at(0).isEmpty(); }, kWait));
    pick(1, picture(Qt::darkGreen));
    QVERIFY(TestServer::waitUntil([this] { return !m_page->photoUrls().at(1).isEmpty(); }, kWait));

    // Goes to the passport and back. The second pass shows that returning to the identity card
    // doesn't bring back its old number or photos, while the name survives both switches.
    for (const QString &type : {u"realNameTypePassport"_s, u"realNameTypeIdCard"_s}) {
        button(type)->click();
        QCOMPARE(numberField()->text(), QString());
        // The list keeps two entries for either type; a cleared or unused slot is an empty string.
        QCOMPARE(m_page->photoUrls(), (QStringList{u""_s, u""_s}));
        QCOMPARE(m_page->findChild<QLineEdit *>(u"realNameNameField"_s)->text(), u"Li Lei"_s);
    }
    QCOMPARE(m_page->idType(), u"id_card"_s);
    // The passport shows one tile; the identity card two.
    QVERIFY(button(u"realNamePhotoTile1"_s)->isVisibleTo(m_page));
}

void TestRealNamePage::aTileTapDuringItsUploadDoesNothing()
{
    serve(realNamePageRecord(-1));
    openPage();
    QVERIFY(waitForData());
    (*m_server)->override("POST", u"/upload/image"_s, server::ServerReply::hang(), 1);
    pick(0, picture(Qt::darkBlue));
    // Continues only when the upload has reached the server and is held there, so the checks below
    // run while it is certainly in flight.
    QVERIFY(m_server->waitForHanging());
    QVERIFY(m_page->isUploading(0));
    QVERIFY(!button(u"realNameSubmit"_s)->isEnabled());

    pick(0, picture(Qt::darkRed));
    // Still one: the busy tile didn't open the picker, and the second picture stays in the queue
    // until init() clears it.
    QCOMPARE(m_picker->picks, 1);
    QVERIFY(!button(u"realNameSubmit"_s)->isEnabled());

    (*m_server)->releaseHanging();
    QVERIFY(TestServer::waitUntil([this] { return !m_page->isUploading(0); }, kWait));
    // The released request gets its normal answer, so the first picture is the one kept.
    QVERIFY(m_page->photoUrls().at(0).startsWith(u"/uploads/image/"_s));
    QVERIFY(button(u"realNameSubmit"_s)->isEnabled());
}

void TestRealNamePage::anUploadFinishingAfterATypeSwitchIsDropped()
{
    serve(realNamePageRecord(-1));
    openPage();
    QVERIFY(waitForData());
    (*m_server)->override("POST", u"/upload/image"_s, server::ServerReply::hang(), 1);
    pick(0, picture(Qt::darkYellow));
    QVERIFY(m_server->waitForHanging());
    button(u"realNameTypePassport"_s)->click();
    // The identity card's front is still on its way; the passport page must not become it.
    QVERIFY(!button(u"realNameSubmit"_s)->isEnabled());
    (*m_server)->releaseHanging();
    // The slot stays busy until the old reply is in, even though its result is no longer wanted.
    // Checking the URLs before that would prove nothing, as they are empty from the switch anyway.
    QVERIFY(TestServer::waitUntil([this] { return !m_page->isUploading(0); }, kWait));
    QCOMPARE(m_page->photoUrls(), (QStringList{u""_s, u""_s}));
    QVERIFY(button(u"realNameSubmit"_s)->isEnabled());
}

void TestRealNamePage::aFailedUploadKeepsThePreviousPhoto()
{
    serve(realNamePageRecord(-1));
    openPage();
    QVERIFY(waitForData());
    pick(1, picture(Qt::gray));
    // The first upload must be done before the failure is set up, or it would use up the single
    // failing answer itself.
    QVERIFY(TestServer::waitUntil([this] { return !m_page->photoUrls().at(1).isEmpty(); }, kWait));
    const QString first = m_page->photoUrls().at(1);
    (*m_server)->override("POST", u"/upload/image"_s, server::ServerReply::failure(500, 500, u"full"_s), 1);
    pick(1, picture(Qt::lightGray));
    QVERIFY(waitForMessage(u"Photo upload failed, please try again"_s));
    QCOMPARE(m_page->photoUrls().at(1), first);
    // Cancelling the picker changes nothing and says nothing more.
    button(u"realNamePhotoTile1"_s)->click();
    // Two calls of pick() and one bare click make three, so the picker did open the last time and
    // came back without a picture.
    QCOMPARE(m_picker->picks, 3);
    QCOMPARE(m_page->photoUrls().at(1), first);
}

void TestRealNamePage::aSubmissionTurnsTheFormIntoTheReviewCard()
{
    const QString me = m_server->userId();
    // Uses the backend's own desk and no fixed reply, so the submission and the later approval
    // really change what the next load returns.
    server::RealNameDesk::of(m_server->backend()).require(me);
    openPage();
    QVERIFY(waitForData());
    // The spaces around the name are there to be trimmed: the request below must carry the name
    // alone.
    m_page->findChild<QLineEdit *>(u"realNameNameField"_s)->setText(u"  李雷 "_s);
    QTest::keyClicks(numberField(), u"11010519491231002x"_s);
    QCOMPARE(numberField()->text(), u"11010519491231002X"_s);
    button(u"realNameSubmit"_s)->click();
    // Name and number are complete here, so the missing photos are what stops the submission.
    QVERIFY(waitForMessage(u"Please upload the ID photos"_s));

    pick(0, picture(Qt::darkCyan));
    pick(1, picture(Qt::darkMagenta));
    // Both uploads may run at the same time; the wait ends when neither slot is empty.
    QVERIFY(TestServer::waitUntil([this] { return !m_page->photoUrls().contains(QString()); }, kWait));
    button(u"realNameSubmit"_s)->click();
    QVERIFY(m_server->waitForRequests("POST", u"/user/real-name"_s));
    const Json sent = *(*m_server)->requests().last().json;
    QCOMPARE(sent.value("real_name", ""), "李雷");
    QCOMPARE(sent.value("id_number", ""), "11010519491231002X");
    QCOMPARE(sent.value("id_type", ""), "id_card");

    QVERIFY(waitForMessage(u"Submitted. Please wait for the review."_s));
    auto *title = m_page->findChild<QLabel *>(u"realNameStatusTitle"_s);
    QVERIFY(title);
    QCOMPARE(title->text(), u"Verification Under Review"_s);
    QVERIFY(!m_page->findChild<QWidget *>(u"realNameForm"_s)->isVisibleTo(m_page));
    // The card shows the masked form of what was sent: 11010519491231002X keeps its first and last
    // four characters and has ten stars between them.
    QCOMPARE(m_page->findChild<QLabel *>(u"realNameSummary_rn_id_number"_s)->text(), u"1101**********002X"_s);
    QCOMPARE(m_root->container().read(realNameGateProvider).status(), 0);
    // Submitting alone doesn't open the gate; it stays blocked until approval.
    QVERIFY(m_root->container().read(realNameGateProvider).blocked());

    // The reviewer approves: the pushed event is the root view's to follow; a refresh shows it.
    server::RealNameDesk::of(m_server->backend()).approve(me);
    // Only starts the refresh, which is why the gate is polled afterwards and not read straight
    // away.
    spawn(u"Test", m_root->container().read(realNameProvider).refresh());
    QVERIFY(TestServer::waitUntil(
        [this] { return !m_root->container().read(realNameGateProvider).blocked(); }, kWait));
    QCOMPARE(m_page->findChild<QLabel *>(u"realNameStatusTitle"_s)->text(), u"Identity Verified"_s);
}

void TestRealNamePage::aRefusedSubmissionKeepsTheForm()
{
    serve(realNamePageRecord(2, u"id_card"_s, u"blurred"_s));
    (*m_server)->override("POST", u"/user/real-name"_s,
                          server::ServerReply::envelope(4001, u"This document is already in use"_s), 1);
    openPage();
    QVERIFY(waitForData());
    // The passport needs only slot 0, so a single upload makes the form complete.
    button(u"realNameTypePassport"_s)->click();
    QTest::keyClicks(m_page->findChild<QLineEdit *>(u"realNameNameField"_s), u"Ann Lee"_s);
    QTest::keyClicks(numberField(), u"e1234567"_s);
    pick(0, picture(Qt::darkGray));
    QVERIFY(TestServer::waitUntil([this] { return !m_page->photoUrls().at(0).isEmpty(); }, kWait));
    // Index of the next request to be logged. With 5 requests so far, the submission is at(5) and
    // the size checked at the end must be 6.
    const int before = int((*m_server)->requests().size());
    button(u"realNameSubmit"_s)->click();
    QVERIFY(waitForMessage(u"This document is already in use"_s));
    QVERIFY(!m_page->isSubmitting());
    const Json sent = *(*m_server)->requests().at(before).json;
    // The default "x" tells a field sent empty from one left out: the back must be present and
    // empty for a passport.
    QCOMPARE(sent.value("id_card_back", "x"), "");
    QCOMPARE(sent.value("id_number", ""), "E1234567");
    // Nothing the user entered is lost, and no refresh follows a refusal.
    QCOMPARE(numberField()->text(), u"E1234567"_s);
    QCOMPARE(m_page->findChild<QLineEdit *>(u"realNameNameField"_s)->text(), u"Ann Lee"_s);
    QVERIFY(!m_page->photoUrls().at(0).isEmpty());
    QCOMPARE((*m_server)->requests().size(), before + 1);
}

void TestRealNamePage::aFailedFirstLoadOffersARetry()
{
    m_status->answer(server::ServerReply::failure(503, 503, u"down"_s));
    openPage();
    // Waits for the Error phase directly, since waitForData() would only time out here.
    QVERIFY(TestServer::waitUntil(
        [this] {
            return m_root->container().read(realNameProvider).state().phase == RealNameState::Phase::Error;
        },
        kWait));
    auto *retry = m_page->findChild<QPushButton *>(u"realNameRetry"_s);
    QVERIFY(retry->isVisibleTo(m_page));
    QCOMPARE(retry->text(), u"Failed to load, click to retry"_s);
    // Replaces the failing answer before the click, so the retry's request already finds the good
    // record.
    serve(realNamePageRecord(1));
    retry->click();
    // No spinner meanwhile: the error stays until the reply.
    QVERIFY(retry->isVisibleTo(m_page));
    QVERIFY(waitForData());
    QCOMPARE(m_page->findChild<QLabel *>(u"realNameStatusTitle"_s)->text(), u"Identity Verified"_s);
}

void TestRealNamePage::pickedCopiesGoWithThePage()
{
    serve(realNamePageRecord(-1));
    openPage();
    QVERIFY(waitForData());
    const QString path = picture(Qt::darkCyan);
    pick(0, path);
    QVERIFY(TestServer::waitUntil([this] { return !m_page->photoUrls().at(0).isEmpty(); }, kWait));
    // A finished upload doesn't remove the file; it lasts as long as the page.
    QVERIFY(QFileInfo::exists(path));
    // Deletes the page at once as a child of the window, so the file can be checked without
    // running the event loop.
    m_window.reset();
    m_page = nullptr;
    QVERIFY(!QFileInfo::exists(path));
}

// Saves eight pictures, four statuses in each of two themes, with names such as
// real_name_page_status_0_dark.
void TestRealNamePage::screenshots()
{
    for (const bool dark : {false, true}) {
        ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        for (const int status : {-1, 0, 1, 2}) {
            // init() runs once for the whole function, so each pass must reset the provider itself
            // or waitForData() would accept the previous status.
            m_root->container().read(realNameProvider).reset();
            serve(realNamePageRecord(status, u"id_card"_s,
                                     status == 2 ? u"The photo of the back is blurred"_s : QString()));
            openPage();
            QVERIFY(waitForData());
            if (status == -1) {
                m_page->findChild<QLineEdit *>(u"realNameNameField"_s)->setText(u"李雷"_s);
                pick(0, picture(QColor(0x5c, 0x8d, 0xb8)));
                QVERIFY(
                    TestServer::waitUntil([this] { return !m_page->photoUrls().at(0).isEmpty(); }, kWait));
            }
            // A fixed pause before the grab, as there is no single state to wait for that says the
            // page has finished drawing.
            QTest::qWait(250);
            QVERIFY(saveScreenshot(
                *m_window, u"real_name_page_status_%1_%2"_s.arg(status).arg(dark ? u"dark"_s : u"light"_s)));
            // Removes the old page before the next pass resets the provider it listens to.
            m_window.reset();
        }
    }
}

// The moc include below is needed because a Q_OBJECT class is declared in a .cpp file.
NIMBREL_TEST_MAIN(TestRealNamePage)
#include "tst_real_name_page.moc"
