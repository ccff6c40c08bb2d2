/*
 * Checks the QR card and the nickname colour page by their results: the drawn code is read back
 * with ZXing, and the saved picture is measured as it reaches a recording gallery. init() starts
 * the shared ProfileScreens and adds that gallery before a page opens; a test then sets the user
 * or the server's answer, opens a page through open() and clicks. A save can run on past the
 * click, so the tests watch the saveFinished signal and then compare gallery, messages, requests
 * and files on disk.
 */
#include "settings/profile_screens.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/avatar/avatar_palette.h>
#include <core/i18n/app_localizations.h>
#include <core/platform/gallery_saver.h>
#include <core/services/api/auth_service.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/settings/pages/my_qr_code_body.h>
#include <features/settings/pages/personalization_page.h>
#include <features/settings/utils/profile_rules.h>
#include <shared/widgets/app_toast.h>

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// The decoded text as UTF-8, the reader's coming default.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

namespace {

// In seconds; QSignalSpy::wait() takes milliseconds as an int, so callers pass 5 * 1000 = 5000.
constexpr auto kMyQrCodeWait = 5s;
const QString kMyQrCodeMePath = u"/user/me"_s;

// Reads a picture back the way a scanner would and returns the text of its QR code, or an empty
// string when no valid code is found. A comparison with a non-empty text therefore fails on an
// unreadable picture.
QString decodeQr(const QImage &picture)
{
    // ImageView does not copy the pixels, so this image has to live until the read is done.
    // Grayscale8 has one byte for a pixel, which is what Lum expects. The stride is passed as well
    // because QImage pads its rows to four bytes: a row of 401 pixels takes 404.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// The gallery as the QR card needs it: access that may be refused, and the size of each PNG handed
// over (the file goes right after).
class RecordingGallery final : public GallerySaverService {
public:
    RecordingGallery()
        : GallerySaverService(Component::GallerySaver)
    {
    }
    bool hasAccess() const override { return access; }
    // Turns the answer into the new state, so hasAccess() agrees with it afterwards: true after a
    // grant, false after a refusal. The counter shows how often the page asked.
    QCoro::Task<bool> requestAccess() override
    {
        ++requests;
        access = grant;
        co_return grant;
    }
    QCoro::Task<bool> saveImage(QString path) override
    {
        // Name and size are taken here while the file still exists. QImageReader::size() can read
        // the size from the PNG header without decoding the picture.
        names << QFileInfo(path).fileName();
        sizes << QImageReader(path).size();
        co_return true;
    }
    QCoro::Task<bool> saveVideo(QString) override { co_return false; }

    // With these values access is already there. A test that wants a refusal has to clear both
    // flags, since grant matters just when access is asked for.
    bool access = true;
    bool grant = true;
    int requests = 0;
    QStringList names;
    QList<QSize> sizes;
};

} // namespace

// The user's QR card and the profile colours offscreen against the local server.
class TestMyQrCode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void theDrawnCodeReadsAsItsText_data();
    void theDrawnCodeReadsAsItsText();
    void theCardFollowsTheUser();
    void theSavedPictureIsThreeTimesTheRegion();
    void aDoubleTapSavesOnce();
    void refusedAccessSavesNothing();
    void theEmbeddedBodyHasNoSaveButton();

    void personalizationReadsTheStoredChoiceOnce();
    void personalizationSendsTheChoiceAndReloads();
    void aRefusedSaveKeepsThePage();
    void screenshots();

private:
    // Shows the page through m_s and runs the pending events once, so that posted layout and paint
    // work is done before a test reads or clicks. Returns the page with its own type for the
    // accessors.
    template <typename Page> Page *open(Page *page)
    {
        m_s.open(page);
        QCoreApplication::processEvents();
        return page;
    }
    const std::optional<User> &user() const { return m_s.user(); }
    void setUserFields(const Json &changes) { QVERIFY(m_s.setUserFields(changes)); }
    int count(QByteArrayView method, const QString &path) const { return m_s.count(method, path); }

    ProfileScreens m_s;
    // Points at the gallery added to the running test's platform. init() sets it anew, and the
    // tests change its flags and read its records through it.
    RecordingGallery *m_gallery = nullptr;
};

void TestMyQrCode::init()
{
    QVERIFY(m_s.start());
    // Has to be in place before a page is opened and asks for a gallery.
    m_gallery = &m_s.platform->add<RecordingGallery>();
}

void TestMyQrCode::cleanup()
{
    m_s.stop();
}

// Data functions run before init(), so the users are built here by hand and m_s is not used.
void TestMyQrCode::theDrawnCodeReadsAsItsText_data()
{
    QTest::addColumn<QString>("text");
    User alice;
    alice.id = u"7"_s;
    alice.uuid = u"3f2b9c1e-5d4a-4e6b-9a7c-1b2c3d4e5f60"_s;
    alice.username = u"alice"_s;
    User nameless = alice;
    nameless.username.clear();
    QTest::newRow("user") << ProfileRules::qrText(alice);
    QTest::newRow("no username") << ProfileRules::qrText(nameless);
    // Signed out means no user at all, unlike the row before, which has a user with an empty
    // username.
    QTest::newRow("signed out") << ProfileRules::qrText(std::nullopt);
}

void TestMyQrCode::theDrawnCodeReadsAsItsText()
{
    QFETCH(QString, text);
    QrCodeView view;
    view.setText(text);
    // The round trip is the test: text to picture to text, so the look of the code may change as
    // long as it can be read.
    QCOMPARE(decodeQr(view.image(400)), text);
}

void TestMyQrCode::theCardFollowsTheUser()
{
    auto *body = open(new MyQrCodeBody(Presentation::Standalone));
    const QString expected = u"nimbrel://user/"_s + m_s.account->uuid() + u"?u=alice"_s;
    QCOMPARE(body->qrText(), expected);
    // Reads the code from a grab of the widget, so what is painted on the card is checked and not
    // just the text behind it.
    QCOMPARE(decodeQr(body->codeView()->grab().toImage()), expected);
    QCOMPARE(body->handleLabel()->text(), u"@alice"_s);
    // The page stays open: code, name and handle have to follow the changed user by themselves.
    // The username goes into the code's u parameter, the nickname does not.
    setUserFields({{"nickname", "Alice L."}, {"username", "alice_l"}});
    QCOMPARE(body->qrText(), u"nimbrel://user/"_s + m_s.account->uuid() + u"?u=alice_l"_s);
    QCOMPARE(body->nameLabel()->toolTip(), u"Alice L."_s);
    QCOMPARE(body->handleLabel()->text(), u"@alice_l"_s);
}

void TestMyQrCode::theSavedPictureIsThreeTimesTheRegion()
{
    auto *body = open(new MyQrCodeBody(Presentation::Standalone));
    QVERIFY(body->savedRegion());
    QSignalSpy finished(body, &MyQrCodeBody::saveFinished);
    body->saveButton()->click();
    // The save goes on in the event loop after click() has returned, so the signal arrives during
    // this wait.
    QVERIFY(finished.wait(int(kMyQrCodeWait.count() * 1000)));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(m_gallery->sizes.size(), 1);
    // Width and height both grow by 3: a region of 300 by 400 has to arrive as a picture of 900 by
    // 1200.
    QCOMPARE(m_gallery->sizes.first(), body->savedRegion()->size() * 3);
    QVERIFY(m_gallery->names.first().startsWith(u"Nimbrel_QR_"_s));
    QVERIFY(m_gallery->names.first().endsWith(u".png"_s));
    // The working copy goes once the gallery has its own.
    QVERIFY(QDir(m_s.dirs->path()).entryList({u"Nimbrel_QR_*"_s}, QDir::Files).isEmpty());
    // Searches the subfolders too, as the check before it covers the top folder alone.
    QDirIterator it(m_s.dirs->path(), {u"Nimbrel_QR_*"_s}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!it.hasNext());
    QCOMPARE(AppToast::current()->accessibleName(), nimbrel::tr(u"cd_saved_to_gallery"_s));
}

void TestMyQrCode::aDoubleTapSavesOnce()
{
    auto *body = open(new MyQrCodeBody(Presentation::Standalone));
    QSignalSpy finished(body, &MyQrCodeBody::saveFinished);
    // No events run between the two clicks, so the second one meets the first save still under
    // way.
    body->saveButton()->click();
    body->saveButton()->click();
    QVERIFY(finished.wait(int(kMyQrCodeWait.count() * 1000)));
    // The wait above ends with the first signal; these 100 ms let a second save come in and be
    // counted.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(m_gallery->sizes.size(), 1);
}

void TestMyQrCode::refusedAccessSavesNothing()
{
    // Without access the page has to ask, and grant makes that request fail as well.
    m_gallery->access = false;
    m_gallery->grant = false;
    auto *body = open(new MyQrCodeBody(Presentation::Standalone));
    QSignalSpy finished(body, &MyQrCodeBody::saveFinished);
    body->saveButton()->click();
    // A refusal can end the save inside click(). QSignalSpy::wait() looks for signals emitted from
    // then on, so one that is already recorded has to be checked first or the wait would run out.
    QVERIFY(finished.count() == 1 || finished.wait(int(kMyQrCodeWait.count() * 1000)));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(m_gallery->requests, 1);
    QVERIFY(m_gallery->sizes.isEmpty());
    QCOMPARE(AppToast::current()->accessibleName(), nimbrel::tr(u"cd_save_failed_retry"_s));
    QDirIterator it(m_s.dirs->path(), {u"Nimbrel_QR_*"_s}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!it.hasNext());
}

void TestMyQrCode::theEmbeddedBodyHasNoSaveButton()
{
    auto *body = open(new MyQrCodeBody(Presentation::Embedded));
    // Embedded, there is neither a button nor a region to save, yet the code has to be drawn and
    // readable.
    QVERIFY(!body->saveButton());
    QVERIFY(!body->savedRegion());
    QVERIFY(!body->findChild<QPushButton *>(u"myQrCodeSave"_s));
    QCOMPARE(decodeQr(body->codeView()->grab().toImage()), body->qrText());
}

void TestMyQrCode::personalizationReadsTheStoredChoiceOnce()
{
    // The stored text holds two indexes counted from 0: bg:2,name:5 has to check background swatch
    // 2 and name swatch 5.
    setUserFields({{"nickname_color", "bg:2,name:5"}});
    auto *page = open(new PersonalizationPage);
    QCOMPARE(page->selectedBackground(), 2);
    QCOMPARE(page->selectedName(), 5);
    QVERIFY(page->backgroundSwatches().at(2)->isChecked());
    QVERIFY(page->nameSwatches().at(5)->isChecked());
    // A later change of the user moves the name, not the choice.
    setUserFields({{"nickname_color", "bg:6,name:1"}, {"nickname", "Alice Again"}});
    QCOMPARE(page->selectedBackground(), 2);
    QCOMPARE(page->preview()->name(), u"Alice Again"_s);
}

void TestMyQrCode::personalizationSendsTheChoiceAndReloads()
{
    auto *page = open(new PersonalizationPage);
    QCOMPARE(page->selectedBackground(), 0);
    page->backgroundSwatches().at(3)->click();
    page->nameSwatches().at(10)->click();
    // A choice changes the preview at once but sends nothing; the PUT waits for the save button.
    QCOMPARE(page->preview()->nameColor(), AvatarPalette::nameColorAt(10));
    QCOMPARE(count("PUT", kMyQrCodeMePath), 0);
    QSignalSpy finished(page, &PersonalizationPage::saveFinished);
    page->saveButton()->click();
    // Checked before any event runs: the click itself has to set the saving state and disable the
    // button. A click on a disabled button does nothing, so the second one below must not add a
    // PUT.
    QVERIFY(page->isSaving());
    QVERIFY(!page->saveButton()->isEnabled());
    page->saveButton()->click();
    QVERIFY(finished.wait(int(kMyQrCodeWait.count() * 1000)));
    QCOMPARE(count("PUT", kMyQrCodeMePath), 1);
    const auto puts = m_s.account->server()->requestsTo("PUT", kMyQrCodeMePath);
    // Both indexes, 3 and 10, travel in one member in the stored form. The single GET checked next
    // is the reload after the save, and the user then holds the new colours.
    QCOMPARE(*puts.last().json, (Json{{"nickname_color", "bg:3,name:10"}}));
    QCOMPARE(count("GET", kMyQrCodeMePath), 1);
    QCOMPARE(user()->nicknameColor, std::optional<QString>(u"bg:3,name:10"_s));
}

void TestMyQrCode::aRefusedSaveKeepsThePage()
{
    m_s.account->server()->override("PUT", kMyQrCodeMePath, server::ServerReply::failure(400, 400, u"nope"_s),
                                    1);
    auto *page = open(new PersonalizationPage);
    QSignalSpy finished(page, &PersonalizationPage::saveFinished);
    page->saveButton()->click();
    QVERIFY(finished.wait(int(kMyQrCodeWait.count() * 1000)));
    QCOMPARE(finished.first().first().toBool(), false);
    SnackBarHost *bars = SnackBarHost::of(page);
    QVERIFY(bars && bars->currentOptions());
    // The server's text nope reaches the user as Exception: nope, put into the translated
    // sentence.
    QCOMPARE(bars->currentOptions()->message,
             nimbrel::tr(u"st_save_failed_detail"_s, {{u"error"_s, u"Exception: nope"_s}}));
    // The button has to work again for another try, and a refused save is not followed by a
    // reload.
    QVERIFY(page->saveButton()->isEnabled());
    QCOMPARE(count("GET", kMyQrCodeMePath), 0);
}

void TestMyQrCode::screenshots()
{
    setUserFields({{"nickname", "Alice Liddell"}, {"nickname_color", "bg:4,name:9"}});
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
        // showMyQrCode() opens over a given window, so this picture gets a fresh one with its own
        // overlay host instead of going through open(). The assignment destroys the window held
        // before, along with its children.
        m_s.window = std::make_unique<QWidget>();
        m_s.window->resize(QSize(720, 900));
        OverlayHost::install(m_s.window.get());
        m_s.window->show();
        QVERIFY(showMyQrCode(m_s.window.get()));
        // The account's clock is moved by hand, so these 400 ms pass at once; the events they make
        // due run before the picture is taken.
        m_s.account->clock().advance(400ms);
        QCoreApplication::processEvents();
        QVERIFY(saveScreenshot(*m_s.window, u"settings_qr_page"_s + suffix));
        m_s.window.reset();
        open(new MyQrCodeBody(Presentation::Embedded));
        m_s.window->resize(440, 760);
        QVERIFY(saveScreenshot(*m_s.window, u"settings_qr_embedded"_s + suffix));
        open(new PersonalizationPage);
        QVERIFY(saveScreenshot(*m_s.window, u"settings_personalization"_s + suffix));
    }
}

NIMBREL_TEST_MAIN(TestMyQrCode)
#include "tst_my_qr_code.moc"
