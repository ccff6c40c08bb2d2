/*
 * Checks that apiPath() puts ids into the numbered places of a pattern, percent-encoded so that
 * each stays a single path segment. An expected value of nullopt means that an id cannot be used
 * and no path is built.
 */
#include "support/test_main.h"

#include <core/services/api/api_path.h>

using namespace Qt::StringLiterals;

class TestApiPath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void idsBecomeOneSegment_data();
    void idsBecomeOneSegment();
};

void TestApiPath::idsBecomeOneSegment_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<std::optional<QString>>("path");

    QTest::newRow("plain id") << u"/chat/%1"_s << QStringList{u"c-42"_s} << std::optional(u"/chat/c-42"_s);
    QTest::newRow("two ids") << u"/chat/%1/members/%2"_s << QStringList{u"c1"_s, u"u_2"_s}
                             << std::optional(u"/chat/c1/members/u_2"_s);
    // The dots may stay because, with the slashes encoded as %2F, they no longer form segments of
    // their own.
    QTest::newRow("slash cannot add a segment")
        << u"/chat/%1"_s << QStringList{u"a/../../admin"_s} << std::optional(u"/chat/a%2F..%2F..%2Fadmin"_s);
    QTest::newRow("query and fragment stay in the segment")
        << u"/user/%1"_s << QStringList{u"x?y=1#z"_s} << std::optional(u"/user/x%3Fy%3D1%23z"_s);
    QTest::newRow("percent and space")
        << u"/user/%1"_s << QStringList{u"50% off"_s} << std::optional(u"/user/50%25%20off"_s);
    // U+001F is encoded as %1F, which begins like the placeholder %1. Filling the places one after
    // another would put "z" there and give "/a/zF/b/%2", so all have to be filled in one pass.
    QTest::newRow("encoded id never read as placeholder")
        << u"/a/%1/b/%2"_s << QStringList{QString(QChar(0x1f)), u"z"_s} << std::optional(u"/a/%1F/b/z"_s);
    QTest::newRow("non-ASCII as UTF-8")
        << u"/user/%1"_s << QStringList{u"张"_s} << std::optional(u"/user/%E5%BC%A0"_s);
    // One unusable id refuses the whole path, even though the first id is fine.
    QTest::newRow("empty id fails") << u"/chat/%1/members/%2"_s << QStringList{u"c1"_s, u""_s}
                                    << std::optional<QString>();
    // Percent-encoding leaves dots unchanged, so an id that is only a dot segment has to be
    // refused.
    QTest::newRow("dot-dot fails") << u"/chat/%1"_s << QStringList{u".."_s} << std::optional<QString>();
    QTest::newRow("dot fails") << u"/chat/%1"_s << QStringList{u"."_s} << std::optional<QString>();
}

void TestApiPath::idsBecomeOneSegment()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, ids);
    QFETCH(std::optional<QString>, path);

    QCOMPARE(nimbrel::apiPath(pattern, ids), path);
}

NIMBREL_TEST_MAIN(TestApiPath)
#include "tst_path.moc"
