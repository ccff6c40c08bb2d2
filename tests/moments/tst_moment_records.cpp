/*
 * Checks how moment, comment and topic records are read from JSON, written back, shown as relative
 * times and changed in lists, with fixed inputs compared to exact expected values. JSON cases
 * start from a minimal valid record and change one key at a time, so a failure points at one
 * reading rule. The table-driven tests take their rows from a matching data slot, and the time
 * tests put a manual clock in place before asking for the current time. The API host and the
 * language are process-wide state, set again before a test runs. The last tests pin down what
 * counts as the same record, for the list hash and for the equality operator.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/api_config.h>
#include <core/utils/json.h>
#include <features/moments/models/comment.h>
#include <features/moments/models/moment_json.h>
#include <features/moments/models/moment_list.h>
#include <features/moments/models/topic.h>

#include <QTest>

using namespace Qt::StringLiterals;

using nimbrel::Comment;
using nimbrel::Json;
using nimbrel::Moment;
using nimbrel::MomentContentType;
using nimbrel::MomentVisibility;
using nimbrel::Topic;

// These let the two enums serve as column types in fieldRules_data. They stand outside the unnamed
// namespace because the macro has to be used at global scope.
Q_DECLARE_METATYPE(MomentContentType)
Q_DECLARE_METATYPE(MomentVisibility)

namespace {

// The scheme and host expected in front of relative paths. It must agree with the host that init()
// puts in the environment, which is given there without a scheme.
const QString kHost = u"https://api.example.org"_s;

// The smallest record the reading tests build on: an id and a valid time. Keys left out here are
// the ones whose defaults the "defaults" row checks.
Json base()
{
    return {{"id", "m1"}, {"created_at", "2026-01-15T08:00:00Z"}};
}

// Takes the object by value, so the caller's record stays as it was. The key is added if absent
// and overwritten if present; passing nullptr stores a JSON null, which is a different case from a
// missing key.
Json with(Json object, const char *key, Json value)
{
    object[key] = std::move(value);
    return object;
}

// Removes the key altogether, to test an absent field as opposed to one that is null.
Json without(Json object, const char *key)
{
    object.erase(key);
    return object;
}

} // namespace

// Reading moments, comments and topics from the wire, the relative times and the list operations
// the feed's providers rely on.
class TestMomentRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init() before a test function, and again for further data rows. Setting the
    // language here matters because visibilityLabels() switches to Chinese and does not switch
    // back; without this, later checks for English texts such as "Just now" would fail.
    void init()
    {
        qputenv(nimbrel::ApiConfig::kApiHostVariable, "api.example.org");
        nimbrel::AppLocalizations::setCurrent(nimbrel::AppLanguage::en);
    }

    void readsAMoment();
    // QTest runs the slot with the _data suffix first to fill the table, then calls the slot
    // without it once per row. The names must match apart from that suffix.
    void fieldRules_data();
    void fieldRules();
    void wrongTypesFailTheRecord_data();
    void wrongTypesFailTheRecord();
    void missingTimeIsNow();
    void toJsonCarriesOnlyTheContent();
    void commentsAndTopics();
    void timeAgo_data();
    void timeAgo();
    void visibilityLabels();
    void listOperationsKeepUntouchedRecords();
    void structureHashFollowsOrderOnly();
    void equality_data();
    void equality();
};

void TestMomentRecords::readsAMoment()
{
    // The ids are numbers here and must come out as text, 42 as "42". The three media entries
    // cover a relative path, an empty string and a localhost address.
    const Json json = {{"id", 42},
                       {"user_id", 7},
                       {"user_name", "Bob"},
                       {"user_avatar", "/uploads/avatar/b.png"},
                       {"content", "Hello"},
                       {"content_type", 2},
                       {"media_urls", {"/uploads/image/1.png", "", "http://localhost:8080/x.png?s=1"}},
                       {"video_thumbnail", nullptr},
                       {"topics", {"hiking"}},
                       {"visibility", 2},
                       {"selected_contacts", Json::array()},
                       {"created_at", "2026-01-15T08:00:00Z"},
                       {"like_count", 3},
                       {"comment_count", 1},
                       {"share_count", 0},
                       {"is_liked", true}};
    QString why;
    const std::optional<Moment> m = nimbrel::momentFromJson(json, &why);
    QVERIFY2(m, qPrintable(why));
    QCOMPARE(m->id, u"42"_s);
    QCOMPARE(m->userId, u"7"_s);
    QCOMPARE(m->userAvatar, std::optional(kHost + u"/uploads/avatar/b.png"_s));
    QCOMPARE(m->contentType, MomentContentType::Image);
    // The list keeps its length and order: the empty entry stays in place as an empty string. The
    // localhost address has its scheme, host and port replaced by the API host, while the path and
    // the query "?s=1" survive.
    QCOMPARE(m->mediaUrls,
             QStringList({kHost + u"/uploads/image/1.png"_s, QString(), kHost + u"/x.png?s=1"_s}));
    QCOMPARE(m->videoThumbnail, std::nullopt);
    QCOMPARE(m->visibility, MomentVisibility::Contacts);
    // An empty array in the JSON gives a present but empty list, not an absent one.
    QCOMPARE(m->selectedContacts, std::optional(QStringList()));
    // The time arrives in UTC and is held as local time. The next check converts back to UTC, so
    // it passes in whatever time zone the test runs.
    QCOMPARE(m->createdAt.timeSpec(), Qt::LocalTime);
    QCOMPARE(m->createdAt.toUTC(), QDateTime(QDate(2026, 1, 15), QTime(8, 0), Qt::UTC));
    QCOMPARE(m->likeCount, 3);
    QVERIFY(m->isLiked);
}

void TestMomentRecords::fieldRules_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<MomentContentType>("type");
    QTest::addColumn<MomentVisibility>("visibility");
    QTest::addColumn<bool>("hasSelected");
    QTest::addColumn<std::optional<QString>>("avatar");

    // Fixes the order and types of the streamed values in one place. They must follow the columns
    // above, since QTest matches them by position.
    const auto row = [](const char *name, Json json, MomentContentType type, MomentVisibility visibility,
                        bool hasSelected, std::optional<QString> avatar) {
        QTest::newRow(name) << json << type << visibility << hasSelected << avatar;
    };
    row("defaults", base(), MomentContentType::Text, MomentVisibility::Public, false, std::nullopt);
    row("content type 3", with(base(), "content_type", 3), MomentContentType::Video, MomentVisibility::Public,
        false, std::nullopt);
    // A number outside the known values does not fail the record: content type 9 falls back to
    // Text, and visibility 0 or 5 to Public. Compare wrongTypesFailTheRecord, where a value of the
    // wrong JSON type rejects the record.
    row("content type 9", with(base(), "content_type", 9), MomentContentType::Text, MomentVisibility::Public,
        false, std::nullopt);
    row("visibility 0", with(base(), "visibility", 0), MomentContentType::Text, MomentVisibility::Public,
        false, std::nullopt);
    row("visibility 5", with(base(), "visibility", 5), MomentContentType::Text, MomentVisibility::Public,
        false, std::nullopt);
    row("visibility 4", with(base(), "visibility", 4), MomentContentType::Text, MomentVisibility::Private,
        false, std::nullopt);
    // A null audience reads as absent, while the empty array in the next row reads as present and
    // empty.
    row("selected null", with(base(), "selected_contacts", nullptr), MomentContentType::Text,
        MomentVisibility::Public, false, std::nullopt);
    row("selected empty", with(base(), "selected_contacts", Json::array()), MomentContentType::Text,
        MomentVisibility::Public, true, std::nullopt);
    // An empty avatar stays empty and does not get the host put in front, and it is distinct from
    // null, which gives no avatar. An absolute address on another host is kept unchanged.
    row("avatar empty", with(base(), "user_avatar", ""), MomentContentType::Text, MomentVisibility::Public,
        false, QString());
    row("avatar null", with(base(), "user_avatar", nullptr), MomentContentType::Text,
        MomentVisibility::Public, false, std::nullopt);
    row("avatar absolute", with(base(), "user_avatar", "https://cdn.example.net/a.png"),
        MomentContentType::Text, MomentVisibility::Public, false, u"https://cdn.example.net/a.png"_s);
}

void TestMomentRecords::fieldRules()
{
    QFETCH(Json, json);
    const std::optional<Moment> m = nimbrel::momentFromJson(json);
    QVERIFY(m);
    QTEST(m->contentType, "type");
    QTEST(m->visibility, "visibility");
    QTEST(m->selectedContacts.has_value(), "hasSelected");
    QTEST(m->userAvatar, "avatar");
}

void TestMomentRecords::wrongTypesFailTheRecord_data()
{
    // Each row spoils one thing, so the failure can be traced to it. The numeral "3" as text is
    // not converted to a count, and 1 is not taken as true.
    QTest::addColumn<Json>("json");
    QTest::newRow("like count as text") << with(base(), "like_count", "3");
    QTest::newRow("media element no text") << with(base(), "media_urls", Json::array({1}));
    QTest::newRow("topics no list") << with(base(), "topics", "hiking");
    QTest::newRow("time no ISO text") << with(base(), "created_at", "yesterday");
    QTest::newRow("time a number") << with(base(), "created_at", 12);
    QTest::newRow("is_liked a number") << with(base(), "is_liked", 1);
    QTest::newRow("not an object") << Json::array();
}

void TestMomentRecords::wrongTypesFailTheRecord()
{
    QFETCH(Json, json);
    QString why;
    QVERIFY(!nimbrel::momentFromJson(json, &why));
    // A refusal must also come with a reason in the out-parameter.
    QVERIFY(!why.isEmpty());
    // One bad element fails the whole list.
    QVERIFY(!nimbrel::momentsFromJson(Json::array({base(), json})));
}

void TestMomentRecords::missingTimeIsNow()
{
    // The manual clock has to exist before the records are read, because a missing or null time is
    // filled with the current time during reading. With it in place, the comparison with
    // clock.now() is exact.
    nimbrel::test::ScopedManualClock clock;
    for (const Json &json : {without(base(), "created_at"), with(base(), "created_at", nullptr)}) {
        const std::optional<Moment> m = nimbrel::momentFromJson(json);
        QVERIFY(m);
        QCOMPARE(m->createdAt, clock.now());
        QCOMPARE(nimbrel::momentTimeAgo(m->createdAt), u"Just now"_s);
    }
    // A missing id is accepted and read as empty text, so callers may meet records without an id.
    const std::optional<Moment> missingId = nimbrel::momentFromJson(without(base(), "id"));
    QVERIFY(missingId);
    QCOMPARE(missingId->id, QString());
}

void TestMomentRecords::toJsonCarriesOnlyTheContent()
{
    Moment m;
    m.id = u"x"_s;
    m.content = u"Hi"_s;
    m.contentType = MomentContentType::Video;
    m.mediaUrls = {u"v.avi"_s};
    m.visibility = MomentVisibility::Private;
    // The whole object is compared, so an extra key would fail the test: the id set above must not
    // appear. Enums go out as numbers, Video as 3 and Private as 4; unset optionals are written as
    // null and the empty topic list as an empty array.
    const Json expected = {{"content", "Hi"},
                           {"content_type", 3},
                           {"media_urls", {"v.avi"}},
                           {"video_thumbnail", nullptr},
                           {"topics", Json::array()},
                           {"visibility", 4},
                           {"selected_contacts", nullptr}};
    QCOMPARE(m.toJson(), expected);
}

void TestMomentRecords::commentsAndTopics()
{
    const std::optional<Comment> c = Comment::fromJson({{"id", 9},
                                                        {"user_id", "u"},
                                                        {"user_avatar", ""},
                                                        {"content", "Nice"},
                                                        {"created_at", "2026-01-15T08:00:00Z"}});
    QVERIFY(c);
    QCOMPARE(c->id, u"9"_s);
    // As with moments, an empty avatar stays present and empty.
    QCOMPARE(c->userAvatar, std::optional(QString()));
    QVERIFY(!Comment::fromJson({{"like_count", "many"}}));

    const std::optional<Topic> t =
        Topic::fromJson({{"id", 3}, {"name", "hiking"}, {"post_count", 12}, {"is_hot", true}});
    QVERIFY(t);
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    QCOMPARE(*t, (Topic{u"3"_s, u"hiking"_s, 12, true}));
    // An empty object is a valid topic and equals a default-constructed one.
    QCOMPARE(*Topic::fromJson(Json::object()), Topic{});
}

void TestMomentRecords::timeAgo_data()
{
    // The seconds column is qint64, and QTest requires streamed values to have exactly the
    // column's type. That is why the constants are qint64 and the bare 59 below is cast.
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QString>("comment");

    constexpr qint64 kMinute = 60;
    constexpr qint64 kHour = 60 * kMinute;
    constexpr qint64 kDay = 24 * kHour;
    // The clock stands at 15 January 2026, 09:00 local time.
    QTest::newRow("in the future") << -5 * kMinute << u"Just now"_s << u"Just now"_s;
    QTest::newRow("59 s") << qint64(59) << u"Just now"_s << u"Just now"_s;
    QTest::newRow("1 min") << kMinute << u"1m ago"_s << u"1m ago"_s;
    // Units are rounded down: 3599 seconds is 59 full minutes, and 23 h 59 min is still 23 hours.
    QTest::newRow("59 min 59 s") << kHour - 1 << u"59m ago"_s << u"59m ago"_s;
    QTest::newRow("1 h") << kHour << u"1h ago"_s << u"1h ago"_s;
    QTest::newRow("23 h 59 min") << kDay - kMinute << u"23h ago"_s << u"23h ago"_s;
    QTest::newRow("6 days 23 h") << 7 * kDay - kHour << u"6d ago"_s << u"6d ago"_s;
    // From here the two formats part. At seven days a moment changes to weeks, while a comment
    // changes to a date, 15 January less 7 days being 1/8.
    QTest::newRow("7 days") << 7 * kDay << u"1w ago"_s << u"1/8"_s;
    // 29 days holds four full weeks, so a moment still reads "4w ago". One day later it shows a
    // date as well, 12/16.
    QTest::newRow("29 days") << 29 * kDay << u"4w ago"_s << u"12/17"_s;
    QTest::newRow("30 days") << 30 * kDay << u"12/16"_s << u"12/16"_s;
}

void TestMomentRecords::timeAgo()
{
    QFETCH(qint64, secondsAgo);
    nimbrel::test::ScopedManualClock clock;
    // A negative secondsAgo puts the time in the future, as the first row needs.
    const QDateTime created = clock.now().addSecs(-secondsAgo);
    QTEST(nimbrel::momentTimeAgo(created), "moment");
    QTEST(nimbrel::commentTimeAgo(created), "comment");
}

void TestMomentRecords::visibilityLabels()
{
    QCOMPARE(nimbrel::momentVisibilityLabel(MomentVisibility::Selected), u"Selected"_s);
    nimbrel::AppLocalizations::setCurrent(nimbrel::AppLanguage::zhCN);
    QCOMPARE(nimbrel::momentVisibilityLabel(MomentVisibility::Private), u"私密"_s);
    nimbrel::test::ScopedManualClock clock;
    // Forty days is past the limit for weeks, so a date is shown, in the form of the current
    // language: 15 January less 40 days is 6 December.
    QCOMPARE(nimbrel::momentTimeAgo(clock.now().addDays(-40)), u"12月6日"_s);
}

void TestMomentRecords::listOperationsKeepUntouchedRecords()
{
    QList<Moment> list;
    for (int i = 0; i < 4; ++i) {
        Moment m;
        m.id = u"m%1"_s.arg(i);
        // Odd positions belong to bob, so m1 and m3 are his, and removing them later leaves two
        // records.
        m.userId = i % 2 ? u"bob"_s : u"ann"_s;
        m.content = u"text %1"_s.arg(i);
        list.append(m);
    }
    const QList<Moment> liked =
        nimbrel::mapWhereId(list, u"m2"_s, [](const Moment &m) { return m.withLike(true, m.likeCount + 1); });
    QCOMPARE(liked.size(), 4);
    QVERIFY(liked[2].isLiked);
    // The other records share their texts with the old list.
    QCOMPARE(liked[1].content.constData(), list[1].content.constData());
    QCOMPARE(liked[1], list[1]);

    const QList<Moment> withoutBob =
        nimbrel::withoutWhere(list, [](const Moment &m) { return m.userId == u"bob"_s; });
    QCOMPARE(withoutBob.size(), 2);

    // The page ends up as m3, m0, m9, m9. Appended to m0, m1, m2, it must add m3 and a single m9:
    // m0 is already listed, and the second m9 repeats one from the same page. The record renamed
    // to m9 has the content of m1, so the id alone decides.
    QList<Moment> page = {list[3], list[0]};
    page.append(list[1]);
    page[2].id = u"m9"_s;
    page.append(page[2]);
    const QList<Moment> appended = nimbrel::appendUnlisted(list.mid(0, 3), page);
    QStringList ids;
    for (const Moment &m : appended) {
        ids.append(m.id);
    }
    QCOMPARE(ids, QStringList({u"m0"_s, u"m1"_s, u"m2"_s, u"m3"_s, u"m9"_s}));
}

void TestMomentRecords::structureHashFollowsOrderOnly()
{
    QList<Moment> list(3);
    list[0].id = u"a"_s;
    list[1].id = u"b"_s;
    list[2].id = u"c"_s;
    const quint64 hash = nimbrel::momentIdsHash(list);
    QList<Moment> liked = list;
    liked[1] = liked[1].withLike(true, 1);
    // A changed like keeps the hash, whereas swapping two records or dropping the last one must
    // change it.
    QCOMPARE(nimbrel::momentIdsHash(liked), hash);
    QList<Moment> swapped = list;
    swapped.swapItemsAt(0, 1);
    QVERIFY(nimbrel::momentIdsHash(swapped) != hash);
    QVERIFY(nimbrel::momentIdsHash(list.mid(0, 2)) != hash);
    QCOMPARE(nimbrel::firstIndexById(list).value(u"c"_s), 2);
}

void TestMomentRecords::equality_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("equal");
    QTest::newRow("a copy") << u"copy"_s << true;
    QTest::newRow("a copy with the same like") << u"same like"_s << true;
    QTest::newRow("a copy with another like count") << u"like"_s << false;
    QTest::newRow("another comment count") << u"comments"_s << false;
    // The lists in these two cases hold the same strings in newly built storage, and the records
    // are still expected to differ. Equality is therefore stricter than comparing contents, and
    // code that rebuilds a list unchanged yields an unequal record.
    QTest::newRow("equal pictures in another list") << u"media list"_s << false;
    QTest::newRow("equal topics in another list") << u"topics list"_s << false;
    // QDateTime's own comparison treats the same instant in two time specs as equal, so the
    // record's equality has to look further than that.
    QTest::newRow("the same instant in UTC") << u"utc"_s << false;
    QTest::newRow("another avatar") << u"avatar"_s << false;
    QTest::newRow("no audience vs an empty one") << u"audience"_s << false;
    // Reading the same JSON twice builds separate lists, so the two results are not equal even
    // though their contents match.
    QTest::newRow("read apart from the same record") << u"decoded"_s << false;
}

void TestMomentRecords::equality()
{
    QFETCH(QString, change);
    QFETCH(bool, equal);
    const Json record = {{"id", "m1"},
                         {"user_id", "7"},
                         {"user_name", "Ann"},
                         {"content", "hi"},
                         {"content_type", 2},
                         {"media_urls", Json::array({"/a.png", "/b.png"})},
                         {"topics", Json::array({"walks"})},
                         {"like_count", 3},
                         {"created_at", "2026-01-15T08:00:00Z"}};
    const std::optional<Moment> read = nimbrel::momentFromJson(record);
    QVERIFY(read);
    const Moment &a = *read;
    // Copying shares the lists with the original, which is what makes the plain copy equal. The
    // "copy" row matches no branch below and leaves b as it is here.
    Moment b = a;
    if (change == u"same like"_s) {
        b = a.withLike(a.isLiked, a.likeCount);
    } else if (change == u"like"_s) {
        b = a.withLike(true, a.likeCount + 1);
    } else if (change == u"comments"_s) {
        b = a.withCommentCount(a.commentCount + 1);
    } else if (change == u"media list"_s) {
        b.mediaUrls = QStringList(a.mediaUrls.cbegin(), a.mediaUrls.cend());
    } else if (change == u"topics list"_s) {
        b.topics = QStringList(a.topics.cbegin(), a.topics.cend());
    } else if (change == u"utc"_s) {
        b.createdAt = a.createdAt.toUTC();
        // Confirms that both times are the same instant, so the expected difference can come only
        // from the time spec.
        QCOMPARE(b.createdAt.toMSecsSinceEpoch(), a.createdAt.toMSecsSinceEpoch());
    } else if (change == u"avatar"_s) {
        b.userAvatar = u"https://api.example.org/ann.png"_s;
    } else if (change == u"audience"_s) {
        b.selectedContacts = QStringList();
    } else if (change == u"decoded"_s) {
        b = *nimbrel::momentFromJson(record);
    }
    QCOMPARE(a == b, equal);
    if (equal) {
        // Equal records must have equal hashes. Unequal ones may collide, so nothing is checked
        // for them.
        QCOMPARE(qHash(a), qHash(b));
    }
}

// The class with Q_OBJECT is declared in this .cpp file, so the moc output has to be included
// after it, as the next line does.
NIMBREL_TEST_MAIN(TestMomentRecords)
#include "tst_moment_records.moc"
