/*
 * Checks the functions that turn contacts and search input into what the pages show, without a
 * server or a store. Most tests come in pairs: Qt Test runs the slot ending in _data first, and
 * the slot of the same name then runs once for each row. Small helpers build the contacts, and
 * describe() flattens the resulting sections into one string, so letters, order and names are
 * compared at once. Where time matters, the current time is passed in as a fixed value.
 */
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/utils/json.h>
#include <features/contacts/models/search_result.h>
#include <features/contacts/pages/new_contact_page.h>
#include <features/contacts/utils/contact_sections.h>
#include <features/contacts/utils/contact_texts.h>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;

namespace {

// Without an id the name doubles as one, which is enough where a test compares only names.
ContactItem contact(const QString &name, const QString &id = {},
                    const std::optional<QString> &bio = std::nullopt,
                    const std::optional<QString> &username = std::nullopt)
{
    ContactItem c;
    c.id = id.isEmpty() ? name : id;
    c.name = name;
    c.bio = bio;
    c.username = username;
    return c;
}

// "A:alice|Z:Zoe,张三|#:123,": each section's letter and its contacts' names, in order.
QString describe(const ContactSections &sections)
{
    QStringList parts;
    for (const ContactSection &s : sections) {
        QStringList names;
        for (const ContactItem &c : s.contacts) {
            names.append(c.name);
        }
        // An empty name still adds its comma, so 123 followed by an empty name reads #:123, with
        // the comma at the end. No sections at all give an empty string.
        parts.append(QString(s.letter) + u':' + names.join(u','));
    }
    return parts.join(u'|');
}

// The position serves as id, so contacts stay distinct even with equal or empty names.
QList<ContactItem> contactsNamed(const QStringList &names)
{
    QList<ContactItem> list;
    for (int i = 0; i < names.size(); ++i) {
        list.append(contact(names[i], QString::number(i)));
    }
    return list;
}

} // namespace

// The contact list's sections, search, row texts and the search's reading of the server's items.
class TestContactSections : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void groupsByFirstUnit_data();
    void groupsByFirstUnit();
    void searchIsUntrimmedAndCaseInsensitive_data();
    void searchIsUntrimmedAndCaseInsensitive();
    void groupingIsMemoisedOnTheListObjectAndTheText();
    void lastSeenInWholeUnits_data();
    void lastSeenInWholeUnits();
    void statusLinePrefersOnlineThenLastSeenThenBio_data();
    void statusLinePrefersOnlineThenLastSeenThenBio();
    void badgeText_data();
    void badgeText();
    void searchResultReadsStrictly_data();
    void searchResultReadsStrictly();
    void queryIsNormalised_data();
    void queryIsNormalised();
};

void TestContactSections::groupsByFirstUnit_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("sections");

    // 张 is read zhang and so falls under Z, behind Zoe because it comes later in the input. The #
    // section comes last and also takes the contact without a name.
    QTest::newRow("Latin, Han by pinyin, digits and empty last")
        << QStringList{u"Zoe"_s, u"张三"_s, u"alice"_s, u"123"_s, u""_s} << u"A:alice|Z:Zoe,张三|#:123,"_s;
    // Only plain Latin letters and common Han characters get a letter. É is not reduced to E, nor
    // the full-width Ｚ to Z, and an emoji starts with a surrogate unit.
    QTest::newRow("accented, full-width and emoji initials go to #")
        << QStringList{u"Émile"_s, u"Ｚed"_s, u"🙂 smile"_s} << u"#:Émile,Ｚed,🙂 smile"_s;
    // The sections are sorted by letter, their contacts are not: bob comes before Bea because he
    // does in the input.
    QTest::newRow("list order inside a section, not name order")
        << QStringList{u"bob"_s, u"Ann"_s, u"Bea"_s, u"amy"_s} << u"A:Ann,amy|B:bob,Bea"_s;
    QTest::newRow("Han initials of several readings")
        << QStringList{u"李梅"_s, u"王五"_s, u"陈晨"_s} << u"C:陈晨|L:李梅|W:王五"_s;
    // 〇 is U+3007, which lies outside the main block of Han characters that begins at U+4E00.
    QTest::newRow("Han outside the common range goes to #") << QStringList{u"〇号"_s} << u"#:〇号"_s;
    QTest::newRow("no contacts, no sections") << QStringList{} << u""_s;
}

void TestContactSections::groupsByFirstUnit()
{
    QFETCH(QStringList, names);
    QFETCH(QString, sections);
    // An empty search text filters nothing, so each contact must turn up in some section.
    QCOMPARE(describe(groupContacts(contactsNamed(names), {})), sections);
}

void TestContactSections::searchIsUntrimmedAndCaseInsensitive_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("sections");

    // Kim is found through the bio, which contains Alice's; the case is ignored on both sides.
    QTest::newRow("upper case finds the name and the bio") << u"ALI"_s << u"A:alice|K:Kim"_s;
    QTest::newRow("the user name counts") << u"zed"_s << u"M:Max"_s;
    // Bo Lee has a blank in the name and Kim has one in the bio, while alice and Max have none in
    // any text.
    QTest::newRow("one blank keeps only texts with a blank") << u" "_s << u"B:Bo Lee|K:Kim"_s;
    // Trimming would find alice. Kim's bio does not match either, as an apostrophe follows Alice
    // there and not a blank.
    QTest::newRow("a blank around the text is not trimmed") << u"alice "_s << u""_s;
    QTest::newRow("no match") << u"qqq"_s << u""_s;
}

void TestContactSections::searchIsUntrimmedAndCaseInsensitive()
{
    QFETCH(QString, search);
    QFETCH(QString, sections);
    const QList<ContactItem> list{contact(u"alice"_s), contact(u"Kim"_s, u"k"_s, u"Loves Alice's garden"_s),
                                  contact(u"Bo Lee"_s), contact(u"Max"_s, u"m"_s, std::nullopt, u"zed99"_s)};
    QCOMPARE(describe(groupContacts(list, search)), sections);
}

void TestContactSections::groupingIsMemoisedOnTheListObjectAndTheText()
{
    ContactGrouping grouping;
    const QList<ContactItem> list = contactsNamed({u"alice"_s, u"bob"_s});
    grouping.sections(list, {});
    grouping.sections(list, {});
    // Copying a QList shares its data, so this copy counts as the same list and the third call is
    // answered from the memo.
    const QList<ContactItem> sameObject = list;
    grouping.sections(sameObject, {});
    QCOMPARE(grouping.computations(), 1);

    QCOMPARE(describe(grouping.sections(list, u"b"_s)), u"B:bob"_s);
    QCOMPARE(grouping.computations(), 2);

    // An equal list that is another object is grouped again.
    QList<ContactItem> copy = list;
    // Detaching gives the copy data of its own with equal contents. The text is unchanged, so the
    // third computation is due to the list alone.
    copy.detach();
    grouping.sections(copy, u"b"_s);
    QCOMPARE(grouping.computations(), 3);
}

void TestContactSections::lastSeenInWholeUnits_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("key");
    // The number put into the text, or -1 for keys that take none.
    QTest::addColumn<qint64>("n");

    constexpr qint64 kMinute = 60;
    constexpr qint64 kHour = 60 * kMinute;
    constexpr qint64 kDay = 24 * kHour;
    QTest::newRow("59 s") << qint64(59) << u"just_now"_s << qint64(-1);
    // A last seen ahead of the current time, as with clocks that disagree, reads as just now and
    // not as a negative count.
    QTest::newRow("in the future") << qint64(-300) << u"just_now"_s << qint64(-1);
    // Units are cut, not rounded: 3599 s are 59 whole minutes, and the 5400 s of the next row are
    // 1 hour.
    QTest::newRow("59 min 59 s") << 60 * kMinute - 1 << u"ch_minutes_ago"_s << qint64(59);
    QTest::newRow("90 min") << 90 * kMinute << u"ch_hours_ago"_s << qint64(1);
    QTest::newRow("23 h 59 min") << kDay - kMinute << u"ch_hours_ago"_s << qint64(23);
    QTest::newRow("6 days 23 h") << 6 * kDay + 23 * kHour << u"ch_days_ago"_s << qint64(6);
    // Days are counted up to 6; from exactly 7 days on the text has no number.
    QTest::newRow("7 days") << 7 * kDay << u"long_time_ago"_s << qint64(-1);
}

void TestContactSections::lastSeenInWholeUnits()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, key);
    QFETCH(qint64, n);
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    const QString expected = n < 0 ? nimbrel::tr(key) : nimbrel::tr(key, {{u"n", n}});
    QCOMPARE(contactLastSeenText(now.addSecs(-secondsAgo), now), expected);
}

void TestContactSections::statusLinePrefersOnlineThenLastSeenThenBio_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("lastSeen");
    QTest::addColumn<QString>("bio");
    QTest::addColumn<int>("kind");

    using Kind = ContactStatusLine::Kind;
    // The rows drop one source at a time, which shows the precedence: online, then last seen, then
    // bio, then nothing.
    QTest::newRow("online over a known last seen") << true << true << u"hi"_s << int(Kind::Online);
    QTest::newRow("last seen over the bio") << false << true << u"hi"_s << int(Kind::LastSeen);
    QTest::newRow("the bio without a last seen") << false << false << u"hi"_s << int(Kind::Bio);
    QTest::newRow("nothing to say") << false << false << u""_s << int(Kind::None);
}

void TestContactSections::statusLinePrefersOnlineThenLastSeenThenBio()
{
    QFETCH(bool, online);
    QFETCH(bool, lastSeen);
    QFETCH(QString, bio);
    QFETCH(int, kind);
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    ContactItem c = contact(u"Ann"_s, u"1"_s, bio);
    c.isOnline = online;
    if (lastSeen) {
        // Two hours back, which the LastSeen case expects as the hours text with n = 2, nested in
        // the last seen text.
        c.lastSeen = now.addSecs(-2 * 3600);
    }
    const ContactStatusLine line = contactStatusLine(c, now);
    QCOMPARE(int(line.kind), kind);
    switch (ContactStatusLine::Kind(kind)) {
    case ContactStatusLine::Kind::Online:
        QCOMPARE(line.text, nimbrel::tr(u"online"_s));
        break;
    case ContactStatusLine::Kind::LastSeen:
        QCOMPARE(line.text, nimbrel::tr(u"ch_last_seen_time"_s,
                                        {{u"time", nimbrel::tr(u"ch_hours_ago"_s, {{u"n", 2}})}}));
        break;
    case ContactStatusLine::Kind::Bio:
        QCOMPARE(line.text, bio);
        break;
    case ContactStatusLine::Kind::None:
        QVERIFY(line.text.isEmpty());
        break;
    }
}

void TestContactSections::badgeText_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << qint64(0) << u""_s;
    QTest::newRow("one") << qint64(1) << u"1"_s;
    QTest::newRow("99") << qint64(99) << u"99"_s;
    // 99 is the last count written out; anything above it is cut to 99+.
    QTest::newRow("100") << qint64(100) << u"99+"_s;
}

void TestContactSections::badgeText()
{
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(friendRequestBadgeText(count), text);
}

void TestContactSections::searchResultReadsStrictly_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<qint64>("members");

    QTest::newRow("a channel") << QByteArray(
                                      R"({"id":"c1","name":"News","type":"channel","member_count":12})")
                               << true << u"News"_s << u"channel"_s << qint64(12);
    // A null name counts as missing, so the nickname is used. A missing type becomes user and a
    // missing member count 0.
    QTest::newRow("nickname when there is no name")
        << QByteArray(R"({"id":"u1","name":null,"nickname":"Ann"})") << true << u"Ann"_s << u"user"_s
        << qint64(0);
    QTest::newRow("a kind this client does not know is kept")
        << QByteArray(R"({"id":"x","name":"X","type":"bot"})") << true << u"X"_s << u"bot"_s << qint64(0);
    // The id must be text; a number is not converted, and the whole item is rejected.
    QTest::newRow("a numeric id fails")
        << QByteArray(R"({"id":42,"name":"Ann"})") << false << u""_s << u""_s << qint64(0);
    QTest::newRow("a textual member count fails")
        << QByteArray(R"({"id":"g","name":"G","type":"group","member_count":"3"})") << false << u""_s << u""_s
        << qint64(0);
    QTest::newRow("not an object") << QByteArray(R"("u1")") << false << u""_s << u""_s << qint64(0);
}

void TestContactSections::searchResultReadsStrictly()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(qint64, members);
    // Every row is valid JSON, even the bare string, so a failing row is turned down by fromJson
    // and not by the parser.
    const std::optional<Json> parsed = parseJson(json);
    QVERIFY(parsed);
    const std::optional<SearchResult> result = SearchResult::fromJson(*parsed);
    QCOMPARE(result.has_value(), ok);
    // Rows that must fail carry only filler in the other columns, so nothing more is compared for
    // them.
    if (ok) {
        QCOMPARE(result->name, name);
        QCOMPARE(result->type, type);
        QCOMPARE(result->memberCount, members);
    }
}

void TestContactSections::queryIsNormalised_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");

    QTest::newRow("at sign and a trailing blank") << u"@bob "_s << u"bob"_s;
    QTest::newRow("at sign alone") << u"@"_s << u""_s;
    QTest::newRow("blanks only") << u"   "_s << u""_s;
    // Blanks go both before and after the at sign is removed: " @ bob" becomes "@ bob", then "
    // bob", then "bob".
    QTest::newRow("blank after the at sign") << u" @ bob"_s << u"bob"_s;
    // One leading at sign is removed and no more, so @@bob keeps its second.
    QTest::newRow("only one at sign goes") << u"@@bob"_s << u"@bob"_s;
    QTest::newRow("an inner at sign stays") << u"bob@home"_s << u"bob@home"_s;
}

void TestContactSections::queryIsNormalised()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    // normalize is called on the class itself, so no page has to be built.
    QCOMPARE(NewContactPage::normalize(text), query);
}

NIMBREL_TEST_MAIN(TestContactSections)
#include "tst_contact_sections.moc"
