/*
 * Renders the chat background widget into an off-screen image and compares single pixels, and the
 * parameters of its pattern overlay, with expected values. A data table pairs backgrounds and the
 * dark flag with the pixels at the top and bottom and with the overlay; the test function behind
 * it handles one row per run. Two further tests compare an image background that has no picture
 * with a default gradient, and measure how opaquely a picture is drawn. The overlay is hidden
 * before each rendering, so pixels and overlay are checked apart from each other.
 */
#include "support/test_main.h"

#include <features/conversation/widgets/chat_background_widget.h>
#include <shared/widgets/pattern_overlay.h>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;

namespace {

// The sampled positions follow from this size: the top centre is (60, 0) and the bottom centre
// (60, 199).
constexpr QSize kSize(120, 200);

// The widget's own painting, without the pattern (its pixels depend on the pattern picture).
QImage baseOf(const ChatBackground &background, bool dark)
{
    ChatBackgroundWidget widget;
    widget.resize(kSize);
    widget.setBackground(background, dark);
    // Hidden as the last step before rendering, so that no earlier call on the widget can bring
    // the pattern back into the image.
    widget.patternOverlay()->hide();
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without the fill, a pixel the widget leaves
    // unpainted would have a random value.
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// Compares red, green and blue each on its own and ignores alpha. With the default tolerance a
// channel of 0xE8 matches 0xE5 to 0xEB.
bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

class TestChatBackground : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pixelsPerKind_data();
    void pixelsPerKind();
    void anImageWithoutAPictureIsTheDefaultGradient();
    void anAssetPictureCoversAtItsOpacity();
};

void TestChatBackground::pixelsPerKind_data()
{
    QTest::addColumn<ChatBackground>("background");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QRgb>("top");    // the pixel at the top centre
    QTest::addColumn<QRgb>("bottom"); // the pixel at the bottom centre
    QTest::addColumn<bool>("pattern");
    QTest::addColumn<QColor>("patternColor");
    QTest::addColumn<double>("patternOpacity");

    const ChatBackground navy = ChatBackground::solid(QColor(0x1a, 0x23, 0x7e));
    const ChatBackground gradient = ChatBackground::fromGradient(ChatGradient{{Qt::red, Qt::blue}});
    ChatBackground pattern;
    pattern.type = ChatBackgroundType::Pattern;
    // Has a type but no colour, which leads to the widget's fallback colour, 0xDFE7EB in the
    // table.
    ChatBackground plainSolid;
    plainSolid.type = ChatBackgroundType::Solid;

    QTest::newRow("solid white") << ChatBackground::solid(Qt::white) << false << QRgb(0xFFFFFFFF)
                                 << QRgb(0xFFFFFFFF) << true << QColor(Qt::black) << 0.12;
    QTest::newRow("solid navy") << navy << false << QRgb(0xFF1A237E) << QRgb(0xFF1A237E) << true
                                << QColor(Qt::white) << 0.06;
    QTest::newRow("solid without colour")
        << plainSolid << false << QRgb(0xFFDFE7EB) << QRgb(0xFFDFE7EB) << true << QColor(Qt::black) << 0.12;
    QTest::newRow("gradient") << gradient << false << QRgb(0) << QRgb(0) << true << QColor(Qt::white) << 0.15;
    QTest::newRow("pattern") << pattern << false << QRgb(0xFFE8D5E0) << QRgb(0xFFC5D0E8) << true
                             << QColor(Qt::white) << 0.15;
    // Dark rows expect the same 0x111111 whatever the background is, and no overlay, so their last
    // two columns are never compared.
    QTest::newRow("dark solid") << ChatBackground::solid(Qt::white) << true << QRgb(0xFF111111)
                                << QRgb(0xFF111111) << false << QColor() << 0.0;
    QTest::newRow("dark gradient") << gradient << true << QRgb(0xFF111111) << QRgb(0xFF111111) << false
                                   << QColor() << 0.0;
    QTest::newRow("dark pattern") << pattern << true << QRgb(0xFF111111) << QRgb(0xFF111111) << false
                                  << QColor() << 0.0;
}

void TestChatBackground::pixelsPerKind()
{
    QFETCH(ChatBackground, background);
    QFETCH(bool, dark);
    QFETCH(QRgb, top);
    QFETCH(QRgb, bottom);
    QFETCH(bool, pattern);
    QFETCH(QColor, patternColor);
    QFETCH(double, patternOpacity);
    const QImage image = baseOf(background, dark);
    // Zero marks a row without fixed pixel values. It cannot be mistaken for a colour, because the
    // colours in the table have an alpha of FF.
    if (top != 0) {
        QVERIFY2(near(image.pixel(kSize.width() / 2, 0), top),
                 qPrintable(QString::number(image.pixel(kSize.width() / 2, 0), 16)));
        QVERIFY2(near(image.pixel(kSize.width() / 2, kSize.height() - 1), bottom),
                 qPrintable(QString::number(image.pixel(kSize.width() / 2, kSize.height() - 1), 16)));
    } else {
        // The chosen gradient runs from its first colour (top left) to its last (bottom right).
        QVERIFY(qRed(image.pixel(0, 0)) > 200 && qBlue(image.pixel(0, 0)) < 60);
        QVERIFY(qBlue(image.pixel(kSize.width() - 1, kSize.height() - 1)) > 200);
    }
    const std::optional<ChatBackgroundWidget::Overlay> overlay =
        ChatBackgroundWidget::overlayFor(background, dark);
    // Must come before the overlay is read: a mismatch ends the test here, so the optional is
    // dereferenced only when it holds a value.
    QCOMPARE(overlay.has_value(), pattern);
    if (pattern) {
        QCOMPARE(overlay->color, patternColor);
        QCOMPARE(overlay->opacity, patternOpacity);
        // The static function only calculates the overlay; this checks that a widget passes the
        // same colour and opacity on to its real overlay.
        ChatBackgroundWidget widget;
        widget.setBackground(background, dark);
        QCOMPARE(widget.patternOverlay()->color(), patternColor);
        QCOMPARE(widget.patternOverlay()->opacity(), patternOpacity);
    }
}

void TestChatBackground::anImageWithoutAPictureIsTheDefaultGradient()
{
    ChatBackground image;
    image.type = ChatBackgroundType::Image;
    ChatBackground gradient;
    gradient.type = ChatBackgroundType::Gradient;
    for (bool dark : {false, true}) {
        QCOMPARE(baseOf(image, dark), baseOf(gradient, dark));
        QCOMPARE(ChatBackgroundWidget::overlayFor(image, dark),
                 ChatBackgroundWidget::overlayFor(gradient, dark));
    }
    // Pins the light gradient to a known colour, since two images that are equally blank would
    // also pass the comparison above.
    QVERIFY(near(baseOf(image, false).pixel(kSize.width() / 2, 0), 0xFFE8D5E0));
}

void TestChatBackground::anAssetPictureCoversAtItsOpacity()
{
    // A white picture over a transparent surface: its alpha is the opacity.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"white.png"_s);
    QImage white(10, 10, QImage::Format_ARGB32);
    white.fill(Qt::white);
    QVERIFY(white.save(path));
    // The expected alpha is 204 in light mode (0.8 * 255) and 76 in dark mode (76.5 cut off); the
    // check below allows 2 either way.
    for (const auto &[dark, opacity] : {std::pair{false, 0.8}, std::pair{true, 0.3}}) {
        ChatBackgroundWidget widget;
        widget.resize(kSize);
        widget.setBackground(ChatBackground::image(path), dark);
        QVERIFY(widget.hasPicture());
        widget.patternOverlay()->hide();
        QImage out(kSize, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        // Leaving out DrawWindowBackground keeps the palette's opaque background from being
        // painted, which would hide the alpha of the picture.
        widget.render(&out, {}, {}, QWidget::DrawChildren);
        QVERIFY2(std::abs(qAlpha(out.pixel(60, 100)) - int(opacity * 255)) <= 2,
                 qPrintable(QString::number(qAlpha(out.pixel(60, 100)))));
        const std::optional<ChatBackgroundWidget::Overlay> overlay =
            ChatBackgroundWidget::overlayFor(ChatBackground::image(path), dark);
        QVERIFY(overlay);
        QCOMPARE(overlay->color, dark ? QColor(Qt::white) : QColor(Qt::black));
        QCOMPARE(overlay->opacity, 0.1);
    }
}

NIMBREL_TEST_MAIN(TestChatBackground)
#include "tst_chat_background.moc"
