#include "core/services/storage/sqlite_store.h"

#include "core/services/storage/collection_schema.h"
#include "core/services/storage/record_layout.h"
#include "core/services/storage/record_reader.h"
#include "core/services/storage/record_writer.h"
#include "core/services/storage/store_damage.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

// Tags the file as ours and records the table layout, so a file of another kind or of a newer
// layout fails the open (and the start-up's recovery starts afresh) instead of being misread.
constexpr int kApplicationId = 0x4E4D424C; // "NMBL"
constexpr int kLayoutVersion = 1;
// Page cache per connection, in KiB (negative in the pragma).
constexpr int kPageCacheKiB = 8 * 1024;
// The look for damage at open runs SQLite's quick check for at most this long; a large store is
// then checked only in part, and damage beyond it is found by the read that meets it.
constexpr qint64 kOpenCheckBudgetMs = 40;
const auto kKeyColumn = u"storeId"_s;
const auto kDataColumn = u"data"_s;

QString quoted(QStringView identifier)
{
    // Identifiers come from the compiled-in schemas only; quoting keeps names like "id" plain.
    return u'"' + identifier.toString() + u'"';
}

struct SqlText {
    QString sql;
    QList<QueryValue> params;
};

struct Table {
    const CollectionSchema *schema = nullptr;
    QString name;                // quoted
    sqlite3_stmt *put = nullptr; // INSERT OR REPLACE of key, bytes and columns
    sqlite3_stmt *deleteKey = nullptr;
};

// Resets a statement when a use of it ends, whichever way it ends.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt *statement)
        : m_statement(statement)
    {
    }
    ~StatementUse()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;

private:
    sqlite3_stmt *m_statement;
};

QString systemError(const QString &what)
{
    return what + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

struct SqliteStore::Private {
    QString directory;
    QString name;
    sqlite3 *db = nullptr;
    int lockFd = -1;
    QList<Table> tables;
    QHash<QString, sqlite3_stmt *> statements;

    ~Private()
    {
        for (const Table &table : std::as_const(tables)) {
            sqlite3_finalize(table.put);
            sqlite3_finalize(table.deleteKey);
        }
        for (sqlite3_stmt *statement : std::as_const(statements)) {
            sqlite3_finalize(statement);
        }
        if (db) {
            sqlite3_close_v2(db);
        }
        if (lockFd >= 0) {
            ::close(lockFd); // releases the lock
        }
    }

    StoreStatus failure(const QString &what) const
    {
        const QString message = what + u": "_s + QString::fromUtf8(sqlite3_errmsg(db));
        const int code = sqlite3_extended_errcode(db) & 0xff;
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
            reportStoreDamage(directory, name);
            return StoreStatus::failure(message, StoreErrorKind::Damaged);
        }
        return StoreStatus::failure(message);
    }

    // SQLite's quick check within kOpenCheckBudgetMs: a watcher interrupts it when the time is up
    // (the check runs inside one step of SQLite's machine, so a progress handler would not stop it),
    // and a check cut short passes.
    StoreStatus quickCheck()
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::thread watcher([&] {
            std::unique_lock lock(mutex);
            if (!finished.wait_for(lock, std::chrono::milliseconds(kOpenCheckBudgetMs),
                                   [&] { return done; })) {
                sqlite3_interrupt(db);
            }
        });
        sqlite3_stmt *statement = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
        QString verdict;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                verdict =
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            }
        }
        sqlite3_finalize(statement);
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_one();
        watcher.join();
        if (rc == SQLITE_INTERRUPT || (rc == SQLITE_ROW && verdict == u"ok"_s)) {
            return {};
        }
        if (rc == SQLITE_ROW) {
            return StoreStatus::failure(u"the database file is damaged: "_s + verdict,
                                        StoreErrorKind::Damaged);
        }
        return failure(u"cannot check the database"_s);
    }

    StoreStatus exec(const QString &sql)
    {
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            return failure(sql.section(u' ', 0, 1));
        }
        return {};
    }

    StoreResult<sqlite3_stmt *> prepareOnce(const QString &sql)
    {
        sqlite3_stmt *statement = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                               nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return failure(u"cannot prepare "_s + sql);
        }
        return statement;
    }

    StoreResult<sqlite3_stmt *> prepareCached(const QString &sql)
    {
        if (sqlite3_stmt *cached = statements.value(sql)) {
            return cached;
        }
        StoreResult<sqlite3_stmt *> prepared = prepareOnce(sql);
        if (prepared.ok()) {
            statements.insert(sql, prepared.value());
        }
        return prepared;
    }

    StoreResult<qint64> pragmaInteger(const QString &pragma)
    {
        StoreResult<sqlite3_stmt *> prepared = prepareOnce(u"PRAGMA "_s + pragma);
        if (!prepared.ok()) {
            return prepared.status();
        }
        sqlite3_stmt *statement = prepared.value();
        const int rc = sqlite3_step(statement);
        const qint64 value = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            return failure(u"PRAGMA "_s + pragma);
        }
        return value;
    }

    StoreStatus enableWal()
    {
        StoreResult<sqlite3_stmt *> prepared = prepareOnce(u"PRAGMA journal_mode=WAL"_s);
        if (!prepared.ok()) {
            return prepared.status();
        }
        sqlite3_stmt *statement = prepared.value();
        const int rc = sqlite3_step(statement);
        const QString mode =
            rc == SQLITE_ROW
                ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)))
                : QString();
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW) {
            return failure(u"cannot switch to WAL"_s);
        }
        if (mode.compare(u"wal"_s, Qt::CaseInsensitive) != 0) {
            return StoreStatus::failure(u"cannot switch to WAL (journal mode stays "_s + mode + u')');
        }
        return {};
    }

    StoreStatus createTable(Table &table)
    {
        const CollectionSchema &schema = *table.schema;
        // No NOT NULL on the bytes (the engine never writes none): with it SQLite takes a far slower
        // path for INSERT OR REPLACE, about three times the cost of a put.
        QStringList definitions{kKeyColumn + u" INTEGER PRIMARY KEY"_s, kDataColumn + u" BLOB"_s};
        for (const ColumnSchema &column : schema.columns) {
            definitions.append(quoted(column.name) +
                               (column.kind == ColumnKind::Integer ? u" INTEGER"_s : u" TEXT"_s));
        }
        StoreStatus status =
            exec(u"CREATE TABLE IF NOT EXISTS "_s + table.name + u" ("_s + definitions.join(u", "_s) + u')');
        for (const IndexSchema &index : schema.indexes) {
            if (!status.ok()) {
                return status;
            }
            QStringList parts;
            for (const IndexPartSchema &part : index.parts) {
                parts.append(quoted(part.property));
            }
            for (const auto &[name, columns] : schema.indexCoverage) {
                if (name == index.name) {
                    for (const QString &column : columns) {
                        parts.append(quoted(column));
                    }
                }
            }
            status = exec(u"CREATE "_s + (index.unique ? u"UNIQUE "_s : QString()) +
                          u"INDEX IF NOT EXISTS "_s + quoted(schema.name + u'_' + index.name) + u" ON "_s +
                          table.name + u" ("_s + parts.join(u", "_s) + u')');
        }
        for (const QStringList &columns : schema.filterIndexes) {
            if (!status.ok()) {
                return status;
            }
            QStringList quotedColumns;
            for (const QString &column : columns) {
                quotedColumns.append(quoted(column));
            }
            status = exec(u"CREATE INDEX IF NOT EXISTS "_s + quoted(schema.name + u'_' + columns.join(u'_')) +
                          u" ON "_s + table.name + u" ("_s + quotedColumns.join(u", "_s) + u')');
        }
        return status;
    }

    StoreStatus prepareTable(Table &table)
    {
        QStringList columns{kKeyColumn, kDataColumn};
        QStringList params{u"?1"_s, u"?2"_s};
        for (const ColumnSchema &column : table.schema->columns) {
            columns.append(quoted(column.name));
            params.append(u'?' + QString::number(params.size() + 1));
        }
        StoreResult<sqlite3_stmt *> put =
            prepareOnce(u"INSERT OR REPLACE INTO "_s + table.name + u" ("_s + columns.join(u", "_s) +
                        u") VALUES ("_s + params.join(u", "_s) + u')');
        if (!put.ok()) {
            return put.status();
        }
        table.put = put.value();
        StoreResult<sqlite3_stmt *> deleteKey =
            prepareOnce(u"DELETE FROM "_s + table.name + u" WHERE "_s + kKeyColumn + u" = ?1"_s);
        if (!deleteKey.ok()) {
            return deleteKey.status();
        }
        table.deleteKey = deleteKey.value();
        return {};
    }

    const Table *table(const CollectionSchema *schema) const
    {
        for (const Table &table : tables) {
            if (table.schema == schema) {
                return &table;
            }
        }
        return nullptr;
    }

    StoreResult<const Table *> tableFor(const CollectionSchema *schema) const
    {
        if (const Table *found = table(schema)) {
            return found;
        }
        return StoreStatus::failure(u"collection "_s + (schema ? schema->name : u"(none)"_s) +
                                    u" is not part of this store"_s);
    }

    static void bindText(sqlite3_stmt *statement, int index, QByteArrayView utf8, bool copy)
    {
        sqlite3_bind_text64(statement, index, utf8.data(), sqlite3_uint64(utf8.size()),
                            copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8);
    }

    static void bindValue(sqlite3_stmt *statement, int index, const QueryValue &value)
    {
        if (const auto *text = std::get_if<QString>(&value)) {
            bindText(statement, index, toStoredUtf8(*text), true);
        } else if (const auto *number = std::get_if<qint64>(&value)) {
            sqlite3_bind_int64(statement, index, *number);
        } else {
            sqlite3_bind_null(statement, index);
        }
    }

    // Binds the plain columns of one encoded record, read back from its bytes so that a column
    // always holds what a reader of the record gets.
    static StoreStatus bindColumns(sqlite3_stmt *statement, int first, const CollectionSchema &schema,
                                   QByteArrayView bytes)
    {
        RecordReader reader(bytes);
        int index = first;
        for (const ColumnSchema &column : schema.columns) {
            const PropertySchema &property = schema.properties[column.propertyId];
            const int offset = schema.offsets[column.propertyId];
            switch (column.kind) {
            case ColumnKind::Text:
                if (const auto utf8 = reader.readTextBytes(offset)) {
                    bindText(statement, index, *utf8, false);
                } else {
                    sqlite3_bind_null(statement, index);
                }
                break;
            case ColumnKind::FoldedText:
                if (const auto text = reader.readOptText(offset)) {
                    bindText(statement, index, toStoredUtf8(text->toCaseFolded()), true);
                } else {
                    sqlite3_bind_null(statement, index);
                }
                break;
            case ColumnKind::Integer: {
                std::optional<qint64> value;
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
                    value = property.required ? reader.readOptLong(offset).value_or(0)
                                              : reader.readOptLong(offset);
                    break;
                case StoredType::Text:
                    break;
                }
                if (value) {
                    sqlite3_bind_int64(statement, index, *value);
                } else {
                    sqlite3_bind_null(statement, index);
                }
                break;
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

    // The WHERE, ORDER BY and LIMIT of a query, with its parameters in order.
    static StoreResult<SqlText> clauses(const Table &table, const QueryDefinition &query)
    {
        const CollectionSchema &schema = *table.schema;
        SqlText out;
        QStringList conditions;
        for (const QueryCondition &condition : query.conditions) {
            const bool contains = condition.op == QueryCondition::Op::ContainsIgnoringCase;
            const ColumnSchema *column = contains
                                             ? schema.column(condition.property, ColumnKind::FoldedText)
                                             : (std::holds_alternative<QString>(condition.value)
                                                    ? schema.column(condition.property, ColumnKind::Text)
                                                    : schema.column(condition.property, ColumnKind::Integer));
            if (!column) {
                return StoreStatus::failure(u"collection "_s + schema.name + u" cannot filter on "_s +
                                            condition.property);
            }
            const QString param = u'?' + QString::number(out.params.size() + 1);
            switch (condition.op) {
            case QueryCondition::Op::Equal:
                conditions.append(quoted(column->name) + u" = "_s + param);
                out.params.append(condition.value);
                break;
            case QueryCondition::Op::LessThan:
                conditions.append(quoted(column->name) + u" < "_s + param);
                out.params.append(condition.value);
                break;
            case QueryCondition::Op::ContainsIgnoringCase:
                conditions.append(u"instr("_s + quoted(column->name) + u", "_s + param + u") > 0"_s);
                if (const auto *text = std::get_if<QString>(&condition.value)) {
                    out.params.append(text->toCaseFolded());
                } else {
                    out.params.append(condition.value);
                }
                break;
            }
        }
        if (!conditions.isEmpty()) {
            out.sql += u" WHERE "_s + conditions.join(u" AND "_s);
        }
        const QString direction =
            query.sort && query.sort->order == SortOrder::Descending ? u" DESC"_s : u" ASC"_s;
        if (query.sort) {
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
            out.params.append(std::max<qint64>(*query.limit, 0));
        }
        return out;
    }

    StoreResult<SqlText> selectSql(const QueryDefinition &query) const
    {
        StoreResult<const Table *> found = tableFor(query.collection);
        if (!found.ok()) {
            return found.status();
        }
        StoreResult<SqlText> sql = clauses(*found.value(), query);
        if (sql.ok()) {
            sql.value().sql = u"SELECT "_s + kKeyColumn + u", "_s + kDataColumn + u" FROM "_s +
                              found.value()->name + sql.value().sql;
        }
        return sql;
    }

    StoreStatus step(sqlite3_stmt *statement, const QString &what)
    {
        return sqlite3_step(statement) == SQLITE_DONE ? StoreStatus() : failure(what);
    }

    StoreStatus put(const Table &table, const WriteOp &op)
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
        for (const EncodedRecords::Entry &entry : std::as_const(entries)) {
            const QByteArrayView bytes(encoded.buffer.constData() + entry.offset, entry.size);
            StatementUse use(table.put);
            sqlite3_bind_int64(table.put, 1, entry.key);
            sqlite3_bind_blob64(table.put, 2, bytes.data(), sqlite3_uint64(bytes.size()), SQLITE_STATIC);
            if (StoreStatus bound = bindColumns(table.put, 3, *table.schema, bytes); !bound.ok()) {
                return bound;
            }
            if (StoreStatus done = step(table.put, u"cannot put into "_s + table.schema->name); !done.ok()) {
                return done;
            }
        }
        return {};
    }

    StoreStatus deleteKeys(const Table &table, const QList<qint64> &keys)
    {
        for (const qint64 key : keys) {
            StatementUse use(table.deleteKey);
            sqlite3_bind_int64(table.deleteKey, 1, key);
            if (StoreStatus done = step(table.deleteKey, u"cannot delete from "_s + table.schema->name);
                !done.ok()) {
                return done;
            }
        }
        return {};
    }

    StoreStatus deleteWhere(const Table &table, const QueryDefinition &query)
    {
        StoreResult<SqlText> sql = clauses(table, query);
        if (!sql.ok()) {
            return sql.status();
        }
        // Without a limit the sort does not matter; with one, the first n in sort order go.
        const QString statementSql =
            query.limit ? u"DELETE FROM "_s + table.name + u" WHERE "_s + kKeyColumn + u" IN (SELECT "_s +
                              kKeyColumn + u" FROM "_s + table.name + sql.value().sql + u')'
                        : u"DELETE FROM "_s + table.name + sql.value().sql.section(u" ORDER BY "_s, 0, 0);
        StoreResult<sqlite3_stmt *> prepared = prepareCached(statementSql);
        if (!prepared.ok()) {
            return prepared.status();
        }
        sqlite3_stmt *statement = prepared.value();
        StatementUse use(statement);
        for (int i = 0; i < sql.value().params.size(); ++i) {
            bindValue(statement, i + 1, sql.value().params[i]);
        }
        return step(statement, u"cannot delete from "_s + table.schema->name);
    }

    StoreStatus apply(const WriteOp &op)
    {
        if (op.kind == WriteOp::Kind::ClearAll) {
            for (const Table &table : std::as_const(tables)) {
                if (StoreStatus cleared = exec(u"DELETE FROM "_s + table.name); !cleared.ok()) {
                    return cleared;
                }
            }
            return {};
        }
        StoreResult<const Table *> found = tableFor(op.collection);
        if (!found.ok()) {
            return found.status();
        }
        const Table &table = *found.value();
        switch (op.kind) {
        case WriteOp::Kind::Put:
            return put(table, op);
        case WriteOp::Kind::DeleteKeys:
            return deleteKeys(table, op.keys);
        case WriteOp::Kind::DeleteWhere:
            return deleteWhere(table, op.query);
        case WriteOp::Kind::Clear:
            return exec(u"DELETE FROM "_s + table.name);
        case WriteOp::Kind::ClearAll:
            break;
        }
        return {};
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

StoreResult<std::shared_ptr<SqliteStore>> SqliteStore::open(const QString &directory, const QString &name,
                                                            const QList<const CollectionSchema *> &schemas)
{
    if (!QDir().mkpath(directory)) {
        return StoreStatus::failure(u"cannot create the folder "_s + directory);
    }
    auto d = std::make_unique<Private>();
    d->directory = directory;
    d->name = name;

    const QByteArray lockPath = QFile::encodeName(QDir(directory).filePath(lockFileName(name)));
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

    const QByteArray path = QFile::encodeName(QDir(directory).filePath(databaseFileName(name)));
    if (sqlite3_open_v2(path.constData(), &d->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        return d->failure(u"cannot open the database"_s);
    }
    sqlite3_extended_result_codes(d->db, 1);

    // WAL: a crash loses at most the transaction in flight; synchronous=NORMAL syncs at checkpoints,
    // which keeps every committed transaction across a crash of the process.
    StoreStatus status = d->enableWal();
    if (status.ok())
        status = d->exec(u"PRAGMA synchronous=NORMAL"_s);
    if (status.ok())
        status = d->exec(u"PRAGMA cache_size=-"_s + QString::number(kPageCacheKiB));
    if (!status.ok()) {
        return status;
    }
    const StoreResult<qint64> applicationId = d->pragmaInteger(u"application_id"_s);
    const StoreResult<qint64> version = d->pragmaInteger(u"user_version"_s);
    if (!applicationId.ok() || !version.ok()) {
        return applicationId.ok() ? version.status() : applicationId.status();
    }
    if (applicationId.value() != 0 && applicationId.value() != kApplicationId) {
        return StoreStatus::failure(u"the database file belongs to another application"_s);
    }
    if (version.value() > kLayoutVersion) {
        return StoreStatus::failure(
            u"the database file has layout %1, newer than this version reads (%2)"_s.arg(version.value())
                .arg(kLayoutVersion));
    }

    if (status = d->quickCheck(); !status.ok()) {
        return status;
    }

    for (const CollectionSchema *schema : schemas) {
        d->tables.append(Table{schema, quoted(schema->name)});
    }
    status = d->exec(u"BEGIN IMMEDIATE"_s);
    for (Table &table : d->tables) {
        if (status.ok())
            status = d->createTable(table);
    }
    if (status.ok())
        status = d->exec(u"PRAGMA application_id="_s + QString::number(kApplicationId));
    if (status.ok())
        status = d->exec(u"PRAGMA user_version="_s + QString::number(kLayoutVersion));
    if (status.ok())
        status = d->exec(u"COMMIT"_s);
    if (!status.ok()) {
        d->exec(u"ROLLBACK"_s);
        return status;
    }
    for (Table &table : d->tables) {
        if (StoreStatus prepared = d->prepareTable(table); !prepared.ok()) {
            return prepared;
        }
    }
    return std::shared_ptr<SqliteStore>(new SqliteStore(std::move(d)));
}

StoreStatus SqliteStore::execute(const WriteBatch &batch)
{
    if (batch.isEmpty()) {
        return {};
    }
    if (StoreStatus begun = d->exec(u"BEGIN IMMEDIATE"_s); !begun.ok()) {
        return begun;
    }
    for (const WriteOp &op : batch) {
        if (StoreStatus applied = d->apply(op); !applied.ok()) {
            d->exec(u"ROLLBACK"_s);
            return applied;
        }
    }
    if (StoreStatus committed = d->exec(u"COMMIT"_s); !committed.ok()) {
        d->exec(u"ROLLBACK"_s);
        return committed;
    }
    return {};
}

StoreStatus SqliteStore::select(const QueryDefinition &query, const RowSink &sink)
{
    StoreResult<SqlText> sql = d->selectSql(query);
    if (!sql.ok()) {
        return sql.status();
    }
    StoreResult<sqlite3_stmt *> prepared = d->prepareCached(sql.value().sql);
    if (!prepared.ok()) {
        return prepared.status();
    }
    sqlite3_stmt *statement = prepared.value();
    StatementUse use(statement);
    for (int i = 0; i < sql.value().params.size(); ++i) {
        Private::bindValue(statement, i + 1, sql.value().params[i]);
    }
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) {
            return {};
        }
        if (rc != SQLITE_ROW) {
            return d->failure(u"cannot read "_s + query.collection->name);
        }
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, 1));
        const QByteArrayView bytes(data, sqlite3_column_bytes(statement, 1));
        if (StoreStatus taken = sink(sqlite3_column_int64(statement, 0), bytes); !taken.ok()) {
            return taken;
        }
    }
}

StoreResult<QStringList> SqliteStore::queryPlan(const QueryDefinition &query)
{
    StoreResult<SqlText> sql = d->selectSql(query);
    if (!sql.ok()) {
        return sql.status();
    }
    StoreResult<sqlite3_stmt *> prepared = d->prepareOnce(u"EXPLAIN QUERY PLAN "_s + sql.value().sql);
    if (!prepared.ok()) {
        return prepared.status();
    }
    sqlite3_stmt *statement = prepared.value();
    for (int i = 0; i < sql.value().params.size(); ++i) {
        Private::bindValue(statement, i + 1, sql.value().params[i]);
    }
    QStringList plan;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        plan.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 3))));
    }
    sqlite3_finalize(statement);
    return plan;
}

} // namespace nimbrel::storage
