/*
 * Tests the shrinking of images to a given width by what comes out: size, pixel format and
 * colours. Flat colours, one-pixel stripes and a sharp edge at a known column together show that
 * an output pixel is the average of the source area it covers, with partly covered columns counted
 * by their share. Images already narrow enough keep their size.
 */
#include "support/test_main.h"

#include <core/utils/image_downscale.h>

#include <QPainter>

using namespace Qt::StringLiterals;

using nimbrel::downscaledToWidth;

class TestImageDownscale : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sizes_data();
    void sizes();
    void evenColoursStayTheSame_data();
    void evenColoursStayTheSame();
    void finePatternsAverage();
    void edgesKeepTheirShare();
    void nullStaysNull();
};

void TestImageDownscale::sizes_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<int>("width");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("half") << QSize(800, 600) << 400 << QSize(400, 300);
    // The height follows the width and is rounded to the nearest row: 1201 * 280 / 1603 is 209.8,
    // so 210. In the strip below, 1 * 280 / 3000 would round to 0, and the height is held at 1.
    QTest::newRow("uneven ratio") << QSize(1603, 1201) << 280 << QSize(280, 210);
    QTest::newRow("tall") << QSize(300, 4000) << 200 << QSize(200, 2667);
    QTest::newRow("thin strip keeps a row") << QSize(3000, 1) << 280 << QSize(280, 1);
    QTest::newRow("narrower stays") << QSize(200, 100) << 280 << QSize(200, 100);
    QTest::newRow("as wide stays") << QSize(280, 90) << 280 << QSize(280, 90);
    QTest::newRow("zero width asks for one pixel") << QSize(50, 50) << 0 << QSize(1, 1);
}

void TestImageDownscale::sizes()
{
    QFETCH(QSize, from);
    QFETCH(int, width);
    QFETCH(QSize, expected);
    QImage image(from, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QImage shrunk = downscaledToWidth(image, width);
    QCOMPARE(shrunk.size(), expected);
    // This holds for the rows that keep their size too, so callers can count on one format whether
    // or not anything was shrunk.
    QCOMPARE(shrunk.format(), QImage::Format_ARGB32_Premultiplied);
}

void TestImageDownscale::evenColoursStayTheSame_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("opaque") << QImage::Format_RGB32 << QColor(0x20, 0x90, 0xd0);
    // Colours are compared in premultiplied form: with alpha 0x80 the red of 0xff becomes 0x80 and
    // the green of 0x40 becomes 0x20. The fully clear white further down becomes zero in all four
    // channels.
    QTest::newRow("straight alpha") << QImage::Format_ARGB32 << QColor(0xff, 0x40, 0x00, 0x80);
    QTest::newRow("premultiplied") << QImage::Format_ARGB32_Premultiplied << QColor(0x10, 0xa0, 0x30, 0x40);
    QTest::newRow("eight-bit grey") << QImage::Format_Grayscale8 << QColor(0x77, 0x77, 0x77);
    QTest::newRow("fully clear") << QImage::Format_ARGB32 << QColor(0xff, 0xff, 0xff, 0);
}

void TestImageDownscale::evenColoursStayTheSame()
{
    QFETCH(QImage::Format, format);
    QFETCH(QColor, colour);
    QImage image(777, 333, format);
    image.fill(colour);
    const QImage shrunk = downscaledToWidth(image, 100);
    const QRgb expected = image.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(0, 0);
    // The result is 100 by 43 pixels (333 * 100 / 777 is 42.9), so these are the first corner, the
    // middle and the last corner. An output pixel spans 7.77 source columns, so partial shares are
    // involved; alpha must still match exactly, while colours may be off by one.
    for (const QPoint p : {QPoint(0, 0), QPoint(50, 21), QPoint(99, 42)}) {
        const QRgb got = reinterpret_cast<const QRgb *>(shrunk.constScanLine(p.y()))[p.x()];
        QCOMPARE(qAlpha(got), qAlpha(expected));
        QVERIFY2(std::abs(qRed(got) - qRed(expected)) <= 1 && std::abs(qGreen(got) - qGreen(expected)) <= 1 &&
                     std::abs(qBlue(got) - qBlue(expected)) <= 1,
                 qPrintable(u"%1 against %2"_s.arg(got, 8, 16).arg(expected, 8, 16)));
    }
}

// Black and white columns one pixel wide, halved: every pixel is the grey between them, not a stripe.
void TestImageDownscale::finePatternsAverage()
{
    QImage image(400, 10, QImage::Format_RGB32);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            image.setPixel(x, y, x % 2 ? 0xffffffff : 0xff000000);
        }
    }
    const QImage shrunk = downscaledToWidth(image, 200);
    for (int x = 0; x < shrunk.width(); ++x) {
        // One black and one white column average to 127.5, which may round either way. Picking
        // single source pixels instead would give pure black or pure white.
        QVERIFY(std::abs(qGray(shrunk.pixel(x, 2)) - 128) <= 1);
    }
}

// A shape's edge stays where it was: the left 252 of 1000 columns red, the rest blue, shrunk to 280
// (3.57 columns a pixel): pixel 70 covers columns 250 to 253.6, two of them red.
void TestImageDownscale::edgesKeepTheirShare()
{
    QImage image(1000, 40, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The temporary painter is destroyed at the end of this statement, so the drawing is finished
    // before the image is read.
    QPainter(&image).fillRect(0, 0, 252, 40, Qt::red);
    const QImage shrunk = downscaledToWidth(image, 280);
    QCOMPARE(shrunk.pixel(0, 10), qRgb(255, 0, 0));
    // Pixel 69 ends exactly at column 250 and pixel 71 starts at about 253.6, so both lie wholly
    // on one side of the edge and must show no trace of the other colour.
    QCOMPARE(shrunk.pixel(69, 10), qRgb(255, 0, 0));
    QCOMPARE(shrunk.pixel(71, 10), qRgb(0, 0, 255));
    QCOMPARE(shrunk.pixel(279, 10), qRgb(0, 0, 255));
    const QRgb mixed = shrunk.pixel(70, 10);
    // Two of 3.57 columns are red, a share of 0.56: 255 * 0.56 is about 143 for red, which leaves
    // 112 for blue.
    QVERIFY2(std::abs(qRed(mixed) - 143) <= 1 && std::abs(qBlue(mixed) - 112) <= 1,
             qPrintable(QString::number(mixed, 16)));
}

void TestImageDownscale::nullStaysNull()
{
    // The minimum of one pixel doesn't apply here: an image without any pixels comes back null,
    // not as a 1 by 1 image.
    QVERIFY(downscaledToWidth(QImage(), 100).isNull());
}

NIMBREL_TEST_MAIN(TestImageDownscale)
#include "tst_image_downscale.moc"
