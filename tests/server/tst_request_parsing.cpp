/*
 * Checks three parsers the test server relies on for incoming requests: multipart bodies,
 * parameters inside header values, and URL path patterns. Each has a table of inputs with the
 * expected result and a short test that runs the parser on one row. The parsers are called
 * directly on strings and bytes, so no server or socket is started and the rows share no state.
 */
#include "support/server/multipart_form.h"
#include "support/server/route_pattern.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

using nimbrel::server::RoutePattern;

// Lets QtTest carry this type through addColumn() and QFETCH. The macro cannot take a type with a
// bare comma, which this one does not have.
Q_DECLARE_METATYPE(std::optional<RoutePattern::Params>)

class TestRequestParsing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitsMultipartForms_data();
    void splitsMultipartForms();
    void readsHeaderParameters_data();
    void readsHeaderParameters();
    void matchesRoutePatterns_data();
    void matchesRoutePatterns();
};

void TestRequestParsing::splitsMultipartForms_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QByteArray>>("data");

    // The first part's data begins with a line break and holds the line "--X", a prefix of the
    // real delimiter "--XY". A parser that matched too little of the delimiter, or trimmed the
    // data, would not return "\r\n--X\r\nbytes". The line break just before a delimiter belongs to
    // the delimiter, not to the data.
    const QByteArray two =
        "--XY\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n\r\n--X\r\nbytes\r\n"
        "--XY\r\nContent-Disposition: form-data; name=\"duration\"\r\n\r\n1500\r\n--XY--\r\n";
    QTest::newRow("two parts") << QByteArray("multipart/form-data; boundary=XY") << two << true
                               << QStringList{u"file"_s, u"duration"_s}
                               << QList<QByteArray>{"\r\n--X\r\nbytes", "1500"};
    QTest::newRow("quoted boundary") << QByteArray(R"(multipart/form-data; boundary="XY")") << two << true
                                     << QStringList{u"file"_s, u"duration"_s}
                                     << QList<QByteArray>{"\r\n--X\r\nbytes", "1500"};
    // Text before the first delimiter is dropped. The part's header block is followed at once by
    // the line break of the closing delimiter, so its data is empty, yet the part is still
    // reported.
    QTest::newRow("preamble and empty part")
        << QByteArray("multipart/form-data; boundary=B")
        << QByteArray("ignored\r\n--B\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n--B--") << true
        << QStringList{u"e"_s} << QList<QByteArray>{""};
    // The blank line directly after the delimiter means zero headers. The part is kept, with an
    // empty name.
    QTest::newRow("part without headers")
        << QByteArray("multipart/form-data; boundary=B") << QByteArray("--B\r\n\r\nraw\r\n--B--") << true
        << QStringList{u""_s} << QList<QByteArray>{"raw"};
    // A body that is cut off fails as a whole; the part begun before the cut is not handed out.
    QTest::newRow("no closing boundary")
        << QByteArray("multipart/form-data; boundary=B")
        << QByteArray("--B\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\ncut off") << false
        << QStringList{} << QList<QByteArray>{};
    QTest::newRow("header line without colon")
        << QByteArray("multipart/form-data; boundary=B") << QByteArray("--B\r\nnonsense\r\n\r\nx\r\n--B--")
        << false << QStringList{} << QList<QByteArray>{};
    QTest::newRow("boundary missing from body")
        << QByteArray("multipart/form-data; boundary=B") << QByteArray("just text") << false << QStringList{}
        << QList<QByteArray>{};
    QTest::newRow("no boundary parameter")
        << QByteArray("multipart/form-data") << two << false << QStringList{} << QList<QByteArray>{};
    // The boundary matches the body here, so the media type alone must cause the refusal.
    QTest::newRow("not multipart") << QByteArray("application/json; boundary=XY") << two << false
                                   << QStringList{} << QList<QByteArray>{};
}

void TestRequestParsing::splitsMultipartForms()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, data);

    const auto parts = nimbrel::server::parseMultipartForm(contentType, body);
    QCOMPARE(parts.has_value(), ok);
    // A refused form has no parts to compare, and the empty optional must not be dereferenced
    // below.
    if (!ok) {
        return;
    }
    QStringList gotNames;
    QList<QByteArray> gotData;
    for (const auto &part : *parts) {
        gotNames << part.name;
        gotData << part.data;
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotData, data);
}

void TestRequestParsing::readsHeaderParameters_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("parameter");
    QTest::addColumn<QString>("value");

    QTest::newRow("quoted") << QByteArray(R"(form-data; name="file"; filename="a b.jpg")")
                            << QByteArray("filename") << u"a b.jpg"_s;
    // In the raw string each backslash is a real byte of the header. The parser must not end the
    // value at an escaped quote, and must drop the backslash from the result.
    QTest::newRow("escaped quote") << QByteArray(R"(form-data; filename="say \"hi\".txt")")
                                   << QByteArray("filename") << uR"(say "hi".txt)"_s;
    // Splitting the header at every semicolon would cut the file name in two; the name after it
    // must still be found.
    QTest::newRow("semicolon inside quotes")
        << QByteArray(R"(form-data; filename="a;b"; name="f")") << QByteArray("name") << u"f"_s;
    QTest::newRow("token") << QByteArray("form-data; name=file") << QByteArray("name") << u"file"_s;
    // "filename" ends in "name", so a plain substring search would wrongly yield "x". A parameter
    // that is absent gives an empty string.
    QTest::newRow("name is not filename")
        << QByteArray(R"(form-data; filename="x")") << QByteArray("name") << u""_s;
    QTest::newRow("case of the name") << QByteArray(R"(form-data; NAME="x")") << QByteArray("name") << u"x"_s;
    // The three escaped bytes are the UTF-8 form of the one character in the expected name.
    QTest::newRow("utf-8") << QByteArray("form-data; filename=\"\xe5\x9b\xbe.png\"") << QByteArray("filename")
                           << QString::fromUtf8("图.png");
}

void TestRequestParsing::readsHeaderParameters()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, parameter);
    QFETCH(QString, value);

    QCOMPARE(nimbrel::server::headerParameter(header, parameter), value);
}

void TestRequestParsing::matchesRoutePatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<RoutePattern::Params>>("params");

    using P = RoutePattern::Params;
    // A match without captures is an optional holding an empty map, which differs from the empty
    // optional that means no match.
    QTest::newRow("literal") << u"/chat/list"_s << u"/chat/list"_s << std::optional<P>(P{});
    QTest::newRow("capture") << u"/chat/:id"_s << u"/chat/abc"_s << std::optional<P>(P{{u"id"_s, u"abc"_s}});
    // Decoding has to follow the split into segments: if "%2F" became "/" first, the path would
    // have one segment too many and fail to match.
    QTest::newRow("capture is decoded")
        << u"/chat/:id"_s << u"/chat/a%2Fb%20c"_s << std::optional<P>(P{{u"id"_s, u"a/b c"_s}});
    QTest::newRow("two captures") << u"/chat/:id/join-requests/:rid/review"_s
                                  << u"/chat/c1/join-requests/7/review"_s
                                  << std::optional<P>(P{{u"id"_s, u"c1"_s}, {u"rid"_s, u"7"_s}});
    // A capture needs at least one character, so the trailing slash alone does not give an empty
    // id.
    QTest::newRow("empty segment") << u"/chat/:id"_s << u"/chat/"_s << std::optional<P>();
    QTest::newRow("longer path") << u"/chat/:id"_s << u"/chat/a/members"_s << std::optional<P>();
    QTest::newRow("shorter path") << u"/chat/:id/members"_s << u"/chat/a"_s << std::optional<P>();
    QTest::newRow("other literal") << u"/chat/list"_s << u"/chat/lists"_s << std::optional<P>();
    // Unlike a named capture, the wildcard runs across slashes to the end of the path. Its text is
    // decoded too and stored under the key "*".
    QTest::newRow("wildcard") << u"/files/*"_s << u"/files/a/b%20c.txt"_s
                              << std::optional<P>(P{{u"*"_s, u"a/b c.txt"_s}});
}

void TestRequestParsing::matchesRoutePatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, path);
    QFETCH(std::optional<RoutePattern::Params>, params);

    QCOMPARE(RoutePattern(pattern).match(path), params);
}

NIMBREL_TEST_MAIN(TestRequestParsing)
#include "tst_request_parsing.moc"
