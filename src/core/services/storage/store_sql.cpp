/*
 * Builds the SQL text for a collection: its tables, queries, text indexes and delayed deletion.
 * Nothing is run here; query values stay out of the text as numbered parameters, listed beside it
 * in SqlText. A record is one row of key and bytes, plus columns to filter and sort on. A text
 * index is a pair of tables, the index and a map from a record's key to its index row, which have
 * to change together. A record deleted for purge stays stored, its key listed in the purge table,
 * until a purge step removes it.
 */
#include "core/services/storage/store_sql.h"

#include "core/services/storage/collection_schema.h"
#include "core/services/storage/record_writer.h"
#include "core/services/storage/text_index.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {

const QString StoreSql::kKeyColumn = u"storeId"_s;
const QString StoreSql::kDataColumn = u"data"_s;
const QString StoreSql::kTextContainsFunction = u"store_text_contains"_s;
const QString StoreSql::kFoldedTextFunction = u"store_folded_text"_s;

// The name must hold no double quote, as none is escaped here.
QString StoreSql::quoted(QStringView identifier)
{
    // Quoting keeps names like "id" plain identifiers.
    return u'"' + identifier.toString() + u'"';
}

// The table comes first, since the indexes refer to it. Each statement has IF NOT EXISTS, so the
// list can be run again at every open; it adds missing indexes but does not alter an existing
// table.
QStringList StoreSql::createStatements(const CollectionSchema &schema)
{
    const QString table = quoted(schema.name);
    // No NOT NULL on the bytes (the engine never writes none): with it SQLite takes a far slower
    // path for INSERT OR REPLACE, about three times the cost of a put.
    QStringList definitions{kKeyColumn + u" INTEGER PRIMARY KEY"_s, kDataColumn + u" BLOB"_s};
    for (const ColumnSchema &column : schema.columns) {
        definitions.append(quoted(column.name) +
                           (column.kind == ColumnKind::Integer ? u" INTEGER"_s : u" TEXT"_s));
    }
    QStringList out{u"CREATE TABLE IF NOT EXISTS "_s + table + u" ("_s + definitions.join(u", "_s) + u')'};
    for (const IndexSchema &index : schema.indexes) {
        // An index that no query uses would only make writes slower, so it is not created, even
        // when it is marked unique.
        if (!schema.isQueried(index)) {
            continue;
        }
        QStringList parts;
        for (const IndexPartSchema &part : index.parts) {
            parts.append(quoted(part.property));
        }
        out.append(u"CREATE "_s + (index.unique ? u"UNIQUE "_s : QString()) + u"INDEX IF NOT EXISTS "_s +
                   quoted(schema.name + u'_' + index.name) + u" ON "_s + table + u" ("_s +
                   parts.join(u", "_s) + u')');
    }
    for (const QStringList &columns : schema.filterIndexes) {
        QStringList quotedColumns;
        for (const QString &column : columns) {
            quotedColumns.append(quoted(column));
        }
        // The name is made of the columns in order: a collection "notes" with the columns "a" and
        // "b" gets "notes_a_b".
        out.append(u"CREATE INDEX IF NOT EXISTS "_s + quoted(schema.name + u'_' + columns.join(u'_')) +
                   u" ON "_s + table + u" ("_s + quotedColumns.join(u", "_s) + u')');
    }
    return out;
}

// Parameter 1 is the key, 2 the bytes, and the columns follow from 3 in the schema's order, which
// the binding has to keep. REPLACE removes any row that has the same key or collides in a unique
// index, so a put can remove a record with another key. The text indexes are not touched by it.
QString StoreSql::putStatement(const CollectionSchema &schema)
{
    QStringList columns{kKeyColumn, kDataColumn};
    QStringList params{u"?1"_s, u"?2"_s};
    for (const ColumnSchema &column : schema.columns) {
        columns.append(quoted(column.name));
        // The list already holds two entries at the first column, which therefore becomes ?3.
        params.append(u'?' + QString::number(params.size() + 1));
    }
    return u"INSERT OR REPLACE INTO "_s + quoted(schema.name) + u" ("_s + columns.join(u", "_s) +
           u") VALUES ("_s + params.join(u", "_s) + u')';
}

// Removes the row alone. The text index entries need their own statements, and the record's old
// text must be read before it is gone.
QString StoreSql::deleteKeyStatement(const CollectionSchema &schema)
{
    return u"DELETE FROM "_s + quoted(schema.name) + u" WHERE "_s + kKeyColumn + u" = ?1"_s;
}

QString StoreSql::clearStatement(const CollectionSchema &schema)
{
    return u"DELETE FROM "_s + quoted(schema.name);
}

// Builds everything after the table name: WHERE, ORDER BY and LIMIT. A parameter's number is the
// size of the list plus one, so each value must be appended right after its placeholder is used.
// One equality and a limit give WHERE "a" = ?1 ORDER BY storeId LIMIT ?2. `indexedCondition` is
// the position of the condition to answer through its text index; -1 matches none.
StoreResult<SqlText> StoreSql::clauses(const CollectionSchema &schema, const QueryDefinition &query,
                                       int indexedCondition, bool passOverDeleted)
{
    SqlText out;
    QStringList conditions;
    for (int i = 0; i < query.conditions.size(); ++i) {
        const QueryCondition &condition = query.conditions[i];
        QString param = u'?' + QString::number(out.params.size() + 1);
        if (condition.op == QueryCondition::Op::ContainsIgnoringCase) {
            // Tested inside the record's bytes: the text is stored once, in the record.
            const int id = schema.propertyId(condition.property);
            if (id < 0 || schema.properties[id].type != StoredType::Text) {
                return StoreStatus::failure(u"collection "_s + schema.name + u" cannot search in "_s +
                                            condition.property);
            }
            const auto *needle = std::get_if<QString>(&condition.value);
            if (i == indexedCondition) {
                if (!needle || !schema.textIndexes.contains(condition.property)) {
                    return StoreStatus::failure(u"collection "_s + schema.name +
                                                u" has no text index for "_s + condition.property);
                }
                // The index narrows the records down; the test below keeps the answer exact.
                const QString index = quoted(textIndexTable(schema, condition.property));
                conditions.append(kKeyColumn + u" IN (SELECT "_s + kKeyColumn + u" FROM "_s +
                                  quoted(textIndexDocsTable(schema, condition.property)) +
                                  u" WHERE docId IN (SELECT rowid FROM "_s + index + u" WHERE "_s + index +
                                  u" MATCH "_s + param + u"))"_s);
                // This condition takes two parameters. As the first of a query it has the index
                // expression in ?1 and the folded needle in ?2, so the placeholder is numbered
                // anew after the append.
                out.params.append(textIndexMatch(toStoredUtf8(needle->toCaseFolded())));
                param = u'?' + QString::number(out.params.size() + 1);
            }
            // The property's offset within the record is written into the SQL as a number, so the
            // text differs by property but not by needle, and a cached statement can serve other
            // needles.
            conditions.append(kTextContainsFunction + u'(' + kDataColumn + u", "_s +
                              QString::number(schema.offsets[id]) + u", "_s + param + u')');
            if (needle) {
                out.params.append(needle->toCaseFolded());
            } else {
                out.params.append(condition.value);
            }
            continue;
        }
        // The type of the value picks the column: a string needs a text column, and every other
        // value an integer one. A mismatch fails the query below instead of comparing across
        // types.
        const ColumnSchema *column = std::holds_alternative<QString>(condition.value)
                                         ? schema.column(condition.property, ColumnKind::Text)
                                         : schema.column(condition.property, ColumnKind::Integer);
        if (!column) {
            return StoreStatus::failure(u"collection "_s + schema.name + u" cannot filter on "_s +
                                        condition.property);
        }
        // Every operator other than LessThan ends up as an equality here, so a new one needs its
        // own case.
        const QString op = condition.op == QueryCondition::Op::LessThan ? u" < "_s : u" = "_s;
        conditions.append(quoted(column->name) + op + param);
        out.params.append(condition.value);
    }
    // The outer key is qualified with the collection's table, because a bare storeId inside the
    // subquery would mean the purge table's own column, and the test would then hold for any
    // listed key.
    if (passOverDeleted) {
        // One look-up by key per record the query meets.
        conditions.append(u"NOT EXISTS (SELECT 1 FROM "_s + quoted(purgeTable(schema)) +
                          u" AS deleted WHERE deleted."_s + kKeyColumn + u" = "_s + quoted(schema.name) +
                          u'.' + kKeyColumn + u')');
    }
    if (!conditions.isEmpty()) {
        out.sql += u" WHERE "_s + conditions.join(u" AND "_s);
    }
    if (query.sort) {
        const QString direction = query.sort->order == SortOrder::Descending ? u" DESC"_s : u" ASC"_s;
        // Unlike a filter, a sort has no value to tell the type, so the integer column is tried
        // first and then the text one.
        const ColumnSchema *column = schema.column(query.sort->property, ColumnKind::Integer);
        if (!column) {
            column = schema.column(query.sort->property, ColumnKind::Text);
        }
        if (!column) {
            return StoreStatus::failure(u"collection "_s + schema.name + u" cannot sort by "_s +
                                        query.sort->property);
        }
        // Ties follow the key in the same direction, which the index gives for free. SQLite
        // keeps NULL (an absent value) below every value: last when descending.
        out.sql += u" ORDER BY "_s + quoted(column->name) + direction + u", "_s + kKeyColumn + direction;
    } else {
        out.sql += u" ORDER BY "_s + kKeyColumn;
    }
    if (query.limit) {
        out.sql += u" LIMIT ?"_s + QString::number(out.params.size() + 1);
        // SQLite takes a negative LIMIT as no limit at all, so -1 is bound as 0 and yields no
        // rows.
        out.params.append(std::max<qint64>(*query.limit, 0));
    }
    return out;
}

StoreResult<SqlText> StoreSql::select(const CollectionSchema &schema, const QueryDefinition &query,
                                      bool passOverDeleted)
{
    StoreResult<SqlText> sql = clauses(schema, query, -1, passOverDeleted);
    if (sql.ok()) {
        sql.value().sql = u"SELECT "_s + kKeyColumn + u", "_s + kDataColumn + u" FROM "_s +
                          quoted(schema.name) + sql.value().sql;
    }
    return sql;
}

// The limited form goes through a subquery, since SQLite accepts ORDER BY and LIMIT on a DELETE
// only when built with that option. The other form cuts the clauses at the first ORDER BY; the
// conditions built above contain none, and the values are bound, so a searched text cannot move
// the cut.
StoreResult<SqlText> StoreSql::deleteWhere(const CollectionSchema &schema, const QueryDefinition &query)
{
    StoreResult<SqlText> sql = clauses(schema, query);
    if (!sql.ok()) {
        return sql;
    }
    const QString table = quoted(schema.name);
    // Without a limit the sort does not matter; with one, the first n in sort order go.
    sql.value().sql = query.limit
                          ? u"DELETE FROM "_s + table + u" WHERE "_s + kKeyColumn + u" IN (SELECT "_s +
                                kKeyColumn + u" FROM "_s + table + sql.value().sql + u')'
                          : u"DELETE FROM "_s + table + sql.value().sql.section(u" ORDER BY "_s, 0, 0);
    return sql;
}

// `condition` is a position in the query's conditions and must name a ContainsIgnoringCase one for
// the index to be used. Any other containing conditions are still tested record by record.
StoreResult<SqlText> StoreSql::selectThroughTextIndex(const CollectionSchema &schema,
                                                      const QueryDefinition &query, int condition,
                                                      bool passOverDeleted)
{
    StoreResult<SqlText> sql = clauses(schema, query, condition, passOverDeleted);
    if (sql.ok()) {
        sql.value().sql = u"SELECT "_s + kKeyColumn + u", "_s + kDataColumn + u" FROM "_s +
                          quoted(schema.name) + sql.value().sql;
    }
    return sql;
}

QString StoreSql::textIndexTable(const CollectionSchema &schema, QStringView property)
{
    return schema.name + u'_' + property.toString() + u"_text"_s;
}

QString StoreSql::textIndexDocsTable(const CollectionSchema &schema, QStringView property)
{
    return schema.name + u'_' + property.toString() + u"_docs"_s;
}

// The unique index on docId serves the way back from a matched index row to its record, which
// clauses() takes; the primary key serves the way from record to index row.
QStringList StoreSql::createTextIndexStatements(const CollectionSchema &schema, QStringView property)
{
    // Contentless (the text lives in the record), without per-row sizes (nothing is ranked) and
    // without places (a needle's pieces are looked for one by one and the record's text decides).
    // Its rows are numbered in the order they come, which packs the index four times tighter and
    // writes it three times faster than the records' scattered keys would.
    const QString docs = quoted(textIndexDocsTable(schema, property));
    return {u"CREATE VIRTUAL TABLE IF NOT EXISTS "_s + quoted(textIndexTable(schema, property)) +
                u" USING fts5(text, content='', columnsize=0, detail=none, tokenize='"_s +
                QString::fromLatin1(kTextGramsTokenizer) + u"')"_s,
            u"CREATE TABLE IF NOT EXISTS "_s + docs + u" ("_s + kKeyColumn +
                u" INTEGER PRIMARY KEY, docId INTEGER NOT NULL)"_s,
            u"CREATE UNIQUE INDEX IF NOT EXISTS "_s +
                quoted(textIndexDocsTable(schema, property) + u"_docId"_s) + u" ON "_s + docs +
                u" (docId)"_s};
}

// Parameter 1 is the docId, not the record's key. The same number has to be stored with
// textIndexSetDocStatement(), or a match leads to no record.
QString StoreSql::textIndexInsertStatement(const CollectionSchema &schema, QStringView property)
{
    return u"INSERT INTO "_s + quoted(textIndexTable(schema, property)) + u" (rowid, text) VALUES (?1, ?2)"_s;
}

// Parameter 2 must be exactly the text indexed under this docId, folded the same way. With other
// text, FTS5 removes the wrong entries and leaves stale ones behind.
QString StoreSql::textIndexForgetStatement(const CollectionSchema &schema, QStringView property)
{
    // A contentless index forgets a row when told the text it was given. One row per statement: a
    // statement that may write several rows opens a savepoint, at which FTS5 writes out everything
    // it holds, which would cost a segment per record.
    const QString index = quoted(textIndexTable(schema, property));
    return u"INSERT INTO "_s + index + u" ("_s + index + u", rowid, text) VALUES ('delete', ?1, ?2)"_s;
}

QString StoreSql::textIndexDocOfStatement(const CollectionSchema &schema, QStringView property)
{
    return u"SELECT docId FROM "_s + quoted(textIndexDocsTable(schema, property)) + u" WHERE "_s +
           kKeyColumn + u" = ?1"_s;
}

// Replacing forgets the key's former docId, so the old index row has to be forgotten before this
// runs.
QString StoreSql::textIndexSetDocStatement(const CollectionSchema &schema, QStringView property)
{
    return u"INSERT OR REPLACE INTO "_s + quoted(textIndexDocsTable(schema, property)) + u" ("_s +
           kKeyColumn + u", docId) VALUES (?1, ?2)"_s;
}

QString StoreSql::textIndexDropDocStatement(const CollectionSchema &schema, QStringView property)
{
    return u"DELETE FROM "_s + quoted(textIndexDocsTable(schema, property)) + u" WHERE "_s + kKeyColumn +
           u" = ?1"_s;
}

// An empty table gives 0, so the number after the result is free in every case and numbering
// starts at 1, as it does in the fill.
QString StoreSql::textIndexLastDocStatement(const CollectionSchema &schema, QStringView property)
{
    return u"SELECT coalesce(max(docId), 0) FROM "_s + quoted(textIndexDocsTable(schema, property));
}

QString StoreSql::recordBytesStatement(const CollectionSchema &schema)
{
    return u"SELECT "_s + kDataColumn + u" FROM "_s + quoted(schema.name) + u" WHERE "_s + kKeyColumn +
           u" = ?1"_s;
}

// Numbers the records by key from 1, then indexes them by that number: keys 7, 19 and 40 get
// docIds 1, 2 and 3. The second statement reads the rows of the first, so the order matters. The
// map must be empty, as a plain INSERT fails on a key or docId already there, and the property
// must exist in the schema, as its id is used unchecked.
QStringList StoreSql::textIndexFillStatements(const CollectionSchema &schema, QStringView property)
{
    const int offset = schema.offsets[schema.propertyId(property)];
    const QString docs = quoted(textIndexDocsTable(schema, property));
    return {u"INSERT INTO "_s + docs + u" ("_s + kKeyColumn + u", docId) SELECT "_s + kKeyColumn +
                u", row_number() OVER (ORDER BY "_s + kKeyColumn + u") FROM "_s + quoted(schema.name),
            u"INSERT INTO "_s + quoted(textIndexTable(schema, property)) +
                u" (rowid, text) SELECT d.docId, "_s + kFoldedTextFunction + u"(t."_s + kDataColumn +
                u", "_s + QString::number(offset) + u") FROM "_s + docs + u" AS d JOIN "_s +
                quoted(schema.name) + u" AS t USING ("_s + kKeyColumn + u") ORDER BY d.docId"_s};
}

// 'delete-all' empties a contentless index without being told the old texts. The map is emptied
// with it, or its keys would point at index rows that no longer exist or are given to other
// records later.
QStringList StoreSql::textIndexClearStatements(const CollectionSchema &schema, QStringView property)
{
    const QString index = quoted(textIndexTable(schema, property));
    return {u"INSERT INTO "_s + index + u" ("_s + index + u") VALUES ('delete-all')"_s,
            u"DELETE FROM "_s + quoted(textIndexDocsTable(schema, property))};
}

// Counts at most ?2 matches, so the cost stays bounded: with 5000 matching rows and a limit of 100
// the answer is 100. These are rows of the index, which may be more than the records that pass the
// exact test.
QString StoreSql::textIndexCountStatement(const CollectionSchema &schema, QStringView property)
{
    const QString index = quoted(textIndexTable(schema, property));
    return u"SELECT count(*) FROM (SELECT 1 FROM "_s + index + u" WHERE "_s + index +
           u" MATCH ?1 LIMIT ?2)"_s;
}

QString StoreSql::purgeTable(const CollectionSchema &schema)
{
    return schema.name + u"_purge"_s;
}

QString StoreSql::createPurgeTableStatement(const CollectionSchema &schema)
{
    return u"CREATE TABLE IF NOT EXISTS "_s + quoted(purgeTable(schema)) + u" ("_s + kKeyColumn +
           u" INTEGER PRIMARY KEY)"_s;
}

// Lists the keys in the purge table and leaves the records in place. With keys 1, 2 and 3, key 1
// already listed and a limit of 2, it takes 2 and 3; without passing over, it would pick 1 and 2
// and list just one more.
StoreResult<SqlText> StoreSql::deleteForPurge(const CollectionSchema &schema, const QueryDefinition &query)
{
    // Without a limit the order does not matter, and keys deleted before are left as they are (a
    // select that passes over them would read the table it writes, which SQLite copies first); with
    // a limit the first n in sort order that are not deleted yet are taken.
    StoreResult<SqlText> sql = clauses(schema, query, -1, bool(query.limit));
    if (!sql.ok()) {
        return sql;
    }
    const QString where = query.limit ? sql.value().sql : sql.value().sql.section(u" ORDER BY "_s, 0, 0);
    sql.value().sql = u"INSERT OR IGNORE INTO "_s + quoted(purgeTable(schema)) + u" ("_s + kKeyColumn +
                      u") SELECT "_s + kKeyColumn + u" FROM "_s + quoted(schema.name) + where;
    return sql;
}

// Needed when a deleted key is written again: while it is listed, queries that pass over deleted
// records hide the new record, and a later purge step would remove it.
QString StoreSql::undeleteKeyStatement(const CollectionSchema &schema)
{
    return u"DELETE FROM "_s + quoted(purgeTable(schema)) + u" WHERE "_s + kKeyColumn + u" = ?1"_s;
}

QString StoreSql::clearPurgeStatement(const CollectionSchema &schema)
{
    return u"DELETE FROM "_s + quoted(purgeTable(schema));
}

// One step of the purge, taking at most ?1 records in key order. With keys 3, 5 and 9 listed and
// ?1 = 2, each statement works on 3 and 5, and the next step finds 9. The order is binding: the
// index is told the old text from the record and the docId from the map, so both go after it, and
// the purge table goes last because every statement picks its keys from it. All need the same ?1.
QStringList StoreSql::purgeStepStatements(const CollectionSchema &schema)
{
    const QString table = quoted(schema.name);
    const QString keys = kKeyColumn + u" IN (SELECT "_s + kKeyColumn + u" FROM "_s +
                         quoted(purgeTable(schema)) + u" ORDER BY "_s + kKeyColumn + u" LIMIT ?1)"_s;
    QStringList out;
    for (const QString &property : schema.textIndexes) {
        // One statement for all the rows: FTS5 writes out what it holds when a statement begins and
        // whenever a row comes below the one before, so in row order they make one pass.
        const int offset = schema.offsets[schema.propertyId(property)];
        const QString index = quoted(textIndexTable(schema, property));
        const QString docs = quoted(textIndexDocsTable(schema, property));
        // The "d." in front of the shared condition is needed because both joined tables have a
        // key column; it applies to the outer key alone.
        out.append(u"INSERT INTO "_s + index + u" ("_s + index +
                   u", rowid, text) SELECT 'delete', d.docId, "_s + kFoldedTextFunction + u"(t."_s +
                   kDataColumn + u", "_s + QString::number(offset) + u") FROM "_s + docs + u" AS d JOIN "_s +
                   table + u" AS t USING ("_s + kKeyColumn + u") WHERE d."_s + keys + u" ORDER BY d.docId"_s);
        out.append(u"DELETE FROM "_s + docs + u" WHERE "_s + keys);
    }
    out.append(u"DELETE FROM "_s + table + u" WHERE "_s + keys);
    out.append(u"DELETE FROM "_s + quoted(purgeTable(schema)) + u" WHERE "_s + keys);
    return out;
}

// Yields one row, 1 while keys are waiting and 0 when none are, and stops at the first key instead
// of counting them.
QString StoreSql::purgeLeftStatement(const CollectionSchema &schema)
{
    return u"SELECT EXISTS (SELECT 1 FROM "_s + quoted(purgeTable(schema)) + u')';
}

} // namespace nimbrel::storage
