/*
 * Drives the profile editor and the phone binding page as a user would, by filling fields and
 * clicking buttons, and checks what is shown and what the local server receives. ProfileScreens
 * supplies the account, the window, the temporary files and the platform that the tests share. Two
 * kinds of time are in play: the delay before a username check and the resend countdown move only
 * when a test advances the manual clock, while requests and replies take real time and have to be
 * waited for. A typical test therefore sets overrides and user fields, opens a page, acts,
 * advances the clock if a timer is involved, and then polls.
 */
#include "settings/profile_screens.h"
#include "support/fake_still_camera.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/auth_service.h>
#include <core/services/avatar_cache_manager.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/settings/pages/bind_phone_page.h>
#include <features/settings/pages/profile_page.h>
#include <features/settings/widgets/profile_kit.h>
#include <support/server/profile_routes.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

namespace {

// An upper limit in real time for polling, not a pause: each wait ends as soon as its condition
// holds.
constexpr auto kProfilePageWait = 5s;
const QString kCheckPath = u"/user/check-username"_s;
const QString kProfilePageMePath = u"/user/me"_s;

// Builds a solid 64 by 64 picture in memory. Different colours give files with different contents,
// so the old and the new avatar are not the same bytes.
QByteArray pngBytes(const QColor &color)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The profile editor and the phone binding page offscreen against the local server, with time on a
// manual clock.
class TestProfilePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void aCursorMoveChecksAgainHalfASecondLater();
    void theStoredNameAgainShowsNothingAndAsksNothing();
    void anEmptiedNameIsNeverChecked();
    void aTextTrueIsTaken();
    void aTakenNameIsRefusedAndAFreeOneSavedAfterConfirming();
    void saveRefusesAnUnconfirmedName_data();
    void saveRefusesAnUnconfirmedName();
    void nameOrBioAloneSendTheStoredUsername_data();
    void nameOrBioAloneSendTheStoredUsername();
    void aPageClosedMidSaveDoesNotReload();
    void theEmbeddedSaveStays();
    void theAvatarChainReplacesTheCachedPicture();
    void theCameraShotGoesToTheCropAndACancelSendsNothing();
    void profileShowsThePhoneAndItsLink_data();
    void profileShowsThePhoneAndItsLink();

    void phoneNumberTable_data();
    void phoneNumberTable();
    void cooldownOfTheReply_data();
    void cooldownOfTheReply();
    void theCountdownGoesBackToGetCode();
    void aBindingPopsWithTrueAndTheProfileShowsTheNumber();
    void screenshots();

private:
    // The page lives in m_s.window, and tests close it by resetting that window, after which the
    // returned pointer must not be used.
    ProfilePage *openProfile(Presentation presentation) { return m_s.open(new ProfilePage(presentation)); }
    BindPhonePage *openPhonePage() { return m_s.open(new BindPhonePage); }
    int count(QByteArrayView method, const QString &path) const { return m_s.count(method, path); }
    Json lastBody(QByteArrayView method, const QString &path) const { return m_s.lastBody(method, path); }
    bool waitForSnack(QWidget *page, const QString &text) const;
    // The user as this client knows it. The server's own record is read through backend().user(),
    // and some tests compare both.
    const std::optional<User> &user() const { return m_s.user(); }
    // Call it before opening a page whose first look depends on these fields.
    void setUserFields(const Json &changes) { QVERIFY(m_s.setUserFields(changes)); }
    QString typeAvailableName(ProfilePage *page, const QString &name);

    ProfileScreens m_s;
};

void TestProfilePage::init()
{
    QVERIFY(m_s.start());
}

void TestProfilePage::cleanup()
{
    m_s.stop();
}

// Looks the host up again on every poll, because it may not exist until the first message. Only
// the bar that is current at that moment is compared, and its text must match exactly.
bool TestProfilePage::waitForSnack(QWidget *page, const QString &text) const
{
    return TestServer::waitUntil(
        [page, text] {
            SnackBarHost *bars = SnackBarHost::of(page);
            return bars && bars->currentOptions() && bars->currentOptions()->message == text;
        },
        kProfilePageWait);
}

// Takes a name through the whole check: type, skip the delay, wait for the answer. It does not
// judge the outcome, so callers read availability() afterwards; "bob" ends as Taken by the same
// route.
QString TestProfilePage::typeAvailableName(ProfilePage *page, const QString &name)
{
    page->usernameField()->setText(name);
    m_s.account->clock().advance(ProfilePage::kCheckDelay);
    // Advancing the clock only fires the delayed check; its reply still comes over the network in
    // real time.
    TestServer::waitUntil([page] { return !page->isChecking(); }, kProfilePageWait);
    return name;
}

void TestProfilePage::aCursorMoveChecksAgainHalfASecondLater()
{
    ProfilePage *page = openProfile(Presentation::Standalone);
    page->usernameField()->setText(u"alice_new"_s);
    // Checking is already shown during the delay, before any request has been sent.
    QVERIFY(page->isChecking());
    QCOMPARE(page->statusIcon()->shown(), UsernameStatusIcon::Shown::Checking);
    // Stops one millisecond short of the delay. The real 50 ms that follow give a request sent too
    // early the chance to arrive and be counted, and the last millisecond then sets off the check.
    m_s.account->clock().advance(ProfilePage::kCheckDelay - 1ms);
    QTest::qWait(50);
    QCOMPARE(count("POST", kCheckPath), 0);
    m_s.account->clock().advance(1ms);
    QVERIFY(m_s.account->server().waitForRequests("POST", kCheckPath, 1));
    QCOMPARE(lastBody("POST", kCheckPath), (Json{{"username", "alice_new"}}));
    QVERIFY(TestServer::waitUntil([page] { return !page->isChecking(); }, kProfilePageWait));
    QCOMPARE(page->availability(), ProfilePage::Availability::Available);
    QCOMPARE(page->statusIcon()->shown(), UsernameStatusIcon::Shown::Available);

    // The text stays the same and the name was already found available, yet moving the cursor
    // alone starts a new delay and a second request.
    page->usernameField()->setCursorPosition(2);
    QVERIFY(page->isChecking());
    QCOMPARE(page->statusIcon()->shown(), UsernameStatusIcon::Shown::Checking);
    m_s.account->clock().advance(ProfilePage::kCheckDelay);
    QVERIFY(m_s.account->server().waitForRequests("POST", kCheckPath, 2));
}

void TestProfilePage::theStoredNameAgainShowsNothingAndAsksNothing()
{
    ProfilePage *page = openProfile(Presentation::Standalone);
    page->usernameField()->setText(u"alice_x"_s);
    QVERIFY(page->isChecking());
    // Going back to the stored name has to cancel the check that "alice_x" started. Advancing two
    // full delays shows that no timer is left to send it.
    page->usernameField()->setText(u"alice"_s);
    QVERIFY(!page->isChecking());
    QCOMPARE(page->availability(), ProfilePage::Availability::Unchecked);
    QCOMPARE(page->statusIcon()->shown(), UsernameStatusIcon::Shown::Nothing);
    m_s.account->clock().advance(2 * ProfilePage::kCheckDelay);
    QTest::qWait(50);
    QCOMPARE(count("POST", kCheckPath), 0);
}

// The ring shows during the delay as for any edit, but when the delay ends the empty name is
// dropped without a request and the icon disappears.
void TestProfilePage::anEmptiedNameIsNeverChecked()
{
    ProfilePage *page = openProfile(Presentation::Standalone);
    page->usernameField()->clear();
    QCOMPARE(page->statusIcon()->shown(), UsernameStatusIcon::Shown::Checking);
    m_s.account->clock().advance(ProfilePage::kCheckDelay);
    QTest::qWait(50);
    QVERIFY(!page->isChecking());
    QCOMPARE(page->statusIcon()->shown(), UsernameStatusIcon::Shown::Nothing);
    QCOMPARE(count("POST", kCheckPath), 0);
}

void TestProfilePage::aTextTrueIsTaken()
{
    // The reply holds the text "true", not a JSON boolean. Anything but a real true must not free
    // the name, so the page reports it as taken.
    m_s.account->server()->override("POST", kCheckPath, server::ServerReply::ok({{"available", "true"}}));
    ProfilePage *page = openProfile(Presentation::Standalone);
    typeAvailableName(page, u"alice_two"_s);
    QCOMPARE(page->availability(), ProfilePage::Availability::Taken);
    QCOMPARE(page->statusIcon()->shown(), UsernameStatusIcon::Shown::Taken);
}

void TestProfilePage::aTakenNameIsRefusedAndAFreeOneSavedAfterConfirming()
{
    // Creates Bob on the server, so that his name is really in use and no override is needed.
    m_s.account->server().signIn(u"bob"_s);
    ProfilePage *page = openProfile(Presentation::Standalone);
    typeAvailableName(page, u"bob"_s);
    QCOMPARE(page->availability(), ProfilePage::Availability::Taken);
    page->doneButton()->click();
    QVERIFY(waitForSnack(page, u"This username is already taken"_s));
    QCOMPARE(count("PUT", kProfilePageMePath), 0);

    typeAvailableName(page, u"alice_free"_s);
    QCOMPARE(page->availability(), ProfilePage::Availability::Available);
    page->doneButton()->click();
    QPushButton *accept = nullptr;
    // The condition also stores the button it finds, so accept is set once the wait succeeds.
    QVERIFY(TestServer::waitUntil(
        [&] {
            return (accept = m_s.window->findChild<QPushButton *>(u"usernameConfirmAccept"_s)) != nullptr;
        },
        kProfilePageWait));
    // With the confirmation open nothing has been sent yet; the PUT has to wait for the accept
    // click.
    QCOMPARE(count("PUT", kProfilePageMePath), 0);
    accept->click();
    QVERIFY(m_s.account->server().waitForRequests("PUT", kProfilePageMePath, 1));
    // A save sends nickname, username and bio together, even though only the username changed.
    QCOMPARE(lastBody("PUT", kProfilePageMePath),
             (Json{{"nickname", user()->nickname.toStdString()}, {"username", "alice_free"}, {"bio", ""}}));
    // The PUT reaching the server comes before the page has handled the reply, so the stored name
    // is polled before the user and the server record are compared.
    QVERIFY(TestServer::waitUntil([page] { return page->storedUsername() == u"alice_free"_s; },
                                  kProfilePageWait));
    QCOMPARE(user()->username, u"alice_free"_s);
    QCOMPARE(m_s.account->server().backend().user(m_s.account->uuid())->username, u"alice_free"_s);
}

void TestProfilePage::saveRefusesAnUnconfirmedName_data()
{
    QTest::addColumn<int>("state"); // 0 still waiting, 1 a failed check with its message
    QTest::addColumn<QString>("message");
    QTest::newRow("still checking") << 0 << nimbrel::tr(u"verify_username_first"_s);
    QTest::newRow("refused check") << 1 << u"checks are down"_s;
}

void TestProfilePage::saveRefusesAnUnconfirmedName()
{
    QFETCH(int, state);
    QFETCH(QString, message);
    // The failing reply matters only for the second row. In the first the clock never moves, so
    // the check is still waiting when Done is clicked.
    m_s.account->server()->override("POST", kCheckPath,
                                    server::ServerReply::failure(503, 503, u"checks are down"_s));
    ProfilePage *page = openProfile(Presentation::Standalone);
    if (state == 0) {
        page->usernameField()->setText(u"alice_wait"_s);
    } else {
        typeAvailableName(page, u"alice_down"_s);
        // A failed check blocks the name just like a taken one, but the message shown on saving is
        // the server's own.
        QCOMPARE(page->availability(), ProfilePage::Availability::Taken);
    }
    page->doneButton()->click();
    QVERIFY(waitForSnack(page, message));
    QCOMPARE(SnackBarHost::of(page)->currentOptions()->kind, SnackBarKind::Error);
    QCOMPARE(count("PUT", kProfilePageMePath), 0);
    // A refused save must stop before the confirmation, not merely before the request.
    QVERIFY(!m_s.window->findChild<QPushButton *>(u"usernameConfirmAccept"_s));
}

// An empty name here means that the nickname field is left as it is, since a save sends the
// nickname in any case. The last two rows touch only the username and must still count as no
// change to it.
void TestProfilePage::nameOrBioAloneSendTheStoredUsername_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("bio");
    QTest::newRow("name") << u"  Alice Liddell "_s << u"alice"_s << u""_s;
    QTest::newRow("bio") << u""_s << u"alice"_s << u"Down the rabbit hole\n"_s;
    QTest::newRow("emptied username") << u""_s << u""_s << u""_s;
    QTest::newRow("spaces around the stored username") << u""_s << u" alice "_s << u""_s;
}

// Texts are trimmed before sending: "  Alice Liddell " goes out as "Alice Liddell", and the bio
// loses its line break. An empty username or " alice " is sent as the stored "alice", so no
// availability check or confirmation is needed.
void TestProfilePage::nameOrBioAloneSendTheStoredUsername()
{
    QFETCH(QString, name);
    QFETCH(QString, username);
    QFETCH(QString, bio);
    ProfilePage *page = openProfile(Presentation::Standalone);
    const QString nickname = name.isEmpty() ? page->nameField()->text() : name;
    page->nameField()->setText(nickname);
    page->usernameField()->setText(username);
    page->bioField()->setPlainText(bio);
    // Even while the ring of an emptied name still shows.
    page->doneButton()->click();
    QVERIFY(m_s.account->server().waitForRequests("PUT", kProfilePageMePath, 1));
    QVERIFY(!m_s.window->findChild<QPushButton *>(u"usernameConfirmAccept"_s));
    QCOMPARE(lastBody("PUT", kProfilePageMePath), (Json{{"nickname", nickname.trimmed().toStdString()},
                                                        {"username", "alice"},
                                                        {"bio", bio.trimmed().toStdString()}}));
    // A successful save is followed by a reload of the user, which aPageClosedMidSaveDoesNotReload
    // expects to be absent.
    QVERIFY(m_s.account->server().waitForRequests("GET", kProfilePageMePath, 1));
    QCOMPARE(m_s.account->server().backend().user(m_s.account->uuid())->username, u"alice"_s);
}

void TestProfilePage::aPageClosedMidSaveDoesNotReload()
{
    ProfilePage *page = openProfile(Presentation::Standalone);
    m_s.account->server()->override("PUT", kProfilePageMePath, server::ServerReply::hang(), 1);
    page->nameField()->setText(u"Late Alice"_s);
    page->doneButton()->click();
    // Waits until the server holds the PUT, so that the window is destroyed while the save is
    // truly under way.
    QVERIFY(TestServer::waitUntil([this] { return m_s.account->server()->hangingCount() == 1; },
                                  kProfilePageWait));
    QVERIFY(page->isBusy());
    // Destroys the page, so page must not be used from here on. The save still finishes: the user
    // gets the new nickname, but the reload belonging to the page has to be left out.
    m_s.window.reset();
    m_s.account->server()->releaseHanging();
    QVERIFY(TestServer::waitUntil([this] { return user()->nickname == u"Late Alice"_s; }, kProfilePageWait));
    // Gives an unwanted GET time to arrive, as a count taken at once would be zero either way.
    QTest::qWait(100);
    QCOMPARE(count("GET", kProfilePageMePath), 0);
}

// Inside a panel there is no page to go back to, so the back button is missing and a save leaves
// the page open, idle and with a message.
void TestProfilePage::theEmbeddedSaveStays()
{
    ProfilePage *page = openProfile(Presentation::Embedded);
    QVERIFY(page->doneButton());
    QVERIFY(!page->findChild<QAbstractButton *>(u"profileBack"_s));
    page->bioField()->setPlainText(u"Saved in the panel"_s);
    page->doneButton()->click();
    QVERIFY(m_s.account->server().waitForRequests("GET", kProfilePageMePath, 1));
    // Waiting for the message first matters: the GET is seen while the save is still running, so
    // isBusy() would be read too early.
    QVERIFY(waitForSnack(page, nimbrel::tr(u"gc_saved"_s)));
    QVERIFY(page->isVisible());
    QVERIFY(!page->isBusy());
    QCOMPARE(user()->bio, std::optional<QString>(u"Saved in the panel"_s));
}

void TestProfilePage::theAvatarChainReplacesTheCachedPicture()
{
    m_s.account->server()->setFile(u"/files/old.png"_s, pngBytes(Qt::red), "image/png");
    const QString oldUrl = m_s.account->server().origin() + u"/files/old.png"_s;
    setUserFields({{"avatar", oldUrl.toStdString()}});
    // Puts the old picture in the cache first. Without that, finding it gone at the end would
    // prove nothing.
    QCoro::Task<> warming = AvatarCacheManager::prefetch(oldUrl);
    QCoro::waitFor(warming);
    QVERIFY(AvatarCacheManager::instance().getFileFromCache(oldUrl));

    ProfilePage *page = openProfile(Presentation::Standalone);
    const QString picked = m_s.dirs->filePath(u"cropped.png"_s);
    QFile file(picked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(Qt::blue));
    // Closing writes the buffered bytes to disk before the upload reads the file by its path.
    file.close();
    // The spy has to be connected before the upload starts, or the signal could be missed.
    QSignalSpy finished(page, &ProfilePage::avatarFinished);
    QCoro::Task<> uploading = page->uploadAvatar(picked);
    // wait() takes milliseconds, and count() gives 5 for 5s, so this waits up to 5000. The factor
    // of 1000 is right only while the constant is in whole seconds.
    QVERIFY(finished.wait(int(kProfilePageWait.count() * 1000)));
    QCOMPARE(count("POST", u"/upload/avatar"_s), 1);
    const Json put = lastBody("PUT", kProfilePageMePath);
    QVERIFY(put.contains("avatar"));
    // An avatar change sends just that one member, so unsaved edits in the other fields are not
    // sent along with it.
    QCOMPARE(put.size(), 1u);
    const QString newUrl = user()->avatar.value_or(QString());
    QVERIFY(!newUrl.isEmpty() && newUrl != oldUrl);
    QVERIFY(!AvatarCacheManager::instance().getFileFromCache(oldUrl));
    // The old entry is already gone when the signal comes, but the new picture may still be
    // loading into the cache, so it is polled.
    QVERIFY(TestServer::waitUntil(
        [&] { return AvatarCacheManager::instance().getFileFromCache(newUrl).has_value(); },
        kProfilePageWait));
}

void TestProfilePage::theCameraShotGoesToTheCropAndACancelSendsNothing()
{
    // The fake has to be registered with the platform before the page asks for a camera.
    auto &camera = m_s.platform->add<FakeStillCamera>();
    const QString shot = m_s.dirs->filePath(u"shot.png"_s);
    QFile file(shot);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(Qt::green));
    file.close();
    // Answers are used in order: the first capture gives nothing, the second gives the file.
    camera.captureAnswers = {std::nullopt, shot};
    ProfilePage *page = openProfile(Presentation::Standalone);

    // A capture that gives nothing (cancelled, no camera) shows nothing.
    QCoro::Task<> cancelled = page->pickAvatarFromCamera();
    QCoro::waitFor(cancelled);
    QCOMPARE(camera.captures, 1);
    // The size limit and quality are part of the request to the camera.
    QCOMPARE(camera.lastOptions.maxWidth, 1200);
    QCOMPARE(camera.lastOptions.maxHeight, 1200);
    QCOMPARE(camera.lastOptions.quality, 85);
    QVERIFY(!m_s.window->findChild<QWidget *>(u"avatarCropDialog"_s));

    // This task cannot be waited for yet, since it stays suspended until the crop dialog is
    // answered. The test finds the cancel button first and waits for the task after the click, so
    // the counts below are taken when everything is over.
    QCoro::Task<> taking = page->pickAvatarFromCamera();
    QAbstractButton *cancel = nullptr;
    QVERIFY(TestServer::waitUntil(
        [&] { return (cancel = m_s.window->findChild<QAbstractButton *>(u"cropCancelButton"_s)) != nullptr; },
        kProfilePageWait));
    cancel->click();
    QCoro::waitFor(taking);
    QCOMPARE(count("POST", u"/upload/avatar"_s), 0);
    QCOMPARE(count("PUT", kProfilePageMePath), 0);
}

// The form depends on the length. Ten characters are shown as they are; eleven get +86, the first
// three and the last four digits. The longest row already starts with +86, so its own first three
// characters are kept: "+8613812345678" becomes "+86****5678". An empty phone counts as none and
// changes the link to bind.
void TestProfilePage::profileShowsThePhoneAndItsLink_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("link");
    QTest::newRow("none") << u""_s << nimbrel::tr(u"no_phone_bound"_s) << nimbrel::tr(u"bind"_s);
    QTest::newRow("10") << u"1381234567"_s << u"1381234567"_s << nimbrel::tr(u"change"_s);
    QTest::newRow("11") << u"13812345678"_s << u"+86 138****5678"_s << nimbrel::tr(u"change"_s);
    QTest::newRow("14 with +86") << u"+8613812345678"_s << u"+86****5678"_s << nimbrel::tr(u"change"_s);
}

void TestProfilePage::profileShowsThePhoneAndItsLink()
{
    QFETCH(QString, phone);
    QFETCH(QString, shown);
    QFETCH(QString, link);
    setUserFields({{"phone", phone.toStdString()}});
    ProfilePage *page = openProfile(Presentation::Standalone);
    QCOMPARE(page->phoneLabel()->text(), shown);
    QCOMPARE(page->phoneLink()->text(), link);
}

// Sending needs only a valid number: eleven digits whose second is neither 0 nor 2 in these rows.
// Confirming needs that and a six-digit code, so a full code does not help a bad number. Signs and
// extra digits are removed before judging: "138-1234 5678" and "138123456789" both end as
// 13812345678.
void TestProfilePage::phoneNumberTable_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("send");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("valid, no code") << u"13812345678"_s << u"13812345678"_s << u""_s << true << false;
    QTest::newRow("valid, 6 digits") << u"13812345678"_s << u"13812345678"_s << u"123456"_s << true << true;
    QTest::newRow("valid, 5 digits") << u"13812345678"_s << u"13812345678"_s << u"12345"_s << true << false;
    QTest::newRow("second digit 0") << u"10812345678"_s << u"10812345678"_s << u"123456"_s << false << false;
    QTest::newRow("second digit 2") << u"12812345678"_s << u"12812345678"_s << u"123456"_s << false << false;
    QTest::newRow("10 digits") << u"1381234567"_s << u"1381234567"_s << u"123456"_s << false << false;
    QTest::newRow("12 typed, 11 kept")
        << u"138123456789"_s << u"13812345678"_s << u"123456"_s << true << true;
    QTest::newRow("pasted with signs")
        << u"138-1234 5678"_s << u"13812345678"_s << u"12a34-56"_s << true << true;
}

void TestProfilePage::phoneNumberTable()
{
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, code);
    QFETCH(bool, send);
    QFETCH(bool, confirm);
    BindPhonePage *page = openPhonePage();
    page->numberField()->setFocus();
    // Empties the field so that only the text of the row is judged.
    page->numberField()->clear();
    // insert() adds at the cursor and checks the result, as a paste does, which the rows with
    // signs and with too many digits rely on.
    page->numberField()->insert(typed);
    page->codeField()->insert(code);
    QCOMPARE(page->numberField()->text(), field);
    QCOMPARE(page->sendButton()->isEnabled(), send);
    QCOMPARE(page->confirmButton()->isEnabled(), confirm);
}

// A missing or fractional cooldown falls back to 60 seconds. Zero is a valid answer and must not
// be taken for a missing one: it leaves the button usable at once.
void TestProfilePage::cooldownOfTheReply_data()
{
    QTest::addColumn<Json>("data");
    QTest::addColumn<int>("countdown");
    QTest::newRow("absent") << Json() << 60;
    QTest::newRow("not an integer") << Json{{"cooldown", 12.5}} << 60;
    QTest::newRow("30") << Json{{"cooldown", 30}} << 30;
    QTest::newRow("0") << Json{{"cooldown", 0}} << 0;
}

void TestProfilePage::cooldownOfTheReply()
{
    QFETCH(Json, data);
    QFETCH(int, countdown);
    m_s.account->server()->override("POST", u"/user/phone/code"_s, server::ServerReply::ok(data));
    BindPhonePage *page = openPhonePage();
    page->numberField()->setText(u"13812345678"_s);
    QSignalSpy done(page, &BindPhonePage::requestFinished);
    page->sendButton()->click();
    QVERIFY(done.wait(int(kProfilePageWait.count() * 1000)));
    QCOMPARE(page->countdown(), countdown);
    QCOMPARE(page->sendButton()->isEnabled(), countdown == 0);
    QCOMPARE(page->sendButton()->text(), countdown == 0
                                             ? nimbrel::tr(u"st_get_code"_s)
                                             : nimbrel::tr(u"st_resend_in"_s, {{u"n"_s, countdown}}));
    QVERIFY(waitForSnack(page, nimbrel::tr(u"st_code_sent"_s)));
    m_s.account->clock().advance(1s);
    // One second later 60 becomes 59 and 30 becomes 29, while 0 stays 0 and never turns negative.
    // The button keeps its state in every row.
    QCOMPARE(page->countdown(), std::max(0, countdown - 1));
    QCOMPARE(page->sendButton()->isEnabled(), countdown == 0);
}

void TestProfilePage::theCountdownGoesBackToGetCode()
{
    m_s.account->server()->override("POST", u"/user/phone/code"_s,
                                    server::ServerReply::ok({{"cooldown", 3}}));
    BindPhonePage *page = openPhonePage();
    page->numberField()->setText(u"13812345678"_s);
    QSignalSpy done(page, &BindPhonePage::requestFinished);
    page->sendButton()->click();
    QVERIFY(done.wait(int(kProfilePageWait.count() * 1000)));
    // Each text is checked before the clock moves, so the button reads 3, 2 and 1, and the third
    // tick brings back the first label and enables it.
    for (int left = 3; left >= 1; --left) {
        QCOMPARE(page->sendButton()->text(), nimbrel::tr(u"st_resend_in"_s, {{u"n"_s, left}}));
        QVERIFY(!page->sendButton()->isEnabled());
        m_s.account->clock().advance(1s);
    }
    QCOMPARE(page->sendButton()->text(), nimbrel::tr(u"st_get_code"_s));
    QVERIFY(page->sendButton()->isEnabled());
    // Going well past the end shows that the countdown stops at zero.
    m_s.account->clock().advance(5s);
    QCOMPARE(page->countdown(), 0);

    // A page closed during a countdown leaves no timer behind.
    page->sendButton()->click();
    QVERIFY(done.wait(int(kProfilePageWait.count() * 1000)));
    m_s.window.reset();
    // A timer that outlived the page would fire here, on a destroyed object.
    m_s.account->clock().advance(5s);
}

void TestProfilePage::aBindingPopsWithTrueAndTheProfileShowsTheNumber()
{
    ProfilePage *profile = openProfile(Presentation::Standalone);
    QCOMPARE(profile->phoneLink()->text(), nimbrel::tr(u"bind"_s));
    // Built directly on the window, and not through openPhonePage(), so that the profile stays
    // alive behind it and can be checked after the binding.
    auto *page = new BindPhonePage(m_s.window.get());
    page->show();
    QSignalSpy finished(page, &BindPhonePage::finished);
    // Reports the end of both kinds of request, so the same spy is waited on for sending and for
    // confirming.
    QSignalSpy done(page, &BindPhonePage::requestFinished);
    page->numberField()->setText(u"13912345678"_s);
    page->sendButton()->click();
    QVERIFY(done.wait(int(kProfilePageWait.count() * 1000)));
    // The code is read from the server's backend, as no message reaches a real phone.
    const QString code =
        server::PhoneCodes::of(m_s.account->server().backend()).lastCode(m_s.account->uuid());
    QCOMPARE(code.size(), 6);
    // Picks a code that is certain to be wrong: 000000, unless that is the real one, and then
    // 000001.
    page->codeField()->setText(code == u"000000"_s ? u"000001"_s : u"000000"_s);
    page->confirmButton()->click();
    QVERIFY(done.wait(int(kProfilePageWait.count() * 1000)));
    QVERIFY(waitForSnack(page, u"The code is not correct"_s));
    // A wrong code keeps the page open with the typed digits still there, so that they can be
    // corrected.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(page->codeField()->text().size(), 6);

    page->codeField()->setText(code);
    page->confirmButton()->click();
    QVERIFY(finished.wait(int(kProfilePageWait.count() * 1000)));
    // The first argument of finished tells the opener that a number was bound.
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(user()->phone, std::optional<QString>(u"13912345678"_s));
    // The profile was opened before the binding, so it has to follow the change of the user
    // without being opened again.
    QCOMPARE(profile->phoneLabel()->text(), u"+86 139****5678"_s);
    QCOMPARE(profile->phoneLink()->text(), nimbrel::tr(u"change"_s));
}

// Saves the standalone profile, the embedded one and the phone page once in light and once in
// dark, with names that end in the theme. The user fields are set first, so that bio and masked
// phone are filled in.
void TestProfilePage::screenshots()
{
    setUserFields({{"bio", "Painter of small things"}, {"phone", "13812345678"}});
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        // The theme service is a single shared instance, so dark is still set when the loop ends;
        // a test added after this one should not count on light.
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
        ProfilePage *page = openProfile(Presentation::Standalone);
        page->usernameField()->setText(u"alice_new"_s);
        m_s.account->clock().advance(ProfilePage::kCheckDelay);
        // The picture is taken only once the check is answered, so it shows the verdict and not
        // the ring.
        QVERIFY(TestServer::waitUntil([page] { return !page->isChecking(); }, kProfilePageWait));
        m_s.account->clock().advance(1s);
        QVERIFY(saveScreenshot(*m_s.window, u"settings_profile_routed"_s + suffix));
        openProfile(Presentation::Embedded);
        m_s.window->resize(440, 900);
        QVERIFY(saveScreenshot(*m_s.window, u"settings_profile_embedded"_s + suffix));
        // A full valid number makes the picture show the page with its send button enabled.
        openPhonePage()->numberField()->setText(u"13812345678"_s);
        QVERIFY(saveScreenshot(*m_s.window, u"settings_bind_phone"_s + suffix));
    }
}

NIMBREL_TEST_MAIN(TestProfilePage)
#include "tst_profile_page.moc"
