#include "core/services/storage/sqlite_store.h"

#include "core/services/storage/collection_schema.h"
#include "core/services/storage/record_reader.h"
#include "core/services/storage/record_writer.h"
#include "core/services/storage/store_connection.h"
#include "core/services/storage/store_damage.h"
#include "core/services/storage/store_layout.h"
#include "core/services/storage/store_sql.h"
#include "core/services/storage/text_index.h"
#include "core/services/storage/text_index_upkeep.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

// Page cache per connection, in KiB (negative in the pragma).
constexpr int kWriterPageCacheKiB = 8 * 1024;
constexpr int kReaderPageCacheKiB = 2 * 1024;
// A search whose needle the text index finds in fewer records than this reads those records; one
// found more often walks the records in the query's order instead, where matches come soon.
constexpr qint64 kFewTextMatches = 2000;
// The walk tests at most this many records before the search turns to the text index.
constexpr qint64 kTextWalkRows = 2000;
// A purge step takes about this long at most, so that a write handed in meanwhile waits little; the
// records it takes are tuned between these bounds.
constexpr qint64 kPurgeStepMs = 40;
constexpr qint64 kFirstPurgeStepRecords = 256;
constexpr qint64 kFewestPurgeStepRecords = 32;
constexpr qint64 kMostPurgeStepRecords = 8192;

QString systemError(const QString &what)
{
    return what + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
}

// The first containment condition that a text index of the collection can serve.
int indexedTextCondition(const CollectionSchema &schema, const QueryDefinition &query)
{
    for (int i = 0; i < query.conditions.size(); ++i) {
        const QueryCondition &condition = query.conditions[i];
        const auto *needle = std::get_if<QString>(&condition.value);
        // FTS5 reads its query up to a NUL character: a needle holding one is searched without the index.
        if (condition.op == QueryCondition::Op::ContainsIgnoringCase && needle && !needle->isEmpty() &&
            !needle->contains(QChar(0)) && schema.textIndexes.contains(condition.property)) {
            return i;
        }
    }
    return -1;
}

StoreStatus run(Connection &connection, const CollectionSchema &schema, const StoreResult<SqlText> &sql,
                const SqliteStore::RowSink &sink)
{
    StoreResult<sqlite3_stmt *> prepared = connection.prepareBound(sql);
    if (!prepared.ok()) {
        return prepared.status();
    }
    sqlite3_stmt *statement = prepared.value();
    StatementUse use(statement);
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) {
            return {};
        }
        if (rc != SQLITE_ROW) {
            return connection.failure(u"cannot read "_s + schema.name);
        }
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, 1));
        const QByteArrayView bytes(data, sqlite3_column_bytes(statement, 1));
        if (StoreStatus taken = sink(sqlite3_column_int64(statement, 0), bytes); !taken.ok()) {
            return taken;
        }
    }
}

// The records the index finds for the needle, counted up to kFewTextMatches.
StoreResult<qint64> countInTextIndex(Connection &connection, const CollectionSchema &schema,
                                     const QString &property, QByteArrayView needle)
{
    StoreResult<sqlite3_stmt *> prepared =
        connection.prepareCached(StoreSql::textIndexCountStatement(schema, property));
    if (!prepared.ok()) {
        return prepared.status();
    }
    sqlite3_stmt *statement = prepared.value();
    StatementUse use(statement);
    Connection::bindText(statement, 1, textIndexMatch(needle).toUtf8(), true);
    sqlite3_bind_int64(statement, 2, kFewTextMatches);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        return connection.failure(u"cannot search "_s + schema.name);
    }
    return sqlite3_column_int64(statement, 0);
}

// Walks the first kTextWalkRows records in the query's order, testing their texts here, and
// answers when they hold `wanted` matches or are all the records there are (none otherwise).
StoreResult<bool> selectAmongFirstRows(Connection &connection, const CollectionSchema &schema,
                                       bool passOverDeleted, const QueryDefinition &query, qint64 wanted,
                                       const SqliteStore::RowSink &sink)
{
    QueryDefinition walk = query;
    walk.conditions.clear();
    walk.limit = kTextWalkRows;
    QList<std::pair<int, QByteArray>> tests; // slot offset, folded needle
    for (const QueryCondition &condition : query.conditions) {
        if (condition.op != QueryCondition::Op::ContainsIgnoringCase) {
            walk.conditions.append(condition);
            continue;
        }
        const auto *needle = std::get_if<QString>(&condition.value);
        if (!needle) {
            return true; // a needle of no value matches nothing
        }
        tests.append(
            {schema.offsets[schema.propertyId(condition.property)], toStoredUtf8(needle->toCaseFolded())});
    }
    StoreResult<sqlite3_stmt *> prepared =
        connection.prepareBound(StoreSql::select(schema, walk, passOverDeleted));
    if (!prepared.ok()) {
        return prepared.status();
    }
    sqlite3_stmt *statement = prepared.value();
    StatementUse use(statement);
    QList<std::pair<qint64, QByteArray>> hits;
    qint64 walked = 0;
    int rc = SQLITE_ROW;
    while (qint64(hits.size()) < wanted && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ++walked;
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, 1));
        const QByteArrayView bytes(data, sqlite3_column_bytes(statement, 1));
        const bool holds = std::all_of(tests.cbegin(), tests.cend(), [bytes](const auto &test) {
            return recordTextContains(bytes, test.first, test.second);
        });
        if (holds) {
            hits.append({sqlite3_column_int64(statement, 0), bytes.toByteArray()});
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        return connection.failure(u"cannot read "_s + schema.name);
    }
    const bool answered = qint64(hits.size()) == wanted || (rc == SQLITE_DONE && walked < kTextWalkRows);
    if (!answered) {
        return false;
    }
    for (const auto &[key, bytes] : std::as_const(hits)) {
        if (StoreStatus taken = sink(key, bytes); !taken.ok()) {
            return taken;
        }
    }
    return true;
}

// A search in a text with an index: a needle the index finds seldom is read through it; any
// other first walks the records in the query's order, which answers at once when matches are
// common, and turns to the index when the walk finds too few.
StoreStatus searchText(Connection &connection, const CollectionSchema &schema, bool passOverDeleted,
                       const QueryDefinition &query, int indexed, const SqliteStore::RowSink &sink)
{
    const StoreResult<SqlText> plain = StoreSql::select(schema, query, passOverDeleted);
    if (!plain.ok()) {
        return plain.status();
    }
    const qint64 wanted = query.limit.value_or(std::numeric_limits<qint64>::max());
    if (wanted <= 0) {
        return run(connection, schema, plain, sink);
    }
    const QueryCondition &condition = query.conditions[indexed];
    const QByteArray needle = toStoredUtf8(std::get<QString>(condition.value).toCaseFolded());
    if (textIndexUsesWholePieces(needle)) {
        const StoreResult<qint64> found = countInTextIndex(connection, schema, condition.property, needle);
        if (!found.ok()) {
            return found.status();
        }
        if (found.value() < kFewTextMatches) {
            return run(connection, schema,
                       StoreSql::selectThroughTextIndex(schema, query, indexed, passOverDeleted), sink);
        }
    }
    const StoreResult<bool> answered =
        selectAmongFirstRows(connection, schema, passOverDeleted, query, wanted, sink);
    if (!answered.ok() || answered.value()) {
        return answered.status();
    }
    return run(connection, schema, StoreSql::selectThroughTextIndex(schema, query, indexed, passOverDeleted),
               sink);
}

StoreStatus selectRows(Connection &connection, const CollectionSchema &schema, bool passOverDeleted,
                       const QueryDefinition &query, const SqliteStore::RowSink &sink)
{
    const int indexed = indexedTextCondition(schema, query);
    if (indexed >= 0) {
        return searchText(connection, schema, passOverDeleted, query, indexed, sink);
    }
    return run(connection, schema, StoreSql::select(schema, query, passOverDeleted), sink);
}

struct SqliteStoreTable {
    const CollectionSchema *schema = nullptr;
    sqlite3_stmt *put = nullptr; // INSERT OR REPLACE of key, bytes and columns
    sqlite3_stmt *deleteKey = nullptr;
    TextIndexUpkeep texts;
    // With text indexes: records deleted by a query wait for their purge (StoreSql::purgeTable()).
    sqlite3_stmt *undeleteKey = nullptr;
    // Whether deleted records may be waiting, for the writing connection (set by a delete, cleared by
    // the purge step that finds none left). The read-only connection looks in the table instead, in
    // the snapshot it reads.
    mutable bool purging = false;

    bool defersDeletes() const { return !texts.isEmpty(); }
};

// Binds the plain columns of one encoded record straight from its bytes (the slots of the fixed
// part and the UTF-8 of its texts, without decoding them), so that a column always holds what a
// reader of the record gets.
StoreStatus bindColumns(sqlite3_stmt *statement, int first, const CollectionSchema &schema,
                        QByteArrayView bytes)
{
    RecordReader reader(bytes);
    int index = first;
    for (const ColumnSchema &column : schema.columns) {
        const PropertySchema &property = schema.properties[column.propertyId];
        const int offset = schema.offsets[column.propertyId];
        std::optional<qint64> value;
        if (column.kind == ColumnKind::Text) {
            if (const auto utf8 = reader.readTextBytes(offset)) {
                Connection::bindText(statement, index, *utf8, false);
            } else {
                sqlite3_bind_null(statement, index);
            }
        } else {
            switch (property.type) {
            case StoredType::Bool:
                if (property.required) {
                    value = reader.readBool(offset);
                } else if (const std::optional<bool> flag = reader.readOptBool(offset)) {
                    value = *flag;
                }
                break;
            case StoredType::Byte:
                value = reader.readByte(offset);
                break;
            case StoredType::Long:
                value = property.required ? reader.readLong(offset) : reader.readOptLong(offset);
                break;
            case StoredType::DateTime:
                value =
                    property.required ? reader.readOptLong(offset).value_or(0) : reader.readOptLong(offset);
                break;
            case StoredType::Text:
                break;
            }
            if (value) {
                sqlite3_bind_int64(statement, index, *value);
            } else {
                sqlite3_bind_null(statement, index);
            }
        }
        if (!reader.ok()) {
            return StoreStatus::failure(u"cannot index a record of "_s + schema.name + u": "_s +
                                        reader.error());
        }
        ++index;
    }
    return {};
}

} // namespace

struct SqliteStore::Private {
    Connection writer;
    // Read-only, for the short reads a caller makes on its own thread while the writer may be
    // busy on the store's thread (WAL lets both run at once).
    Connection reader;
    std::mutex readerLock;
    int lockFd = -1;
    // Fixed once open (a deque, as a table does not move).
    std::deque<SqliteStoreTable> tables;
    // The records one purge step takes, tuned to the time steps take.
    qint64 purgeStepRecords = kFirstPurgeStepRecords;

    ~Private()
    {
        for (SqliteStoreTable &table : tables) {
            sqlite3_finalize(table.put);
            sqlite3_finalize(table.deleteKey);
            sqlite3_finalize(table.undeleteKey);
            table.texts.finalize();
        }
        reader.close();
        writer.close();
        if (lockFd >= 0) {
            ::close(lockFd); // releases the lock
        }
    }

    StoreStatus prepareTable(SqliteStoreTable &table)
    {
        StoreResult<sqlite3_stmt *> put = writer.prepareOnce(StoreSql::putStatement(*table.schema));
        if (!put.ok()) {
            return put.status();
        }
        table.put = put.value();
        StoreResult<sqlite3_stmt *> deleteKey =
            writer.prepareOnce(StoreSql::deleteKeyStatement(*table.schema));
        if (!deleteKey.ok()) {
            return deleteKey.status();
        }
        table.deleteKey = deleteKey.value();
        if (StoreStatus prepared = table.texts.prepare(writer, *table.schema); !prepared.ok()) {
            return prepared;
        }
        if (!table.defersDeletes()) {
            return {};
        }
        StoreResult<sqlite3_stmt *> undeleteKey =
            writer.prepareOnce(StoreSql::undeleteKeyStatement(*table.schema));
        if (!undeleteKey.ok()) {
            return undeleteKey.status();
        }
        table.undeleteKey = undeleteKey.value();
        // A purge left unfinished by the last run goes on.
        const StoreResult<QString> left = writer.valueText(StoreSql::purgeLeftStatement(*table.schema));
        if (!left.ok()) {
            return left.status();
        }
        table.purging = left.value() == u"1"_s;
        return {};
    }

    // A record put again or deleted by key is no longer waiting for its purge.
    StoreStatus undelete(const SqliteStoreTable &table, qint64 key)
    {
        if (!table.purging) {
            return {};
        }
        StatementUse use(table.undeleteKey);
        sqlite3_bind_int64(table.undeleteKey, 1, key);
        return writer.step(table.undeleteKey, u"cannot write to "_s + table.schema->name);
    }

    StoreStatus clearTable(const SqliteStoreTable &table)
    {
        if (StoreStatus cleared = table.texts.clear(writer); !cleared.ok()) {
            return cleared;
        }
        if (table.defersDeletes()) {
            if (StoreStatus cleared = writer.exec(StoreSql::clearPurgeStatement(*table.schema));
                !cleared.ok()) {
                return cleared;
            }
        }
        return writer.exec(StoreSql::clearStatement(*table.schema));
    }

    StoreResult<const SqliteStoreTable *> tableFor(const CollectionSchema *schema) const
    {
        for (const SqliteStoreTable &table : tables) {
            if (table.schema == schema) {
                return &table;
            }
        }
        return StoreStatus::failure(u"collection "_s + (schema ? schema->name : u"(none)"_s) +
                                    u" is not part of this store"_s);
    }

    StoreStatus put(const SqliteStoreTable &table, const WriteOp &op)
    {
        const EncodedRecords encoded = op.encode ? op.encode() : EncodedRecords();
        if (!encoded.status.ok()) {
            return encoded.status;
        }
        // In key order the table's pages fill one after the other instead of all over the file.
        // The sort is stable, so of two records with the same key the later one still wins.
        QList<EncodedRecords::Entry> entries = encoded.entries;
        std::stable_sort(
            entries.begin(), entries.end(),
            [](const EncodedRecords::Entry &a, const EncodedRecords::Entry &b) { return a.key < b.key; });
        const QString failed = u"cannot put into "_s + table.schema->name;
        TextWrites texts;
        for (const EncodedRecords::Entry &entry : std::as_const(entries)) {
            const QByteArrayView bytes(encoded.buffer.constData() + entry.offset, entry.size);
            if (StoreStatus unindexed = table.texts.unindex(writer, entry.key, texts); !unindexed.ok()) {
                return unindexed;
            }
            // Every parameter is bound anew for each record, so the bindings need no clearing.
            StatementUse use(table.put);
            sqlite3_bind_int64(table.put, 1, entry.key);
            sqlite3_bind_blob64(table.put, 2, bytes.data(), sqlite3_uint64(bytes.size()), SQLITE_STATIC);
            if (StoreStatus bound = bindColumns(table.put, 3, *table.schema, bytes); !bound.ok()) {
                return bound;
            }
            if (StoreStatus done = writer.step(table.put, failed); !done.ok()) {
                return done;
            }
            if (StoreStatus undeleted = undelete(table, entry.key); !undeleted.ok()) {
                return undeleted;
            }
            if (StoreStatus indexed = table.texts.index(writer, entry.key, bytes, texts); !indexed.ok()) {
                return indexed;
            }
        }
        return table.texts.write(writer, texts);
    }

    StoreStatus deleteKeys(const SqliteStoreTable &table, const QList<qint64> &keys)
    {
        TextWrites texts;
        for (const qint64 key : keys) {
            if (StoreStatus unindexed = table.texts.unindex(writer, key, texts); !unindexed.ok()) {
                return unindexed;
            }
            StatementUse use(table.deleteKey);
            sqlite3_bind_int64(table.deleteKey, 1, key);
            if (StoreStatus done =
                    writer.step(table.deleteKey, u"cannot delete from "_s + table.schema->name);
                !done.ok()) {
                return done;
            }
            if (StoreStatus undeleted = undelete(table, key); !undeleted.ok()) {
                return undeleted;
            }
        }
        return table.texts.write(writer, texts);
    }

    StoreStatus deleteWhere(const SqliteStoreTable &table, const QueryDefinition &query)
    {
        const CollectionSchema &schema = *table.schema;
        if (!table.defersDeletes()) {
            return runStatement(StoreSql::deleteWhere(schema, query), u"cannot delete from "_s + schema.name);
        }
        // Taking the records out of the text indexes costs a great deal more than deleting them, and
        // with them the records' rows wait: the records are hidden now and purged in steps later.
        table.purging = true;
        return runStatement(StoreSql::deleteForPurge(schema, query), u"cannot delete from "_s + schema.name);
    }

    StoreStatus runStatement(const StoreResult<SqlText> &sql, const QString &what)
    {
        StoreResult<sqlite3_stmt *> prepared = writer.prepareBound(sql);
        if (!prepared.ok()) {
            return prepared.status();
        }
        StatementUse use(prepared.value());
        return writer.step(prepared.value(), what);
    }

    // Purges the first records waiting in the table in one transaction; true while more are left.
    StoreResult<bool> purgeStep(const SqliteStoreTable &table)
    {
        QElapsedTimer timer;
        timer.start();
        if (StoreStatus begun = writer.exec(u"BEGIN IMMEDIATE"_s); !begun.ok()) {
            return begun;
        }
        StoreResult<bool> left = purgeStepStatements(table);
        if (StoreStatus committed = left.ok() ? writer.exec(u"COMMIT"_s) : left.status(); !committed.ok()) {
            writer.exec(u"ROLLBACK"_s);
            return committed;
        }
        if (!left.value()) {
            table.purging = false;
        }
        const qint64 elapsed = timer.elapsed();
        if (elapsed < kPurgeStepMs / 2) {
            purgeStepRecords = std::min(purgeStepRecords * 2, kMostPurgeStepRecords);
        } else if (elapsed > kPurgeStepMs) {
            purgeStepRecords = std::max(purgeStepRecords / 2, kFewestPurgeStepRecords);
        }
        return left.value();
    }

    StoreResult<bool> purgeStepStatements(const SqliteStoreTable &table)
    {
        const CollectionSchema &schema = *table.schema;
        const QString failed = u"cannot purge "_s + schema.name;
        for (const QString &sql : StoreSql::purgeStepStatements(schema)) {
            StoreResult<sqlite3_stmt *> prepared = writer.prepareCached(sql);
            if (!prepared.ok()) {
                return prepared.status();
            }
            StatementUse use(prepared.value());
            sqlite3_bind_int64(prepared.value(), 1, purgeStepRecords);
            if (StoreStatus done = writer.step(prepared.value(), failed); !done.ok()) {
                return done;
            }
        }
        const StoreResult<QString> left = writer.valueText(StoreSql::purgeLeftStatement(schema));
        if (!left.ok()) {
            return left.status();
        }
        return left.value() == u"1"_s;
    }

    StoreStatus apply(const WriteOp &op)
    {
        if (op.kind == WriteOp::Kind::ClearAll) {
            for (const SqliteStoreTable &table : std::as_const(tables)) {
                if (StoreStatus cleared = clearTable(table); !cleared.ok()) {
                    return cleared;
                }
            }
            return {};
        }
        StoreResult<const SqliteStoreTable *> found = tableFor(op.collection);
        if (!found.ok()) {
            return found.status();
        }
        const SqliteStoreTable &table = *found.value();
        switch (op.kind) {
        case WriteOp::Kind::Put:
            return put(table, op);
        case WriteOp::Kind::DeleteKeys:
            return deleteKeys(table, op.keys);
        case WriteOp::Kind::DeleteWhere:
            return deleteWhere(table, op.query);
        case WriteOp::Kind::Clear:
            return clearTable(table);
        case WriteOp::Kind::ClearAll:
            break;
        }
        return {};
    }

    // Opens the writer and reads the file's tag and layout; false when the file is of an older
    // layout and must be made anew.
    StoreResult<bool> openWriter(const QByteArray &path)
    {
        if (StoreStatus opened =
                writer.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, kWriterPageCacheKiB);
            !opened.ok()) {
            return opened;
        }
        return StoreLayout::check(writer);
    }
};

SqliteStore::SqliteStore(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

SqliteStore::~SqliteStore() = default;

QString SqliteStore::databaseFileName(const QString &name)
{
    return name + u".sqlite"_s;
}

QString SqliteStore::lockFileName(const QString &name)
{
    return databaseFileName(name) + u".lock"_s;
}

QStringList SqliteStore::storeFileNames(const QString &name)
{
    const QString database = databaseFileName(name);
    // The damage marker goes last: while any file of a damaged store is left, it stays.
    return {database,
            lockFileName(name),
            database + u"-wal"_s,
            database + u"-shm"_s,
            database + u"-journal"_s,
            damageMarkerFileName(name)};
}

int SqliteStore::layoutVersion()
{
    return StoreLayout::version();
}

StoreResult<std::shared_ptr<SqliteStore>> SqliteStore::open(const QString &directory, const QString &name,
                                                            const QList<const CollectionSchema *> &schemas)
{
    if (!QDir().mkpath(directory)) {
        return StoreStatus::failure(u"cannot create the folder "_s + directory);
    }
    auto d = std::make_unique<Private>();
    d->writer.directory = d->reader.directory = directory;
    d->writer.name = d->reader.name = name;
    const QDir folder(directory);

    const QByteArray lockPath = QFile::encodeName(folder.filePath(lockFileName(name)));
    d->lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (d->lockFd < 0) {
        return StoreStatus::failure(systemError(u"cannot open the lock file"_s));
    }
    if (::flock(d->lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return StoreStatus::failure(u"the local store is in use by another process"_s,
                                        StoreErrorKind::LockedByOtherProcess);
        }
        return StoreStatus::failure(systemError(u"cannot lock the local store"_s));
    }

    const QByteArray path = QFile::encodeName(folder.filePath(databaseFileName(name)));
    StoreResult<bool> current = d->openWriter(path);
    if (current.ok() && !current.value()) {
        // An older layout: start from an empty file (this process holds the lock, and the only
        // connection is closed, so the files are ours to remove).
        d->writer.close();
        for (const QString &file : storeFileNames(name)) {
            if (file != lockFileName(name) && QFile::exists(folder.filePath(file)) &&
                !QFile::remove(folder.filePath(file))) {
                return StoreStatus::failure(u"cannot remove the store of an older layout: "_s + file);
            }
        }
        current = d->openWriter(path);
    }
    if (!current.ok()) {
        return current.status();
    }
    if (StoreStatus checked = d->writer.quickCheck(); !checked.ok()) {
        return checked;
    }

    // WAL: a crash loses at most the transaction in flight; synchronous=NORMAL syncs at checkpoints,
    // which keeps every committed transaction across a crash of the process.
    StoreStatus status = d->writer.enableWal();
    if (status.ok())
        status = d->writer.exec(u"PRAGMA synchronous=NORMAL"_s);
    if (!status.ok()) {
        return status;
    }
    for (const CollectionSchema *schema : schemas) {
        d->tables.emplace_back().schema = schema;
    }
    if (status = StoreLayout::createTables(d->writer, schemas); !status.ok()) {
        return status;
    }
    for (SqliteStoreTable &table : d->tables) {
        if (StoreStatus prepared = d->prepareTable(table); !prepared.ok()) {
            return prepared;
        }
    }
    if (status = d->reader.open(path, SQLITE_OPEN_READONLY, kReaderPageCacheKiB); !status.ok()) {
        return status;
    }
    return std::shared_ptr<SqliteStore>(new SqliteStore(std::move(d)));
}

StoreStatus SqliteStore::execute(const WriteBatch &batch)
{
    if (batch.isEmpty()) {
        return {};
    }
    if (StoreStatus begun = d->writer.exec(u"BEGIN IMMEDIATE"_s); !begun.ok()) {
        return begun;
    }
    for (const WriteOp &op : batch) {
        if (StoreStatus applied = d->apply(op); !applied.ok()) {
            d->writer.exec(u"ROLLBACK"_s);
            return applied;
        }
    }
    if (StoreStatus committed = d->writer.exec(u"COMMIT"_s); !committed.ok()) {
        d->writer.exec(u"ROLLBACK"_s);
        return committed;
    }
    return {};
}

StoreStatus SqliteStore::select(const QueryDefinition &query, const RowSink &sink)
{
    StoreResult<const SqliteStoreTable *> found = d->tableFor(query.collection);
    if (!found.ok()) {
        return found.status();
    }
    const SqliteStoreTable &table = *found.value();
    return selectRows(d->writer, *table.schema, table.purging, query, sink);
}

StoreStatus SqliteStore::read(const QueryDefinition &query, const RowSink &sink)
{
    StoreResult<const SqliteStoreTable *> found = d->tableFor(query.collection);
    if (!found.ok()) {
        return found.status();
    }
    const SqliteStoreTable &table = *found.value();
    const std::lock_guard lock(d->readerLock);
    if (!table.defersDeletes()) {
        return selectRows(d->reader, *table.schema, false, query, sink);
    }
    // The look for deleted records and the select read one snapshot.
    if (StoreStatus begun = d->reader.exec(u"BEGIN"_s); !begun.ok()) {
        return begun;
    }
    StoreResult<sqlite3_stmt *> waiting =
        d->reader.prepareCached(StoreSql::purgeLeftStatement(*table.schema));
    StoreStatus status = waiting.status();
    if (status.ok()) {
        StatementUse use(waiting.value());
        if (sqlite3_step(waiting.value()) != SQLITE_ROW) {
            status = d->reader.failure(u"cannot read "_s + table.schema->name);
        } else {
            const bool passOverDeleted = sqlite3_column_int(waiting.value(), 0) != 0;
            status = selectRows(d->reader, *table.schema, passOverDeleted, query, sink);
        }
    }
    d->reader.exec(u"COMMIT"_s);
    return status;
}

StoreResult<QStringList> SqliteStore::queryPlan(const QueryDefinition &query)
{
    StoreResult<const SqliteStoreTable *> found = d->tableFor(query.collection);
    if (!found.ok()) {
        return found.status();
    }
    const StoreResult<SqlText> sql = StoreSql::select(*found.value()->schema, query, found.value()->purging);
    if (!sql.ok()) {
        return sql.status();
    }
    StoreResult<sqlite3_stmt *> prepared = d->writer.prepareOnce(u"EXPLAIN QUERY PLAN "_s + sql.value().sql);
    if (!prepared.ok()) {
        return prepared.status();
    }
    sqlite3_stmt *statement = prepared.value();
    Connection::bindAll(statement, sql.value().params);
    QStringList plan;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        plan.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 3))));
    }
    sqlite3_finalize(statement);
    return plan;
}

bool SqliteStore::hasPendingPurge() const
{
    return std::any_of(d->tables.cbegin(), d->tables.cend(),
                       [](const SqliteStoreTable &table) { return table.purging; });
}

StoreResult<bool> SqliteStore::purgeStep()
{
    for (const SqliteStoreTable &table : d->tables) {
        if (table.purging) {
            StoreResult<bool> left = d->purgeStep(table);
            if (!left.ok()) {
                return left;
            }
            return left.value() || hasPendingPurge();
        }
    }
    return false;
}

} // namespace nimbrel::storage
