#pragma once

// The SQL text of the store's engine: the tables and indexes of a collection, the statements that
// put and delete records, and the select or delete of a query with its parameters in order.
// Identifiers come from the compiled-in schemas only; every value is a bound parameter.
//
//   const StoreResult<SqlText> sql = StoreSql::select(messageModelSchema(), query.definition());
//   // sql.value().sql: SELECT "storeId", "data" FROM "MessageModel" WHERE "chatId" = ?1 ...

#include "core/services/storage/query_definition.h"
#include "core/services/storage/store_result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace nimbrel::storage {

struct CollectionSchema;

struct SqlText {
    QString sql;
    QList<QueryValue> params;
};

class StoreSql {
public:
    // The record's key and its bytes, the first two columns of every table.
    static const QString kKeyColumn;
    static const QString kDataColumn;
    // The SQL function the engine registers for case-insensitive containment inside a record's
    // text: (record bytes, slot offset, case-folded needle) -> 1 or 0.
    static const QString kTextContainsFunction;
    // (record bytes, slot offset) -> the case-folded text, or NULL when absent or unreadable.
    static const QString kFoldedTextFunction;

    static QString quoted(QStringView identifier);

    // CREATE TABLE, then one CREATE INDEX per index the collection keeps.
    static QStringList createStatements(const CollectionSchema &schema);
    // INSERT OR REPLACE of key (?1), bytes (?2) and the columns (?3...) in schema order.
    static QString putStatement(const CollectionSchema &schema);
    static QString deleteKeyStatement(const CollectionSchema &schema);
    static QString clearStatement(const CollectionSchema &schema);

    // The key and bytes of the matching records in the query's order; with `passOverDeleted`, records
    // deleted and waiting for their purge are passed over (see purgeTable()).
    static StoreResult<SqlText> select(const CollectionSchema &schema, const QueryDefinition &query,
                                       bool passOverDeleted = false);
    // Deletes the matching records; with a limit, the first n of them in sort order.
    static StoreResult<SqlText> deleteWhere(const CollectionSchema &schema, const QueryDefinition &query);

    // A collection with text indexes deletes records by query in two steps: the keys of the records
    // go into this table, which hides the records from every select made with `passOverDeleted` at
    // once, and a purge later removes the records, their text index rows and their keys in small
    // steps. A record put again, or deleted by key, leaves the table.
    static QString purgeTable(const CollectionSchema &schema);
    static QString createPurgeTableStatement(const CollectionSchema &schema);
    // Adds the keys of the matching records; with a limit, of the first n of them in sort order that
    // are not deleted yet.
    static StoreResult<SqlText> deleteForPurge(const CollectionSchema &schema, const QueryDefinition &query);
    // Takes the key ?1 out of the table; empties it.
    static QString undeleteKeyStatement(const CollectionSchema &schema);
    static QString clearPurgeStatement(const CollectionSchema &schema);
    // One step of the purge: the first ?1 deleted keys in key order leave every text index (each
    // row forgotten by the folded text of the stored record, in row order), then the records, then
    // the table. Nothing before the last statement changes which keys the step takes.
    static QStringList purgeStepStatements(const CollectionSchema &schema);
    // 1 while deleted records wait for their purge, else 0.
    static QString purgeLeftStatement(const CollectionSchema &schema);

    // The text index of a property (see text_index.h): an FTS5 table whose rows are numbered as
    // they come, and a table of each record's row number there.
    static QString textIndexTable(const CollectionSchema &schema, QStringView property);
    static QString textIndexDocsTable(const CollectionSchema &schema, QStringView property);
    static QStringList createTextIndexStatements(const CollectionSchema &schema, QStringView property);
    // Indexes the folded text ?2 as the row ?1.
    static QString textIndexInsertStatement(const CollectionSchema &schema, QStringView property);
    // Takes the row ?1, whose folded text is ?2, out of the index.
    static QString textIndexForgetStatement(const CollectionSchema &schema, QStringView property);
    // The row number of the record with the key ?1; sets it to ?2; drops it.
    static QString textIndexDocOfStatement(const CollectionSchema &schema, QStringView property);
    static QString textIndexSetDocStatement(const CollectionSchema &schema, QStringView property);
    static QString textIndexDropDocStatement(const CollectionSchema &schema, QStringView property);
    // The highest row number given so far (0 for none).
    static QString textIndexLastDocStatement(const CollectionSchema &schema, QStringView property);
    // The stored bytes of the record with the key ?1.
    static QString recordBytesStatement(const CollectionSchema &schema);
    // Numbers and indexes every stored record.
    static QStringList textIndexFillStatements(const CollectionSchema &schema, QStringView property);
    static QStringList textIndexClearStatements(const CollectionSchema &schema, QStringView property);
    // The number of records the index match ?1 finds, counted up to ?2.
    static QString textIndexCountStatement(const CollectionSchema &schema, QStringView property);
    // The select of the query with the records of its containment condition number `condition`
    // drawn from the property's text index; the same records as select().
    static StoreResult<SqlText> selectThroughTextIndex(const CollectionSchema &schema,
                                                       const QueryDefinition &query, int condition,
                                                       bool passOverDeleted = false);

private:
    static StoreResult<SqlText> clauses(const CollectionSchema &schema, const QueryDefinition &query,
                                        int indexedCondition = -1, bool passOverDeleted = false);
};

} // namespace nimbrel::storage
