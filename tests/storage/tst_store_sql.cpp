/*
 * Compares the SQL text that StoreSql builds from collection schemas and query definitions with
 * exact expected strings; no database is opened. Queries come from the typed builders, and
 * definition() turns them into the plain data that StoreSql reads. The select tests also compare
 * the bound parameters, whose order must match the numbered placeholders. Because whole strings
 * are compared, even a change of spacing or column order fails.
 */
#include "support/test_main.h"

#include <core/services/storage/local_database.h>
#include <core/services/storage/store_sql.h>

using namespace nimbrel::storage;
using namespace Qt::StringLiterals;

namespace {

// The content's slot: behind N and six three-byte text slots.
constexpr int kContentSlot = 20;

// Flattens the variant type into QVariant so that lists can be compared; a value that is neither
// text nor number becomes an invalid QVariant, which stands for null.
QVariantList variants(const QList<QueryValue> &params)
{
    QVariantList out;
    for (const QueryValue &value : params) {
        if (const auto *text = std::get_if<QString>(&value)) {
            out.append(*text);
        } else if (const auto *number = std::get_if<qint64>(&value)) {
            out.append(*number);
        } else {
            out.append(QVariant());
        }
    }
    return out;
}

// A query on a property the collection keeps no column for.
class SenderNameQuery : public MessageModelQuery {
public:
    // The condition is added on construction, so definition() carries it without any further call.
    SenderNameQuery() { where(u"senderName"_s, QueryCondition::Op::Equal, u"Ann"_s); }
};

} // namespace

// Qt Test pairs each _data slot with the slot of the same name and runs that one once per row.
class TestStoreSql : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tablesKeepOnlyQueriedColumnsAndIndexes_data();
    void tablesKeepOnlyQueriedColumnsAndIndexes();
    void putBindsKeyBytesAndColumns();
    void selects_data();
    void selects();
    void deletes_data();
    void deletes();
    void unservableQueriesFail();
};

void TestStoreSql::tablesKeepOnlyQueriedColumnsAndIndexes_data()
{
    QTest::addColumn<const CollectionSchema *>("schema");
    QTest::addColumn<QStringList>("statements");

    // Literals with no comma between them join into one statement, so this row expects four: the
    // table and three indexes. The index on chatId and createdAt fits the paged queries below,
    // which filter by the first and sort by the second.
    QTest::newRow("messages: no copy of the content")
        << &messageModelSchema()
        << QStringList{
               uR"(CREATE TABLE IF NOT EXISTS "MessageModel" (storeId INTEGER PRIMARY KEY, data BLOB, "id" TEXT, )"
               uR"("chatId" TEXT, "createdAt" INTEGER))"_s,
               uR"(CREATE UNIQUE INDEX IF NOT EXISTS "MessageModel_id" ON "MessageModel" ("id"))"_s,
               uR"(CREATE INDEX IF NOT EXISTS "MessageModel_chatId_createdAt" ON "MessageModel" ("chatId", )"
               uR"("createdAt"))"_s,
               uR"(CREATE INDEX IF NOT EXISTS "MessageModel_createdAt" ON "MessageModel" ("createdAt"))"_s,
           };
    QTest::newRow("conversations")
        << &chatModelSchema()
        << QStringList{
               uR"(CREATE TABLE IF NOT EXISTS "ChatModel" (storeId INTEGER PRIMARY KEY, data BLOB, "id" TEXT, )"
               uR"("lastMessageTime" INTEGER))"_s,
               uR"(CREATE UNIQUE INDEX IF NOT EXISTS "ChatModel_id" ON "ChatModel" ("id"))"_s,
               uR"(CREATE INDEX IF NOT EXISTS "ChatModel_lastMessageTime" ON "ChatModel" ("lastMessageTime"))"_s,
           };
    // No "id" column and no unique index here, unlike the other two collections.
    QTest::newRow("users: the contact filter only")
        << &userModelSchema()
        << QStringList{
               uR"(CREATE TABLE IF NOT EXISTS "UserModel" (storeId INTEGER PRIMARY KEY, data BLOB, )"
               uR"("isContact" INTEGER))"_s,
               uR"(CREATE INDEX IF NOT EXISTS "UserModel_isContact" ON "UserModel" ("isContact"))"_s,
           };
}

void TestStoreSql::tablesKeepOnlyQueriedColumnsAndIndexes()
{
    QFETCH(const CollectionSchema *, schema);
    QFETCH(QStringList, statements);
    // The order counts as well: the table has to exist before its indexes are created.
    QCOMPARE(StoreSql::createStatements(*schema), statements);
}

void TestStoreSql::putBindsKeyBytesAndColumns()
{
    // ?1 is the key, ?2 the record's bytes, and the columns follow in table order. OR REPLACE also
    // acts on the unique index, so a row with the same "id" under another storeId is replaced
    // instead of duplicated.
    QCOMPARE(StoreSql::putStatement(messageModelSchema()),
             uR"(INSERT OR REPLACE INTO "MessageModel" (storeId, data, "id", "chatId", "createdAt") )"
             uR"(VALUES (?1, ?2, ?3, ?4, ?5))"_s);
    QCOMPARE(StoreSql::deleteKeyStatement(messageModelSchema()),
             uR"(DELETE FROM "MessageModel" WHERE storeId = ?1)"_s);
}

void TestStoreSql::selects_data()
{
    QTest::addColumn<QueryDefinition>("query");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");

    const QString select = uR"(SELECT storeId, data FROM "MessageModel")"_s;
    // 1000 ms is bound as 1000000 in the older-page row, so times are stored in microseconds.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
    // The limit is a bound parameter too. storeId follows the sort direction and settles the order
    // of messages with equal times.
    QTest::newRow("newest page")
        << MessageModelQuery().chatIdEqualTo(u"c1"_s).sortByCreatedAtDesc().limit(30).definition()
        << select + uR"( WHERE "chatId" = ?1 ORDER BY "createdAt" DESC, storeId DESC LIMIT ?2)"_s
        << QVariantList{u"c1"_s, qint64(30)};
    QTest::newRow("older page")
        << MessageModelQuery().chatIdEqualTo(u"c1"_s).createdAtLessThan(t).sortByCreatedAtDesc().definition()
        << select + uR"( WHERE "chatId" = ?1 AND "createdAt" < ?2 ORDER BY "createdAt" DESC, storeId DESC)"_s
        << QVariantList{u"c1"_s, qint64(1000000)};
    // An invalid time is bound as null, and in SQL a comparison with null is true for no row.
    QTest::newRow("invalid time matches nothing")
        << MessageModelQuery().createdAtLessThan(QDateTime()).definition()
        << select + uR"( WHERE "createdAt" < ?1 ORDER BY storeId)"_s << QVariantList{QVariant()};
    // The content has no column, so the search function reads the data blob at slot 20. The limit
    // of -5 is bound as 0, because SQLite takes a negative LIMIT as no limit at all.
    QTest::newRow("search inside the record, needle folded")
        << MessageModelQuery().contentContains(u"ÄBC"_s).sortByCreatedAtDesc().limit(-5).definition()
        << select + u" WHERE store_text_contains(data, %1, ?1) ORDER BY \"createdAt\" DESC, storeId DESC "
                    u"LIMIT ?2"_s.arg(kContentSlot)
        << QVariantList{u"äbc"_s, qint64(0)};
    QTest::newRow("all in key order")
        << MessageModelQuery().definition() << select + u" ORDER BY storeId"_s << QVariantList{};
}

void TestStoreSql::selects()
{
    QFETCH(QueryDefinition, query);
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);

    const StoreResult<SqlText> built = StoreSql::select(*query.collection, query);
    QVERIFY2(built.ok(), qPrintable(built.error()));
    QCOMPARE(built.value().sql, sql);
    QCOMPARE(variants(built.value().params), params);
}

void TestStoreSql::deletes_data()
{
    QTest::addColumn<QueryDefinition>("query");
    QTest::addColumn<QString>("sql");

    // Without a limit the order cannot change which rows go, so ORDER BY is dropped.
    QTest::newRow("every match, sort left out")
        << MessageModelQuery().chatIdEqualTo(u"c1"_s).sortByCreatedAtDesc().definition()
        << uR"(DELETE FROM "MessageModel" WHERE "chatId" = ?1)"_s;
    // With a limit the order decides which rows go, so an inner select first picks the keys of the
    // ten newest messages.
    QTest::newRow("the first n in sort order")
        << MessageModelQuery().chatIdEqualTo(u"c1"_s).sortByCreatedAtDesc().limit(10).definition()
        << uR"(DELETE FROM "MessageModel" WHERE storeId IN (SELECT storeId FROM "MessageModel" WHERE "chatId" = ?1 )"
           uR"(ORDER BY "createdAt" DESC, storeId DESC LIMIT ?2))"_s;
}

void TestStoreSql::deletes()
{
    QFETCH(QueryDefinition, query);
    QFETCH(QString, sql);

    const StoreResult<SqlText> built = StoreSql::deleteWhere(*query.collection, query);
    QVERIFY2(built.ok(), qPrintable(built.error()));
    QCOMPARE(built.value().sql, sql);
}

void TestStoreSql::unservableQueriesFail()
{
    QueryDefinition unfiltered = SenderNameQuery().definition();
    QVERIFY(StoreSql::select(messageModelSchema(), unfiltered)
                .error()
                .contains(u"cannot filter on senderName"_s));
    // The delete has to fail as well: leaving out the unknown condition would turn it into a
    // delete of every message.
    QVERIFY(!StoreSql::deleteWhere(messageModelSchema(), unfiltered).ok());

    QueryDefinition unsorted = MessageModelQuery().definition();
    unsorted.sort = QuerySort{u"senderName"_s, SortOrder::Ascending};
    QVERIFY(
        StoreSql::select(messageModelSchema(), unsorted).error().contains(u"cannot sort by senderName"_s));

    // The condition is appended by hand, past the typed builder, to ask for a text search in seq.
    QueryDefinition notText = MessageModelQuery().definition();
    notText.conditions.append({u"seq"_s, QueryCondition::Op::ContainsIgnoringCase, u"1"_s});
    QVERIFY(StoreSql::select(messageModelSchema(), notText).error().contains(u"cannot search in seq"_s));
}

NIMBREL_TEST_MAIN(TestStoreSql)
#include "tst_store_sql.moc"
