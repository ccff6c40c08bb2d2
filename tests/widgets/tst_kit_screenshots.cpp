// Draws the kit's overlays over a window, in the light and the dark theme, and saves them as PNG
// files in $NIMBREL_SCREENSHOT_DIR (or a temporary folder) for people to look at. The checks here
// only make sure that something was drawn where it belongs.

#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <linux_web_view.h>

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/theme/theme_service.h>
#include <core/widgets/bottom_sheet.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <shared/widgets/app_toast.h>
#include <shared/widgets/avatar_crop_dialog.h>
#include <shared/widgets/browser_options_sheet.h>
#include <shared/widgets/in_app_browser.h>

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::test::ScopedManualClock;

namespace {

// browserAndOptions() serves this page and compares the browser's title with the title element
// here, so the two texts have to change together.
const QByteArray kPage = R"(<html><head><title>Release notes</title></head><body>
<h1>Release notes</h1><p>This version brings <b>faster start-up</b>, a new sticker panel and many fixes.</p>
<h2>Highlights</h2><ul><li>Conversations open at once</li><li>Pictures load in the background</li>
<li>Links open in the built-in browser</li></ul><p><a href="/more">Read more</a></p></body></html>)";

// A window with some content under the overlay, like a conversation screen.
struct Screen {
    // Adding the labels to the layout makes them children of the window, which then owns them. The
    // window is shown and its events are run before the constructor returns, so an overlay opened
    // next meets a window that is already laid out.
    Screen()
    {
        window.resize(960, 640);
        auto *layout = new QVBoxLayout(&window);
        for (int i = 0; i < 8; ++i) {
            auto *row = new QLabel(
                QStringLiteral("Conversation %1 — the last message of this conversation").arg(i + 1));
            row->setMinimumHeight(60);
            layout->addWidget(row);
        }
        OverlayHost::install(&window);
        window.show();
        QCoreApplication::processEvents();
    }
    QWidget window;
};

// QVERIFY returns only from this helper. A failed save marks the test as failed, but the calling
// test carries on with its next picture.
void save(QWidget &window, const QString &name)
{
    QVERIFY(nimbrel::test::saveScreenshot(window, name));
}

// Keeps the pictures of the two data rows apart: "toast" becomes "toast_dark" or "toast_light".
QString themed(const QString &name, ThemeMode mode)
{
    return name + (mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s);
}

QImage sample()
{
    QImage image(900, 700, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 700);
    sky.setColorAt(0, QColor(0xFF87CEEB));
    sky.setColorAt(1, QColor(0xFFFFE4B5));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(0xFFFFC857));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(450, 330), 160, 160);
    p.setBrush(QColor(0xFF3A3A3A));
    p.drawEllipse(QPointF(395, 300), 18, 24);
    p.drawEllipse(QPointF(505, 300), 18, 24);
    p.setPen(QPen(QColor(0xFF3A3A3A), 10, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // starts at 200 degrees and spans 140, so it passes through 270, the lowest point, and curves
    // like a smile.
    p.drawArc(QRectF(370, 310, 160, 110), 200 * 16, 140 * 16);
    return image;
}

} // namespace

class TestKitScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void toastAndSnackBars_data();
    void toastAndSnackBars();
    void browserAndOptions_data();
    void browserAndOptions();
    void cropDialog_data();
    void cropDialog();

private:
    // Lives as long as the test object, so all data rows share it; the second cropDialog() row
    // writes over the first one's face.png.
    QTemporaryDir m_dir;
    PluginRegistry m_registry;
};

// Runs before each data row. The language is fixed to English, so the texts in the pictures do not
// depend on the machine's settings.
void TestKitScreenshots::init()
{
    m_registry.setDirectories(AppDirectories::under(m_dir.path()));
    m_registry.replaceService(std::make_unique<host::LinuxWebViewService>());
    setPlatform(&m_registry);
    AppLocalizations::setCurrent(AppLanguage::en);
    ThemeService::instance().attachToApplication();
}

// Runs after a failed row too, so the global platform pointer is cleared while m_registry still
// exists.
void TestKitScreenshots::cleanup()
{
    setPlatform(nullptr);
}

// The browser and crop dialog tests reuse these rows, so a theme added here is drawn for all three
// tests.
void TestKitScreenshots::toastAndSnackBars_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

void TestKitScreenshots::toastAndSnackBars()
{
    QFETCH(ThemeMode, mode);
    ThemeService::instance().setThemeMode(mode);
    // Declared before the screen and therefore destroyed after it: the window goes while the
    // manual clock is still in place.
    ScopedManualClock clock;
    Screen screen;

    AppToast::show(&screen.window, u"Sticker pack added"_s);
    clock.advance(300ms);
    save(screen.window, themed(u"toast"_s, mode));
    clock.advance(3s);

    SnackBarHost::show(&screen.window, SnackBarOptions(u"Link copied"_s).withDuration(1s).withRadius(10));
    clock.advance(300ms);
    save(screen.window, themed(u"snack_bar"_s, mode));
    // The bar needs 250 ms to come in, 1 s on show and 250 ms to leave, 1500 ms in all. With the
    // 300 ms above, 2300 ms have passed, so the error bar does not have to queue.
    clock.advance(2s);

    SnackBarHost::show(&screen.window, SnackBarOptions(u"Upload failed, please try again"_s)
                                           .withKind(SnackBarKind::Error)
                                           .withAction(u"Retry"_s, [] {}));
    clock.advance(300ms);
    save(screen.window, themed(u"snack_bar_error"_s, mode));
    clock.advance(6s);
}

void TestKitScreenshots::browserAndOptions_data()
{
    toastAndSnackBars_data();
}

void TestKitScreenshots::browserAndOptions()
{
    QFETCH(ThemeMode, mode);
    ThemeService::instance().setThemeMode(mode);
    QHttpServer server;
    server.route(u"/notes"_s, [] { return QHttpServerResponse("text/html", kPage); });
    // Port 0 lets the system pick a free port, which keeps parallel runs from colliding. A result
    // of 0 means that listening failed.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port);

    Screen screen;
    ModalRoute *route =
        InAppBrowser::push(&screen.window, QStringLiteral("http://127.0.0.1:%1/notes").arg(port));
    auto *browser = qobject_cast<InAppBrowser *>(route->content());
    // This test runs in real time, without the manual clock. The server answers from this same
    // thread, so the wait has to keep the event loop running; a blocking wait would stall the
    // request.
    QTRY_VERIFY(!browser->isLoading());
    QTest::qWait(350);
    QCOMPARE(browser->pageTitle(), u"Release notes"_s);
    save(screen.window, themed(u"browser"_s, mode));

    browser->dragStart();
    browser->dragUpdate(120);
    // Taken between dragUpdate() and dragEnd(), so the picture shows a drag still in progress.
    save(screen.window, themed(u"browser_dragged"_s, mode));
    browser->dragEnd(0);
    QTest::qWait(300);

    auto task = browser->showMoreOptions();
    QTest::qWait(350);
    QVERIFY(screen.window.findChild<BrowserOptionsSheet *>());
    save(screen.window, themed(u"browser_options"_s, mode));
}

void TestKitScreenshots::cropDialog_data()
{
    toastAndSnackBars_data();
}

void TestKitScreenshots::cropDialog()
{
    QFETCH(ThemeMode, mode);
    ThemeService::instance().setThemeMode(mode);
    const QString picture = m_dir.filePath(u"face.png"_s);
    QVERIFY(sample().save(picture));

    Screen screen;
    // The dialog takes a file path, which is why the sample is first written to disk. Loading may
    // not be finished when push() returns, hence the polling of isLoaded() before the picture is
    // taken.
    ModalRoute *route = AvatarCropDialog::push(&screen.window, picture, nimbrel::tr(u"crop_avatar"_s));
    auto *dialog = qobject_cast<AvatarCropDialog *>(route->content());
    QTRY_VERIFY(dialog->isLoaded());
    QTest::qWait(350);
    save(screen.window, themed(u"crop_dialog"_s, mode));
}

NIMBREL_TEST_MAIN(TestKitScreenshots)
#include "tst_kit_screenshots.moc"
