/*
 * Checks how location strings become a path and a query, how they are written back, and how paths
 * are matched against patterns with named parameters. Most tests are data-driven: a function
 * ending in _data fills the rows, and the test of the same name runs once per row. One group sends
 * strings through parse, another goes the opposite way through toString, and one test joins the
 * two directions. The pattern tests split a parsed path into segments and match those, while fill
 * turns parameter values back into a path.
 */
#include "support/test_main.h"

#include <core/router/route_location.h>
#include <core/router/route_pattern.h>

using namespace Qt::StringLiterals;

using nimbrel::RouteLocation;
using nimbrel::RoutePattern;
using nimbrel::RouteQuery;

// Lets RouteQuery serve as a column type, since addColumn and QFETCH move row values through the
// meta-type system.
Q_DECLARE_METATYPE(RouteQuery)

class TestRouteLocation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsesLocations_data();
    void parsesLocations();
    void lastRepeatedKeyWins();
    void encodesQueries_data();
    void encodesQueries();
    void encodedQueryReadsBack();
    void matchesPatterns_data();
    void matchesPatterns();
    void fillsPatterns();
};

void TestRouteLocation::parsesLocations_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("path");
    QTest::addColumn<RouteQuery>("query");

    QTest::newRow("root") << u"/"_s << u"/"_s << RouteQuery{};
    // An empty location is read as the root, so the path starts with a slash even when there was
    // no input.
    QTest::newRow("empty is root") << u""_s << u"/"_s << RouteQuery{};
    QTest::newRow("trailing slash") << u"/home/"_s << u"/home"_s << RouteQuery{};
    QTest::newRow("doubled slash") << u"//chat//42"_s << u"/chat/42"_s << RouteQuery{};
    QTest::newRow("plus is a space") << u"/chat/1?name=Ann+Lee"_s << u"/chat/1"_s
                                     << RouteQuery{{u"name"_s, u"Ann Lee"_s}};
    QTest::newRow("percent utf-8") << u"/chat/1?name=%E6%88%91%20x"_s << u"/chat/1"_s
                                   << RouteQuery{{u"name"_s, u"我 x"_s}};
    // A literal plus has to arrive as %2B. It is decoded after pluses have become spaces; in the
    // other order "a%2Bb" would end up as "a b".
    QTest::newRow("encoded plus stays") << u"/u?n=a%2Bb"_s << u"/u"_s << RouteQuery{{u"n"_s, u"a+b"_s}};
    // A key with no equals sign and a key with nothing after it both keep their place in the query
    // with an empty value.
    QTest::newRow("key without value")
        << u"/u?flag&x="_s << u"/u"_s << RouteQuery{{u"flag"_s, u""_s}, {u"x"_s, u""_s}};
    QTest::newRow("order kept") << u"/chat/9?type=group&name=G"_s << u"/chat/9"_s
                                << RouteQuery{{u"type"_s, u"group"_s}, {u"name"_s, u"G"_s}};
    QTest::newRow("fragment dropped") << u"/a?x=1#top"_s << u"/a"_s << RouteQuery{{u"x"_s, u"1"_s}};
    QTest::newRow("empty query") << u"/a?"_s << u"/a"_s << RouteQuery{};
    // The first equals sign ends the key and later ones belong to the value, so "x=1=2" gives the
    // key x with the value "1=2".
    QTest::newRow("equals inside value") << u"/a?x=1=2"_s << u"/a"_s << RouteQuery{{u"x"_s, u"1=2"_s}};
}

void TestRouteLocation::parsesLocations()
{
    QFETCH(QString, location);
    QFETCH(QString, path);
    QFETCH(RouteQuery, query);

    const RouteLocation parsed = RouteLocation::parse(location);
    QCOMPARE(parsed.path(), path);
    QCOMPARE(parsed.query(), query);
}

void TestRouteLocation::lastRepeatedKeyWins()
{
    const RouteLocation parsed = RouteLocation::parse(u"/a?type=group&type=channel");
    QCOMPARE(parsed.queryValue(u"type"), std::optional<QString>(u"channel"_s));
    // A missing key gives nullopt, which keeps it apart from a key that is present with an empty
    // value.
    QCOMPARE(parsed.queryValue(u"missing"), std::nullopt);
}

void TestRouteLocation::encodesQueries_data()
{
    QTest::addColumn<RouteQuery>("query");
    QTest::addColumn<QString>("location");

    QTest::newRow("no query, no mark") << RouteQuery{} << u"/chat/1"_s;
    QTest::newRow("space as plus") << RouteQuery{{u"name"_s, u"Ann Lee"_s}} << u"/chat/1?name=Ann+Lee"_s;
    QTest::newRow("reserved encoded") << RouteQuery{{u"avatar"_s, u"http://h/a.png?x=1&y=2"_s}}
                                      << u"/chat/1?avatar=http%3A%2F%2Fh%2Fa.png%3Fx%3D1%26y%3D2"_s;
    QTest::newRow("plus encoded") << RouteQuery{{u"n"_s, u"a+b"_s}} << u"/chat/1?n=a%2Bb"_s;
    QTest::newRow("utf-8") << RouteQuery{{u"name"_s, u"我"_s}} << u"/chat/1?name=%E6%88%91"_s;
    QTest::newRow("unreserved kept") << RouteQuery{{u"k"_s, u"a-b.c_d*e~"_s}} << u"/chat/1?k=a-b.c_d*e~"_s;
}

void TestRouteLocation::encodesQueries()
{
    QFETCH(RouteQuery, query);
    QFETCH(QString, location);

    QCOMPARE(RouteLocation(u"/chat/1"_s, query).toString(), location);
}

void TestRouteLocation::encodedQueryReadsBack()
{
    // The value mixes query separators, a percent sign, a plus, spaces and an emoji. The emoji
    // takes two QChars, so it must be converted to UTF-8 as a pair and not one QChar at a time.
    const RouteQuery query{{u"name"_s, u"A & B = 100% + ünï 😀"_s}, {u"type"_s, u"group"_s}};
    const RouteLocation original(u"/chat/x"_s, query);
    QCOMPARE(RouteLocation::parse(original.toString()), original);
}

void TestRouteLocation::matchesPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("parameter");

    QTest::newRow("literal") << u"/search"_s << u"/search"_s << true << u""_s;
    // Segments are compared whole: "/searches" begins with the text "/search" but is a different
    // segment.
    QTest::newRow("literal differs") << u"/search"_s << u"/searches"_s << false << u""_s;
    QTest::newRow("case matters") << u"/search"_s << u"/Search"_s << false << u""_s;
    QTest::newRow("parameter") << u"/chat/:chatId"_s << u"/chat/abc"_s << true << u"abc"_s;
    // The escaped slash must survive until the path is split. The segments are "chat" and
    // "a%2Fb%20c", and the second is decoded when it becomes the parameter; decoding first would
    // give three segments and no whole match.
    QTest::newRow("parameter decoded") << u"/chat/:chatId"_s << u"/chat/a%2Fb%20c"_s << true << u"a/b c"_s;
    QTest::newRow("parameter needs a segment") << u"/chat/:chatId"_s << u"/chat"_s << false << u""_s;
    QTest::newRow("middle parameter")
        << u"/group/:chatId/profile"_s << u"/group/g1/profile"_s << true << u"g1"_s;
}

void TestRouteLocation::matchesPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, path);
    QFETCH(bool, matches);
    QFETCH(QString, parameter);

    const QStringList segments = RoutePattern::segmentsOf(RouteLocation::parse(path).path());
    const auto match = RoutePattern(pattern).matchPrefix(segments, 0);
    // matchPrefix can succeed with segments left over, so a whole match also needs the consumed
    // count to reach the end of the path.
    const bool whole = match && match->consumed == segments.size();
    QCOMPARE(whole, matches);
    // An empty parameter column means there is no value to compare. The match is dereferenced here
    // only for rows that expect one, after the comparison above has confirmed it exists.
    if (matches && !parameter.isEmpty()) {
        QCOMPARE(match->parameters.value(u"chatId"_s), parameter);
    }
}

void TestRouteLocation::fillsPatterns()
{
    const RoutePattern pattern(u"/group/:chatId/profile");
    QCOMPARE(pattern.fill({{u"chatId"_s, u"g 1/2"_s}}),
             std::optional<QString>(u"/group/g%201%2F2/profile"_s));
    QCOMPARE(pattern.fill({}), std::nullopt);
    // An empty value is refused just like a missing one. It would produce "/group//profile", which
    // parses as "/group/profile" and so loses the parameter's segment.
    QCOMPARE(pattern.fill({{u"chatId"_s, u""_s}}), std::nullopt);
}

NIMBREL_TEST_MAIN(TestRouteLocation)
#include "tst_route_location.moc"
