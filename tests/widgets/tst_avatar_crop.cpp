/*
 * Tests cutting a square out of a picture: what the dialog answers, the PNG it writes and how
 * zooming and panning change the crop. The dialog tests run in a fixture with a throwaway folder,
 * a platform and a window, and either await the answer in a coroutine or open the route directly.
 * Two kinds of time are involved: transitions need the manual clock to be advanced by hand, while
 * loading and cropping finish in real time and are polled with QTRY_VERIFY.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <shared/widgets/avatar_crop_dialog.h>
#include <shared/widgets/avatar_cropper.h>

#include <QAbstractButton>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::test::ScopedManualClock;

namespace {

// A 400 x 300 picture in four colours: red top-left, green top-right, blue bottom-left, yellow
// bottom-right.
QImage quadrants()
{
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 200, 150, Qt::red);
    p.fillRect(200, 0, 200, 150, Qt::green);
    p.fillRect(0, 150, 200, 150, Qt::blue);
    p.fillRect(200, 150, 200, 150, Qt::yellow);
    return image;
}

// Members are destroyed in reverse order, so the window and whatever it still holds go before the
// registry, the folder and the clock.
struct AvatarCropFixture {
    AvatarCropFixture()
    {
        registry.setDirectories(AppDirectories::under(dir.filePath(u"app"_s)));
        setPlatform(&registry);
        source = dir.filePath(u"picked.png"_s);
        quadrants().save(source);
        window.resize(800, 700);
        OverlayHost::install(&window);
        window.show();
        QCoreApplication::processEvents();
    }
    // Runs before the members are destroyed, so the global platform pointer does not outlive the
    // registry.
    ~AvatarCropFixture() { setPlatform(nullptr); }

    // Pushes the dialog and steps the clock past its opening. The picture may still be loading, so
    // callers wait for isLoaded() before they save. Yields null if the route's content is not an
    // AvatarCropDialog.
    AvatarCropDialog *open(const QString &path)
    {
        route = AvatarCropDialog::push(&window, path, u"Crop Avatar"_s);
        clock.advance(300ms);
        return qobject_cast<AvatarCropDialog *>(route->content());
    }

    QAbstractButton *button(const QString &name) const { return window.findChild<QAbstractButton *>(name); }

    ScopedManualClock clock;
    QTemporaryDir dir;
    PluginRegistry registry;
    QString source;
    QWidget window;
    QPointer<ModalRoute> route;
};

} // namespace

class TestAvatarCrop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cancelAnswersNothing_data();
    void cancelAnswersNothing();
    void saveWritesTheSquareAsPng();
    void secondSaveWhileCroppingDoesNothing();
    void unwritableFolderKeepsTheDialogOpen();
    void zoomAndPanMoveTheSquare();
};

void TestAvatarCrop::cancelAnswersNothing_data()
{
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("before the picture is read") << false << false;
    QTest::newRow("after it is read") << true << false;
    QTest::newRow("escape") << true << true;
}

void TestAvatarCrop::cancelAnswersNothing()
{
    QFETCH(bool, readable);
    QFETCH(bool, byEscape);
    AvatarCropFixture f;
    // The outer optional says whether the dialog has answered, the inner one whether it gave a
    // path. Cancelling must leave the outer one set and the inner one empty.
    std::optional<std::optional<QString>> answer;
    // The captures live in the lambda object, not in the coroutine frame, so run has to stay in
    // scope until the coroutine ends. path and title are locals of the coroutine and survive its
    // suspension.
    auto run = [&]() -> QCoro::Task<> {
        const QString path = readable ? f.source : f.dir.filePath(u"missing.png"_s);
        const QString title = u"Crop Avatar"_s;
        auto showAvatarCropDialogTask = showAvatarCropDialog(&f.window, path, title);
        answer = co_await showAvatarCropDialogTask;
    };
    auto task = run();
    f.clock.advance(300ms);
    auto *dialog = f.window.findChild<AvatarCropDialog *>();
    QVERIFY(dialog);
    if (readable) {
        QTRY_VERIFY(dialog->isLoaded());
    } else {
        // That something does not happen cannot be polled for, so the loader gets 50 ms of real
        // time to fail on the missing file.
        QTest::qWait(50);
        QVERIFY(!dialog->isLoaded()); // the spinner stays
    }
    if (byEscape) {
        QTest::keyClick(dialog->cropper(), Qt::Key_Escape);
    } else {
        f.button(u"cropCancelButton"_s)->click();
    }
    f.clock.advance(300ms);
    QVERIFY(answer.has_value());
    QVERIFY(!answer->has_value());
}

void TestAvatarCrop::saveWritesTheSquareAsPng()
{
    AvatarCropFixture f;
    std::optional<std::optional<QString>> answer;
    auto run = [&]() -> QCoro::Task<> {
        const QString title = u"Crop"_s;
        auto showAvatarCropDialogTask = showAvatarCropDialog(&f.window, f.source, title);
        answer = co_await showAvatarCropDialogTask;
    };
    auto task = run();
    f.clock.advance(300ms);
    auto *dialog = f.window.findChild<AvatarCropDialog *>();
    QTRY_VERIFY(dialog->isLoaded());
    const QPointer<ModalRoute> route = ModalRoute::of(dialog);
    QVERIFY(route);

    f.button(u"cropSaveButton"_s)->click();
    // Cropping goes on after click() returns, so the test sees the busy state first and then polls
    // for the route to close.
    QVERIFY(dialog->isCropping());
    QTRY_VERIFY(route && route->isClosing());
    f.clock.advance(300ms);

    QVERIFY(answer && answer->has_value());
    const QFileInfo file(**answer);
    // In the application's private temporary folder, named for what it is.
    QCOMPARE(file.absolutePath(), QFileInfo(f.registry.directories().temporary).absoluteFilePath());
    QVERIFY(file.fileName().startsWith(u"cropped_avatar_"_s));
    QCOMPARE(file.suffix(), u"png"_s);
    QCOMPARE(QImageReader(file.filePath()).format(), QByteArray("png"));
    QVERIFY(!QFileInfo(u"/tmp/"_s + file.fileName()).exists());

    // The square around the circle: 0.8 of the shorter side, centred; its corners show the four colours.
    const QImage cropped(file.filePath());
    // The shorter side is 300, so the square measures 0.8 * 300 = 240 and starts at ((400 - 240) /
    // 2, (300 - 240) / 2) = (80, 30). Pixel (2, 2) of the result is then (82, 32) of the picture,
    // in the red quarter, and (237, 237) is (317, 267), in the yellow one.
    QCOMPARE(cropped.size(), QSize(240, 240));
    QCOMPARE(QColor(cropped.pixel(2, 2)), QColor(Qt::red));
    QCOMPARE(QColor(cropped.pixel(237, 2)), QColor(Qt::green));
    QCOMPARE(QColor(cropped.pixel(2, 237)), QColor(Qt::blue));
    QCOMPARE(QColor(cropped.pixel(237, 237)), QColor(Qt::yellow));
}

void TestAvatarCrop::secondSaveWhileCroppingDoesNothing()
{
    AvatarCropFixture f;
    AvatarCropDialog *dialog = f.open(f.source);
    QTRY_VERIFY(dialog->isLoaded());
    dialog->save();
    dialog->save();
    QVERIFY(!f.button(u"cropSaveButton"_s)->isVisible());
    QTRY_VERIFY(f.route->isClosing());
    const QStringList written = QDir(f.registry.directories().temporary).entryList(QDir::Files);
    QCOMPARE(written.size(), 1);
    f.clock.advance(300ms);
}

void TestAvatarCrop::unwritableFolderKeepsTheDialogOpen()
{
    AvatarCropFixture f;
    // The temporary folder's place is taken by a file: nothing can be written there.
    const QString blocked = f.dir.filePath(u"blocked"_s);
    QFile(blocked).open(QIODevice::WriteOnly);
    AppDirectories dirs = f.registry.directories();
    // A folder below a regular file cannot be created whatever the user's rights, so the save
    // fails even for root, which a read-only folder would not ensure.
    dirs.temporary = blocked + u"/tmp"_s;
    f.registry.setDirectories(dirs);

    AvatarCropDialog *dialog = f.open(f.source);
    QTRY_VERIFY(dialog->isLoaded());
    dialog->save();
    QTRY_VERIFY(!dialog->isCropping());
    QVERIFY(!f.route->isClosing());
    QVERIFY(f.button(u"cropSaveButton"_s)->isEnabled());
    const std::optional<SnackBarOptions> bar = SnackBarHost::of(&f.window)->currentOptions();
    QVERIFY(bar);
    QVERIFY(bar->message.startsWith(nimbrel::tr(u"ui_crop_failed"_s, {{u"error", QString()}})));
    f.clock.advance(10s);
}

void TestAvatarCrop::zoomAndPanMoveTheSquare()
{
    AvatarCropper cropper;
    cropper.resize(400, 300);
    cropper.setImage(quadrants());
    QCOMPARE(cropper.cropRect(), QRectF(80, 30, 240, 240));

    const QPointF centre = cropper.cropWindow().center();
    cropper.zoomBy(2.0, centre);
    // Zooming by 2 halves the side to 120 about the same centre (200, 150), so the corner moves to
    // 200 - 60 = 140 and 150 - 60 = 90.
    QCOMPARE(cropper.cropRect(), QRectF(140, 90, 120, 120));

    // Dragging the picture right shows more of its left side.
    cropper.panBy(QPointF(40, 0));
    // At this zoom two view pixels cover one picture pixel, so a drag of 40 moves the square by
    // 20, from 140 to 120.
    QCOMPARE(cropper.cropRect(), QRectF(120, 90, 120, 120));
    // The square never leaves the picture.
    cropper.panBy(QPointF(5000, 5000));
    QCOMPARE(cropper.cropRect().topLeft(), QPointF(0, 0));
    // Nor gets larger than its shorter side.
    cropper.zoomBy(0.01, centre);
    // A factor of 0.01 would ask for a side of 120 / 0.01 = 12000; the zoom stops at 300, the
    // picture's full height.
    QCOMPARE(cropper.cropRect().size(), QSizeF(300, 300));

    const AvatarCropper::Result cut = AvatarCropper::cropNow(cropper.image(), QRectF(0, 0, 100, 100));
    QVERIFY(cut.error.isEmpty());
    QCOMPARE(QImage::fromData(cut.png, "PNG").size(), QSize(100, 100));
    QVERIFY(!AvatarCropper::cropNow(QImage(), QRectF(0, 0, 10, 10)).error.isEmpty());
}

NIMBREL_TEST_MAIN(TestAvatarCrop)
#include "tst_avatar_crop.moc"
