/*
 * Feeds generated QR pictures to the scanner's static decoder and compares the texts it returns,
 * which needs no camera and so runs on any machine. A separate test starts a real scanner where no
 * camera is present and checks the error it signals. It is skipped where a camera exists.
 */
#include "support/test_main.h"

#include <core/utils/qr_code.h>
#include <linux_barcode_scanner.h>

#include <QCameraDevice>
#include <QImage>
#include <QMediaDevices>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::host;

// The signal spy keeps arguments as QVariant, so the error needs a meta type to be read back with
// value().
Q_DECLARE_METATYPE(nimbrel::BarcodeScannerError)

namespace {

// A camera-like picture: the code small, off centre, on a grey scene.
QImage scene(const QString &text)
{
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(90, 96, 104));
    QPainter p(&picture);
    p.drawImage(QPoint(300, 120), QrCode::encode(text).render(220, Qt::black, 16));
    // Painting has to end before the picture is returned, so that no painter is still active on
    // it.
    p.end();
    return picture;
}

} // namespace

// The desktop camera scanner: reading codes from a picture, and a machine without a camera.
class TestLinuxBarcodeScanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheCodesOfAPicture_data();
    void readsTheCodesOfAPicture();
    void withoutACameraItSaysUnsupported();
};

void TestLinuxBarcodeScanner::readsTheCodesOfAPicture_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("sign-in code") << scene(u"nimbrel://login?sid=7c1e-42"_s)
                                  << QStringList{u"nimbrel://login?sid=7c1e-42"_s};
    // The two Chinese characters take three bytes each in UTF-8, so the text comes back equal only
    // if encoding and decoding agree on the character set.
    QTest::newRow("user code, not Latin")
        << scene(u"nimbrel://user/42?u=李雷"_s) << QStringList{u"nimbrel://user/42?u=李雷"_s};
    QTest::newRow("nothing to read") << scene(QString()) << QStringList{};
    // A null image has no size and no pixels; the decoder must answer with an empty list.
    QTest::newRow("no picture") << QImage() << QStringList{};
}

void TestLinuxBarcodeScanner::readsTheCodesOfAPicture()
{
    QFETCH(QImage, picture);
    QFETCH(QStringList, codes);
    QCOMPARE(LinuxBarcodeScanner::decodeNow(picture), codes);
}

void TestLinuxBarcodeScanner::withoutACameraItSaysUnsupported()
{
    if (!QMediaDevices::videoInputs().isEmpty()) {
        QSKIP("this machine has a camera");
    }
    LinuxBarcodeScanner scanner;
    // Connected before start(), since the error may be signalled while starting.
    QSignalSpy failed(&scanner, &BarcodeScanner::failed);
    QCoro::waitFor(scanner.start());
    // Also guards the next line: a failed comparison leaves the test, so first() is not called on
    // an empty list.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().value<BarcodeScannerError>(), BarcodeScannerError::Unsupported);
    QVERIFY(!scanner.isRunning());
    QVERIFY(!scanner.hasTorch());
}

NIMBREL_TEST_MAIN(TestLinuxBarcodeScanner)
#include "tst_linux_barcode_scanner.moc"
