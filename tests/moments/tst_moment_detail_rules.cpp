/*
 * Checks three free functions of the moments screens on plain values, with no page or server
 * involved: shortening a count, inserting an emoji into a text and building the address of a
 * profile. Each has a table of rows and a body that makes one call and compares the whole result.
 */
#include "support/test_main.h"

#include <core/i18n/app_language.h>
#include <features/moments/utils/moment_detail_rules.h>

#include <QTest>

using namespace Qt::StringLiterals;

using nimbrel::AppLanguage;
using nimbrel::EmojiInsertion;

// The short count, the emoji insertion and the profile location of the moments screens.
class TestMomentDetailRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatCount_data();
    void formatCount();
    void insertion_data();
    void insertion();
    void profileLocation_data();
    void profileLocation();
};

// Counts below 1000 are written out. English uses thousands from there on, while the Chinese
// variants change to units of ten thousand at 10000.
void TestMomentDetailRules::formatCount_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");

    const AppLanguage en = AppLanguage::en;
    const AppLanguage zh = AppLanguage::zhCN;
    const AppLanguage tw = AppLanguage::zhTW;
    QTest::newRow("en 1") << en << qint64(1) << u"1"_s;
    QTest::newRow("en 999") << en << qint64(999) << u"999"_s;
    QTest::newRow("en 1000") << en << qint64(1000) << u"1.0k"_s;
    // 1250 / 1000 is 1.25, which must become 1.3, while 1249 gives 1.2.
    QTest::newRow("en 1250 rounds half up") << en << qint64(1250) << u"1.3k"_s;
    QTest::newRow("en 1249") << en << qint64(1249) << u"1.2k"_s;
    QTest::newRow("en 9999") << en << qint64(9999) << u"10.0k"_s;
    QTest::newRow("en 10000") << en << qint64(10000) << u"10.0k"_s;
    QTest::newRow("en 12345") << en << qint64(12345) << u"12.3k"_s;
    QTest::newRow("en 2,500,000 has no larger unit") << en << qint64(2500000) << u"2500.0k"_s;
    QTest::newRow("zh 999") << zh << qint64(999) << u"999"_s;
    QTest::newRow("zh 1000") << zh << qint64(1000) << u"1.0k"_s;
    QTest::newRow("zh 1250") << zh << qint64(1250) << u"1.3k"_s;
    // The unit is chosen from the raw count, before rounding: 9999 stays in thousands and reads
    // 10.0k, and one more gives 1.0万.
    QTest::newRow("zh 9999 stays in thousands") << zh << qint64(9999) << u"10.0k"_s;
    QTest::newRow("zh 10000") << zh << qint64(10000) << u"1.0万"_s;
    QTest::newRow("zh 12345") << zh << qint64(12345) << u"1.2万"_s;
    QTest::newRow("zh 15000 rounds half up") << zh << qint64(15000) << u"1.5万"_s;
    QTest::newRow("zh 2,500,000") << zh << qint64(2500000) << u"250.0万"_s;
    QTest::newRow("zh-TW 12345") << tw << qint64(12345) << u"1.2萬"_s;
}

void TestMomentDetailRules::formatCount()
{
    QFETCH(AppLanguage, language);
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(nimbrel::formatMomentCount(count, language), text);
}

// Positions and the resulting caret are in UTF-16 units, as in QString, not in visible characters.
void TestMomentDetailRules::insertion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("emoji");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("caret");

    const QString smile = u"😀"_s; // two UTF-16 units
    QTest::newRow("selection replaced") << u"hello world"_s << 6 << 11 << smile << u"hello 😀"_s << 8;
    QTest::newRow("caret inside") << u"ab"_s << 1 << 1 << smile << u"a😀b"_s << 3;
    QTest::newRow("no selection appends") << u"ab"_s << -1 << -1 << smile << u"ab😀"_s << 4;
    // A negative value at either end means there is no usable selection, so the emoji is appended
    // and the caret lands at 2 + 2 = 4.
    QTest::newRow("negative end only appends") << u"ab"_s << 0 << -1 << smile << u"ab😀"_s << 4;
    QTest::newRow("empty text") << QString() << -1 << -1 << smile << smile << 2;
    // The heart is a symbol plus a variation selector, two units, so the caret moves from 3 to 5.
    QTest::newRow("after a surrogate pair") << u"x😀"_s << 3 << 3 << u"❤️"_s << u"x😀❤️"_s << 5;
    // The range 1 to 3 covers both halves of the old emoji; replacing only one would leave a
    // broken surrogate.
    QTest::newRow("replacing a surrogate pair") << u"a😀b"_s << 1 << 3 << u"👍"_s << u"a👍b"_s << 3;
    // A flag is two regional indicators of two units each, so the caret goes from 2 to 6.
    QTest::newRow("flag of four units") << u"go"_s << 2 << 2 << u"🇨🇳"_s << u"go🇨🇳"_s << 6;
}

void TestMomentDetailRules::insertion()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, emoji);
    QFETCH(QString, result);
    QFETCH(int, caret);
    QCOMPARE(nimbrel::insertEmoji(text, start, end, emoji), (EmojiInsertion{result, caret}));
}

// An absent avatar and an empty one must stay distinguishable: the first leaves the key out, the
// second writes it with no value.
void TestMomentDetailRules::profileLocation_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QString>>("avatar");
    QTest::addColumn<QString>("location");

    QTest::newRow("absent avatar: no key")
        << u"7"_s << u"Bob"_s << std::optional<QString>() << u"/user/7?name=Bob"_s;
    QTest::newRow("empty avatar: an empty key")
        << u"7"_s << u"Bob"_s << std::optional<QString>(u""_s) << u"/user/7?name=Bob&avatar="_s;
    // Text is percent-encoded as UTF-8, and a space becomes %20 rather than a plus sign.
    QTest::newRow("non-ASCII name with a space")
        << u"7"_s << u"李 四"_s << std::optional<QString>() << u"/user/7?name=%E6%9D%8E%20%E5%9B%9B"_s;
    QTest::newRow("unreserved marks stay") << u"7"_s << u"a-b_c.d!e~f*g'h(i)"_s << std::optional<QString>()
                                           << u"/user/7?name=a-b_c.d!e~f*g'h(i)"_s;
    // Encoding the slash and the question mark keeps the id from adding a path segment or starting
    // the query early.
    QTest::newRow("an id with a slash stays one segment")
        << u"a/b?c"_s << u"X"_s << std::optional<QString>() << u"/user/a%2Fb%3Fc?name=X"_s;
    QTest::newRow("avatar address encoded as a component")
        << u"7"_s << u"Bob"_s << std::optional<QString>(u"http://h/a b.png?x=1&y"_s)
        << u"/user/7?name=Bob&avatar=http%3A%2F%2Fh%2Fa%20b.png%3Fx%3D1%26y"_s;
    // Left as they are, these characters would end the name at "A" and add a key "B".
    QTest::newRow("ampersand in a name")
        << u"7"_s << u"A&B=C"_s << std::optional<QString>() << u"/user/7?name=A%26B%3DC"_s;
}

void TestMomentDetailRules::profileLocation()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, avatar);
    QFETCH(QString, location);
    QCOMPARE(nimbrel::momentProfileLocation(id, name, avatar), location);
}

NIMBREL_TEST_MAIN(TestMomentDetailRules)
#include "tst_moment_detail_rules.moc"
