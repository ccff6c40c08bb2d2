/*
 * Keeps the text indexes of one collection in step with its records. prepare() comes first and
 * readies the statements and the next row number of each index. For a changed record, unindex()
 * runs while the old bytes are still stored, then index() takes the new bytes; both update the
 * row-number tables at once but only collect the index rows in the caller's TextWrites. write()
 * then sends the collected rows to FTS5 in one ordered pass.
 */
#include "core/services/storage/text_index_upkeep.h"

#include "core/services/storage/collection_schema.h"
#include "core/services/storage/store_connection.h"
#include "core/services/storage/store_sql.h"
#include "core/services/storage/text_index.h"

#include <sqlite3.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {

StoreStatus TextIndexUpkeep::prepare(Connection &writer, const CollectionSchema &schema)
{
    // Only the address is kept, so the schema must outlive this object's use of it.
    m_schema = &schema;
    if (schema.textIndexes.isEmpty()) {
        return {};
    }
    StoreResult<sqlite3_stmt *> recordBytes = writer.prepareOnce(StoreSql::recordBytesStatement(schema));
    if (!recordBytes.ok()) {
        return recordBytes.status();
    }
    m_recordBytes = recordBytes.value();
    for (const QString &property : schema.textIndexes) {
        TextIndex &index = m_indexes.emplace_back();
        index.property = property;
        index.offset = schema.offsets[schema.propertyId(property)];
        const std::pair<sqlite3_stmt **, QString> statements[] = {
            {&index.insert, StoreSql::textIndexInsertStatement(schema, property)},
            {&index.forget, StoreSql::textIndexForgetStatement(schema, property)},
            {&index.docOf, StoreSql::textIndexDocOfStatement(schema, property)},
            {&index.setDoc, StoreSql::textIndexSetDocStatement(schema, property)},
            {&index.dropDoc, StoreSql::textIndexDropDocStatement(schema, property)},
        };
        for (const auto &[statement, sql] : statements) {
            StoreResult<sqlite3_stmt *> prepared = writer.prepareOnce(sql);
            if (!prepared.ok()) {
                return prepared.status();
            }
            *statement = prepared.value();
        }
        const StoreResult<QString> last =
            writer.valueText(StoreSql::textIndexLastDocStatement(schema, property));
        if (!last.ok()) {
            return last.status();
        }
        // Numbering goes on above the highest number given: 41 stored makes 42 the next, and an
        // index without rows (0) starts at 1.
        index.nextDoc = last.value().toLongLong() + 1;
    }
    return {};
}

// Has to run before the connection closes, and with no TextWrites pending, since their entries
// point into m_indexes.
void TextIndexUpkeep::finalize()
{
    for (const TextIndex &index : std::as_const(m_indexes)) {
        for (sqlite3_stmt *statement :
             {index.insert, index.forget, index.docOf, index.setDoc, index.dropDoc}) {
            sqlite3_finalize(statement);
        }
    }
    m_indexes.clear();
    sqlite3_finalize(m_recordBytes);
    m_recordBytes = nullptr;
}

StoreStatus TextIndexUpkeep::unindex(Connection &writer, qint64 key, TextWrites &writes) const
{
    const QString failed = u"cannot update the text index of "_s + m_schema->name;
    std::optional<StatementUse> stored;
    QByteArrayView bytes;
    for (const TextIndex &index : m_indexes) {
        StatementUse use(index.docOf);
        sqlite3_bind_int64(index.docOf, 1, key);
        const int rc = sqlite3_step(index.docOf);
        // The record has no row in this index, as with a key that is new, so there is nothing to
        // take out.
        if (rc == SQLITE_DONE) {
            continue;
        }
        if (rc != SQLITE_ROW) {
            return writer.failure(failed);
        }
        const qint64 doc = sqlite3_column_int64(index.docOf, 0);
        // The old bytes are read once, for the first index that has a row, and shared by the rest.
        // They are a view into SQLite's memory, so the statement's use is kept outside the loop to
        // leave it on its row.
        if (!stored) {
            stored.emplace(m_recordBytes);
            sqlite3_bind_int64(m_recordBytes, 1, key);
            if (sqlite3_step(m_recordBytes) != SQLITE_ROW) {
                return writer.failure(failed);
            }
            const auto *data = static_cast<const char *>(sqlite3_column_blob(m_recordBytes, 0));
            bytes = QByteArrayView(data, sqlite3_column_bytes(m_recordBytes, 0));
        }
        if (const auto given = writes.inserted.constFind({&index, doc}); given != writes.inserted.cend()) {
            // Given in this same step (a key put twice): never written, so nothing to forget.
            writes.insert[*given].index = nullptr;
        } else {
            // FTS5 keeps no copy of the text in a contentless table, so the row can be forgotten
            // only by giving it the same folded text it was indexed with.
            writes.forget.append({&index, doc, foldedRecordText(bytes, index.offset)});
        }
        // Dropped at once, so a second unindex() of the key in the same step finds no row and does
        // not forget it twice.
        StatementUse drop(index.dropDoc);
        sqlite3_bind_int64(index.dropDoc, 1, key);
        if (StoreStatus done = writer.step(index.dropDoc, failed); !done.ok()) {
            return done;
        }
    }
    return {};
}

StoreStatus TextIndexUpkeep::index(Connection &writer, qint64 key, QByteArrayView bytes,
                                   TextWrites &writes) const
{
    const QString failed = u"cannot update the text index of "_s + m_schema->name;
    for (const TextIndex &index : m_indexes) {
        // The number is used up even if a later statement fails, which leaves a gap rather than a
        // number given twice.
        const qint64 doc = index.nextDoc++;
        StatementUse use(index.setDoc);
        sqlite3_bind_int64(index.setDoc, 1, key);
        sqlite3_bind_int64(index.setDoc, 2, doc);
        if (StoreStatus done = writer.step(index.setDoc, failed); !done.ok()) {
            return done;
        }
        // The size before the append is the position the new entry gets.
        writes.inserted.insert({&index, doc}, writes.insert.size());
        writes.insert.append({&index, doc, foldedRecordText(bytes, index.offset)});
    }
    return {};
}

// FTS5 writes out what it holds whenever a row comes below the one before, and at every
// savepoint, which the tables' own statements open, so the rows go together at the step's end.
StoreStatus TextIndexUpkeep::write(Connection &writer, TextWrites &writes) const
{
    const QString failed = u"cannot update the text index of "_s + m_schema->name;
    auto inOrder = [](const PendingText &a, const PendingText &b) {
        return a.index != b.index ? a.index < b.index : a.doc < b.doc;
    };
    writes.insert.removeIf([](const PendingText &pending) { return !pending.index; });
    // Groups the rows by index, with rising numbers inside each. New numbers lie above all earlier
    // ones, so forgetting before inserting keeps the order rising for an index: forget 3 and 9,
    // then insert 42 and 43.
    std::sort(writes.forget.begin(), writes.forget.end(), inOrder);
    std::sort(writes.insert.begin(), writes.insert.end(), inOrder);
    for (const QList<PendingText> *list : {&writes.forget, &writes.insert}) {
        for (const PendingText &pending : *list) {
            sqlite3_stmt *statement = list == &writes.forget ? pending.index->forget : pending.index->insert;
            StatementUse use(statement);
            sqlite3_bind_int64(statement, 1, pending.doc);
            if (pending.text) {
                Connection::bindText(statement, 2, *pending.text, false);
            } else {
                // A record whose text is absent or unreadable still has a row; it is inserted with
                // NULL and forgotten with NULL.
                sqlite3_bind_null(statement, 2);
            }
            if (StoreStatus done = writer.step(statement, failed); !done.ok()) {
                return done;
            }
        }
    }
    writes = {};
    return {};
}

// Leaves nextDoc as it is, so records indexed after a clear go on with higher numbers.
StoreStatus TextIndexUpkeep::clear(Connection &writer) const
{
    for (const TextIndex &index : m_indexes) {
        for (const QString &statement : StoreSql::textIndexClearStatements(*m_schema, index.property)) {
            if (StoreStatus cleared = writer.exec(statement); !cleared.ok()) {
                return cleared;
            }
        }
    }
    return {};
}

} // namespace nimbrel::storage
