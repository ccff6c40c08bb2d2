/*
 * These tests check that adding the colour emoji family to a font gives coloured emoji and leaves
 * other text alone. One draws each emoji and counts saturated pixels; the other compares text
 * widths with and without the addition. All rows are skipped where no such font is installed.
 */
#include "support/test_main.h"

#include <core/theme/emoji_font.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;
using namespace nimbrel;

namespace {

// How many drawn pixels have a clear colour rather than a shade of grey.
int colouredPixels(const QString &text, const QFont &font)
{
    QImage image(96, 96, QImage::Format_ARGB32);
    // With a white ground and a black pen, strong colour can come just from the glyph itself.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    p.end();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Saturation runs from 0 to 255 and is 0 for any grey; the margin ignores faint
            // fringes from text smoothing.
            if (QColor(image.pixel(x, y)).hsvSaturation() > 80) {
                ++coloured;
            }
        }
    }
    return coloured;
}

QFont sized(QFont f)
{
    // Both fonts get the same pixel size, so widths can be compared, and one glyph fits the 96
    // pixel image.
    f.setPixelSize(40);
    return f;
}

} // namespace

class TestEmojiFont : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (colourEmojiFamily().isEmpty()) {
            QSKIP("no colour emoji font installed");
        }
    }
    void emojiAreDrawnInColour_data();
    void emojiAreDrawnInColour();
    void otherTextKeepsItsGlyphs_data();
    void otherTextKeepsItsGlyphs();
};

void TestEmojiFont::emojiAreDrawnInColour_data()
{
    QTest::addColumn<QString>("emoji");
    // Those a monochrome symbol font also has, which the system's fallback took first.
    for (const char *e : {"👍", "❤", "😂", "😮", "😢", "📷", "🎉"}) {
        QTest::newRow(e) << QString::fromUtf8(e);
    }
}

void TestEmojiFont::emojiAreDrawnInColour()
{
    QFETCH(QString, emoji);
    const QFont font = sized(withColourEmoji(QFont(u"Sans Serif"_s)));
    QVERIFY2(colouredPixels(emoji, font) > 50, qPrintable(emoji + u" is drawn in grey"_s));
}

void TestEmojiFont::otherTextKeepsItsGlyphs_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("spaces") << u"a b c d e f"_s;
    QTest::newRow("latin") << u"Hello, world"_s;
    QTest::newRow("digits") << u"0123456789"_s;
    QTest::newRow("chinese") << u"你好，世界"_s;
    QTest::newRow("thai") << u"สวัสดีครับ"_s;
}

void TestEmojiFont::otherTextKeepsItsGlyphs()
{
    QFETCH(QString, text);
    const QFont plain = sized(QFont(u"Sans Serif"_s));
    const QFont withEmoji = sized(withColourEmoji(plain));
    // Equal widths indicate that the text still uses its former glyphs. Emoji fonts can also hold
    // digits and spaces, whose different widths would show up here.
    QCOMPARE(QFontMetricsF(withEmoji).horizontalAdvance(text), QFontMetricsF(plain).horizontalAdvance(text));
}

NIMBREL_TEST_MAIN(TestEmojiFont)
#include "tst_emoji_font.moc"
