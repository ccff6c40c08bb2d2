/*
 * Checks how a chosen picture becomes a JPEG of limited size, first by calling prepareNow() on
 * files, then through a real dialog. The table test writes a PNG, converts it and reads format,
 * size and, for transparent sources, one pixel back from the output. The dialog test starts the
 * pick, accepts the dialog by code and waits until the path of the prepared picture arrives.
 */
#include "support/test_main.h"

#include <linux_image_picker.h>

#include <QCoroTask>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::host;

// How a picture chosen in the open panel is prepared for the application.
class TestLinuxImagePicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void preparesAJpegAtMostTheMaximumWidth_data();
    void preparesAJpegAtMostTheMaximumWidth();
    void anUnreadableFileGivesNothing();
    void theChosenPictureReachesTheCaller();
};

void TestLinuxImagePicker::preparesAJpegAtMostTheMaximumWidth_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QSize>("written");
    QTest::addColumn<int>("box"); // above 0: at most box × box

    // With default options the width may be at most 2000: 3000 × 1500 shrinks by 2000 / 3000,
    // which makes the height 1000.
    QTest::newRow("wider than the maximum") << QSize(3000, 1500) << false << QSize(2000, 1000) << 0;
    QTest::newRow("exactly the maximum") << QSize(2000, 300) << false << QSize(2000, 300) << 0;
    QTest::newRow("narrower: never scaled up") << QSize(640, 480) << false << QSize(640, 480) << 0;
    // By default only the width counts. 1000 is below the limit, so a height of 4000 stays.
    QTest::newRow("tall and narrow") << QSize(1000, 4000) << false << QSize(1000, 4000) << 0;
    QTest::newRow("transparent PNG on white") << QSize(2400, 1200) << true << QSize(2000, 1000) << 0;
    // The longer side decides in a box: 800 / 3000 turns 1500 into 400.
    QTest::newRow("box: wide") << QSize(3000, 1500) << false << QSize(800, 400) << 800;
    // Here the height decides: 800 / 1200 turns 600 into 400.
    QTest::newRow("box: tall") << QSize(600, 1200) << false << QSize(400, 800) << 800;
    QTest::newRow("box: inside") << QSize(500, 300) << false << QSize(500, 300) << 800;
}

void TestLinuxImagePicker::preparesAJpegAtMostTheMaximumWidth()
{
    QFETCH(QSize, source);
    QFETCH(bool, transparent);
    QFETCH(QSize, written);
    QFETCH(int, box);

    QTemporaryDir dir;
    QImage image(source, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::darkCyan));
    const QString input = dir.filePath(u"in.png"_s);
    QVERIFY(image.save(input));
    const QString output = dir.filePath(u"out.jpg"_s);

    // A box of 0 stands for the default options, which the first five rows rely on.
    const ImagePickOptions options =
        box > 0 ? ImagePickOptions{.quality = 85, .maxWidth = box, .maxHeight = box} : ImagePickOptions{};
    QVERIFY(LinuxImagePicker::prepareNow(input, output, options));
    QImageReader reader(output);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage result = reader.read();
    QCOMPARE(result.size(), written);
    if (transparent) {
        // JPEG has no transparency, and Qt::transparent is black with alpha 0, so merely dropping
        // the alpha would give a grey value near 0. White gives 255, and the limit of 240 leaves
        // room for compression loss.
        QVERIFY(qGray(result.pixel(10, 10)) > 240);
    }
}

void TestLinuxImagePicker::anUnreadableFileGivesNothing()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(u"not_a_picture.png"_s);
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing writes out the buffered text before prepareNow() opens the file.
    file.close();
    QVERIFY(!LinuxImagePicker::prepareNow(input, dir.filePath(u"out.jpg"_s), ImagePickOptions{}));
    // A failed preparation must not leave an output file behind that could be taken for a picture.
    QVERIFY(!QFile::exists(dir.filePath(u"out.jpg"_s)));
}

// Waited for as the application's own event loop runs, handling deferred deletions as they come:
// the answer must not depend on the dialog outliving its close.
void TestLinuxImagePicker::theChosenPictureReachesTheCaller()
{
    QTemporaryDir dir;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString input = dir.filePath(u"in.png"_s);
    QVERIFY(image.save(input));
    QWidget window;
    window.show();
    LinuxImagePicker picker(dir.path());
    auto picking = picker.pickImage(&window, ImagePickOptions{});
    QFileDialog *dialog = nullptr;
    // The dialog is a child of the window passed to pickImage(), and it may appear only after the
    // event loop has run, hence the repeated search.
    QTRY_VERIFY((dialog = window.findChild<QFileDialog *>()) && dialog->isVisible());
    dialog->setDirectory(dir.path());
    dialog->selectFile(input);
    QMetaObject::invokeMethod(dialog, "accept");

    // The outer optional tells whether the task has answered, the inner one whether it answered
    // with a path.
    std::optional<std::optional<QString>> answer;
    auto noted = picking.then([&](std::optional<QString> path) { answer = std::move(path); });
    QTRY_VERIFY(answer.has_value());
    QVERIFY(answer->has_value());
    // 64 × 48 is within the default limit, so the size must come through unchanged.
    QCOMPARE(QImageReader(**answer).size(), QSize(64, 48));
}

NIMBREL_TEST_MAIN(TestLinuxImagePicker)
#include "tst_linux_image_picker.moc"
