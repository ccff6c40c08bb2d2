/*
 * Checks how an id and an optional colour string such as "bg:3,name:7" become avatar colours. The
 * string is parsed into a background index and a name index. The background index picks a colour
 * pair, and without one the placeholder and chat header fall back to a colour derived from the
 * id's hash. The name index picks a text colour and has no fallback. Expected colours are written
 * out as literals, so a changed table entry or rounding shows up as a failure.
 */
#include "support/test_main.h"

#include <core/avatar/avatar_palette.h>

using namespace Qt::StringLiterals;

using nimbrel::AvatarPalette;
using nimbrel::ColorPair;
using OptText = std::optional<QString>;
using OptIndex = std::optional<qint64>;

// Makes the type known to Qt's meta-type system for use as a data column. The macro specialises a
// template, so it has to stay at global scope and ahead of the first use.
Q_DECLARE_METATYPE(std::optional<QColor>)

namespace {

QColor argb(QRgb value)
{
    // fromRgba takes the top byte as alpha, which is why the literals start with 0xFF. The QColor
    // constructor for a QRgb would ignore that byte.
    return QColor::fromRgba(value);
}

} // namespace

class TestAvatarPalette : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void idColourFollowsTheHash_data();
    void idColourFollowsTheHash();
    void hashStaysWithin30BitsAndNeverZero();
    void parsesOnlyTheFirstEntryOfAPrefix_data();
    void parsesOnlyTheFirstEntryOfAPrefix();
    void placeholderGradientMixesTowardsWhite_data();
    void placeholderGradientMixesTowardsWhite();
    void headerAndProfileBackgrounds();
    void nameColourNeedsANameEntryAndIsClamped_data();
    void nameColourNeedsANameEntryAndIsClamped();
};

void TestAvatarPalette::idColourFollowsTheHash_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("1 -> index 1") << u"1"_s << argb(0xFFFF8D28);
    QTest::newRow("2 -> index 6") << u"2"_s << argb(0xFF00C0E8);
    QTest::newRow("10 -> index 5") << u"10"_s << argb(0xFFFF2D55);
    QTest::newRow("abc -> index 3") << u"abc"_s << argb(0xFF0088FF);
    // The empty id expects the colour "abc" gets at index 3, although textHash gives 1 for empty
    // text.
    QTest::newRow("empty id") << QString() << argb(0xFF0088FF);
}

void TestAvatarPalette::idColourFollowsTheHash()
{
    QFETCH(QString, id);
    QFETCH(QColor, colour);
    QCOMPARE(AvatarPalette::colorForId(id), colour);
}

void TestAvatarPalette::hashStaysWithin30BitsAndNeverZero()
{
    // Empty text gives 1, which keeps the result above zero even when there is nothing to hash.
    QCOMPARE(AvatarPalette::textHash(u""), 1u);
    // Exact values pin the algorithm: id colours follow the hash, so another result could give
    // existing ids a different colour.
    QCOMPARE(AvatarPalette::textHash(u"1"), 7045321u);
    QCOMPARE(AvatarPalette::textHash(u"abc"), 756227931u);
    // Code units, not code points: a character outside the BMP hashes as its two surrogates.
    const QString emoji = QString::fromUtf8("😀");
    QCOMPARE(emoji.size(), 2);
    for (const QString &text : {u"a very long identifier that overflows 32 bits many times"_s, emoji}) {
        const quint32 h = AvatarPalette::textHash(text);
        QVERIFY(h > 0);
        QVERIFY(h < (1u << 30));
    }
}

void TestAvatarPalette::parsesOnlyTheFirstEntryOfAPrefix_data()
{
    QTest::addColumn<OptText>("text");
    QTest::addColumn<OptIndex>("bg");
    QTest::addColumn<OptIndex>("name");

    QTest::newRow("absent") << OptText() << OptIndex() << OptIndex();
    QTest::newRow("empty") << OptText(u""_s) << OptIndex() << OptIndex();
    QTest::newRow("settings form") << OptText(u"bg:3,name:7"_s) << OptIndex(3) << OptIndex(7);
    QTest::newRow("order is free") << OptText(u"name:3,bg:9"_s) << OptIndex(9) << OptIndex(3);
    // Parsing keeps the sign and does no clamping. The functions that pick a colour do that later,
    // so "bg:-4" is -4 here and pair 0 in the gradient.
    QTest::newRow("negative") << OptText(u"bg:-4"_s) << OptIndex(-4) << OptIndex();
    QTest::newRow("plus sign") << OptText(u"bg:+2"_s) << OptIndex(2) << OptIndex();
    QTest::newRow("spaces around digits") << OptText(u"bg: 5 ,name:1"_s) << OptIndex(5) << OptIndex(1);
    // The first entry with the prefix settles the result even when its number can't be read, so
    // the search does not go on to "bg:2".
    QTest::newRow("first bg entry unparsable") << OptText(u"bg:x,bg:2"_s) << OptIndex() << OptIndex();
    QTest::newRow("later entry ignored") << OptText(u"bg:1,bg:2"_s) << OptIndex(1) << OptIndex();
    // Spaces are accepted around the number but not before the prefix: " bg:2" does not start with
    // "bg:".
    QTest::newRow("space before prefix") << OptText(u"name:1, bg:2"_s) << OptIndex() << OptIndex(1);
    QTest::newRow("prefix is case sensitive") << OptText(u"BG:2,Name:1"_s) << OptIndex() << OptIndex();
    QTest::newRow("empty pieces kept") << OptText(u",,bg:6,"_s) << OptIndex(6) << OptIndex();
    QTest::newRow("decimal is not whole") << OptText(u"bg:2.5"_s) << OptIndex() << OptIndex();
    QTest::newRow("no digits") << OptText(u"bg:"_s) << OptIndex() << OptIndex();
    QTest::newRow("sign apart from digits") << OptText(u"bg:- 2"_s) << OptIndex() << OptIndex();
    // Twenty digits exceed the qint64 maximum of about 9.2e18. The result is absent, not a wrapped
    // or clamped number.
    QTest::newRow("too large") << OptText(u"bg:99999999999999999999"_s) << OptIndex() << OptIndex();
    // "nickname:2" contains "name:", but the prefix has to stand at the start of an entry.
    QTest::newRow("unknown entries") << OptText(u"fg:1,nickname:2"_s) << OptIndex() << OptIndex();
}

void TestAvatarPalette::parsesOnlyTheFirstEntryOfAPrefix()
{
    QFETCH(OptText, text);
    QFETCH(OptIndex, bg);
    QFETCH(OptIndex, name);
    QCOMPARE(AvatarPalette::bgIndex(text), bg);
    QCOMPARE(AvatarPalette::nameIndex(text), name);
}

void TestAvatarPalette::placeholderGradientMixesTowardsWhite_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<OptText>("nicknameColor");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("base");

    // 0xFFFF8008 mixed 56 % towards white: 255, 128+127*.56=199.1, 8+247*.56=146.3.
    QTest::newRow("pair 2") << u"42"_s << OptText(u"bg:2"_s) << QColor(255, 199, 146) << argb(0xFFFF8008);
    // "bg:9" is limited to pair 7, and the name entry plays no part. For the light colour, 92 +
    // 163*.56 = 183.3, 107 + 148*.56 = 189.9 and 122 + 133*.56 = 196.5, which gives 183, 190, 196.
    QTest::newRow("pair clamped to 7")
        << u"42"_s << OptText(u"name:3,bg:9"_s) << QColor(183, 190, 196) << argb(0xFF5C6B7A);
    QTest::newRow("pair clamped to 0")
        << u"42"_s << OptText(u"bg:-4"_s) << QColor(159, 194, 226) << argb(0xFF2575BC);
    // No index: the id colour ("abc" -> 0xFF0088FF).
    QTest::newRow("id colour") << u"abc"_s << OptText() << QColor(143, 203, 255) << argb(0xFF0088FF);
    // An entry that can't be parsed counts as no index, so the result equals that of the row
    // without a string.
    QTest::newRow("unparsable index falls back to id")
        << u"abc"_s << OptText(u"bg:x"_s) << QColor(143, 203, 255) << argb(0xFF0088FF);
}

void TestAvatarPalette::placeholderGradientMixesTowardsWhite()
{
    QFETCH(QString, id);
    QFETCH(OptText, nicknameColor);
    QFETCH(QColor, light);
    QFETCH(QColor, base);
    const ColorPair pair = AvatarPalette::backgroundGradient(id, nicknameColor);
    // QColor compares its stored 16-bit components exactly, so the mix has to be rounded to whole
    // 8-bit channels before it is returned.
    QCOMPARE(pair.first, light);
    QCOMPARE(pair.second, base);
}

// For "abc" the lighter header colour is 0 + 255*.28 = 71.4, 136 + 119*.28 = 169.3 and 255. The
// darker one is 0, 136*.88 = 119.7 and 255*.88 = 224.4. Both are rounded to the nearest whole
// channel.
void TestAvatarPalette::headerAndProfileBackgrounds()
{
    // With a pair: both colours in table order.
    QCOMPARE(AvatarPalette::chatHeaderBackground(u"1"_s, u"bg:4"_s),
             (ColorPair{argb(0xFFA18CD1), argb(0xFF6A3093)}));
    // Without: the id colour 28 % lighter and 12 % darker (0xFF0088FF for "abc").
    QCOMPARE(AvatarPalette::chatHeaderBackground(u"abc"_s, std::nullopt),
             (ColorPair{QColor(71, 169, 255), QColor(0, 120, 224)}));
    // The profile background takes no id, so without an index it uses pair 0 where the header
    // would use the id colour. "bg:12" is limited to pair 7, and a name entry alone counts as no
    // index.
    QCOMPARE(AvatarPalette::profileBackground(std::nullopt), (ColorPair{argb(0xFF5B9EE1), argb(0xFF2575BC)}));
    QCOMPARE(AvatarPalette::profileBackground(u"bg:12"_s), (ColorPair{argb(0xFF8E9AAF), argb(0xFF5C6B7A)}));
    QCOMPARE(AvatarPalette::profileBackground(u"name:1"_s), (ColorPair{argb(0xFF5B9EE1), argb(0xFF2575BC)}));
}

void TestAvatarPalette::nameColourNeedsANameEntryAndIsClamped_data()
{
    QTest::addColumn<OptText>("nicknameColor");
    QTest::addColumn<std::optional<QColor>>("colour");

    QTest::newRow("absent") << OptText() << std::optional<QColor>();
    QTest::newRow("background only") << OptText(u"bg:2"_s) << std::optional<QColor>();
    QTest::newRow("name 3") << OptText(u"name:3,bg:9"_s) << std::optional<QColor>(argb(0xFFE05656));
    QTest::newRow("name 11") << OptText(u"name:11"_s) << std::optional<QColor>(argb(0xFF5C6BC0));
    // 40 is limited to the colour of index 11, and -1 in the next row to the lowest entry. A
    // missing name entry stays absent instead, so callers can tell "no colour chosen" from a
    // colour.
    QTest::newRow("clamped high") << OptText(u"name:40"_s) << std::optional<QColor>(argb(0xFF5C6BC0));
    QTest::newRow("clamped low") << OptText(u"name:-1"_s) << std::optional<QColor>(argb(0xFF3390EC));
}

void TestAvatarPalette::nameColourNeedsANameEntryAndIsClamped()
{
    QFETCH(OptText, nicknameColor);
    QFETCH(std::optional<QColor>, colour);
    QCOMPARE(AvatarPalette::nameColor(nicknameColor), colour);
}

NIMBREL_TEST_MAIN(TestAvatarPalette)
#include "tst_avatar_palette.moc"
