#include "core/services/storage/sqlite_store.h"

#include "core/services/storage/collection_schema.h"
#include "core/services/storage/record_reader.h"
#include "core/services/storage/record_writer.h"
#include "core/services/storage/store_damage.h"
#include "core/services/storage/store_sql.h"
#include "core/services/storage/text_index.h"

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
#include <limits>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

// Tags the file as ours and records the table layout, so a file of another kind or of a newer
// layout fails the open (and the start-up's recovery starts afresh) instead of being misread. A
// file of an older layout is made anew: the store is a cache of the server.
constexpr int kApplicationId = 0x4E4D424C; // "NMBL"
constexpr int kLayoutVersion = 3;
// Layout 2 lacks only the text indexes, which the open builds; older layouts are made anew.
constexpr int kOldestKeptLayoutVersion = 2;
// Page cache per connection, in KiB (negative in the pragma).
constexpr int kWriterPageCacheKiB = 8 * 1024;
constexpr int kReaderPageCacheKiB = 2 * 1024;
constexpr int kTextContainsArguments = 3;
constexpr int kFoldedTextArguments = 2;
// A search whose needle the text index finds in fewer records than this reads those records; one
// found more often walks the records in the query's order instead, where matches come soon.
constexpr qint64 kFewTextMatches = 2000;
// The walk tests at most this many records before the search turns to the text index.
constexpr qint64 kTextWalkRows = 2000;
// The look for damage at open runs SQLite's quick check for at most this long; a large store is
// then checked only in part, and damage beyond it is found by the read that meets it.
constexpr qint64 kOpenCheckBudgetMs = 40;

// Resets a statement when a use of it ends, whichever way it ends.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt *statement)
        : m_statement(statement)
    {
    }
    ~StatementUse() { sqlite3_reset(m_statement); }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;

private:
    sqlite3_stmt *m_statement;
};

QString systemError(const QString &what)
{
    return what + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
}

// store_text_contains(record bytes, slot offset, folded needle): an absent or unreadable text
// and an absent needle match nothing.
void textContains(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[2]) != SQLITE_TEXT) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto *data = static_cast<const char *>(sqlite3_value_blob(argv[0]));
    const QByteArrayView record(data, sqlite3_value_bytes(argv[0]));
    const auto *needle = reinterpret_cast<const char *>(sqlite3_value_text(argv[2]));
    const QByteArrayView folded(needle, sqlite3_value_bytes(argv[2]));
    sqlite3_result_int(context, recordTextContains(record, sqlite3_value_int(argv[1]), folded) ? 1 : 0);
}

// store_folded_text(record bytes, slot offset): the text as the text index holds it.
void foldedText(sqlite3_context *context, int, sqlite3_value **argv)
{
    const auto *data = static_cast<const char *>(sqlite3_value_blob(argv[0]));
    const std::optional<QByteArray> text =
        foldedRecordText(QByteArrayView(data, sqlite3_value_bytes(argv[0])), sqlite3_value_int(argv[1]));
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_text64(context, text->constData(), sqlite3_uint64(text->size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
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

// One SQLite connection with its cache of prepared statements.
struct Connection {
    sqlite3 *db = nullptr;
    QHash<QString, sqlite3_stmt *> statements;
    // The store's folder and name, for reporting a damaged file.
    QString directory;
    QString name;

    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { close(); }

    void close()
    {
        for (sqlite3_stmt *statement : std::as_const(statements)) {
            sqlite3_finalize(statement);
        }
        statements.clear();
        if (db) {
            sqlite3_close_v2(db);
            db = nullptr;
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
        if (code == SQLITE_FULL) {
            return StoreStatus::failure(message, StoreErrorKind::Full);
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

    StoreStatus open(const QByteArray &path, int flags, int pageCacheKiB)
    {
        if (sqlite3_open_v2(path.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            return failure(u"cannot open the database"_s);
        }
        sqlite3_extended_result_codes(db, 1);
        const QByteArray name = StoreSql::kTextContainsFunction.toUtf8();
        if (sqlite3_create_function_v2(db, name.constData(), kTextContainsArguments,
                                       SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                       textContains, nullptr, nullptr, nullptr) != SQLITE_OK) {
            return failure(u"cannot register "_s + StoreSql::kTextContainsFunction);
        }
        const QByteArray folded = StoreSql::kFoldedTextFunction.toUtf8();
        if (sqlite3_create_function_v2(db, folded.constData(), kFoldedTextArguments,
                                       SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                       foldedText, nullptr, nullptr, nullptr) != SQLITE_OK) {
            return failure(u"cannot register "_s + StoreSql::kFoldedTextFunction);
        }
        if (!registerTextGramsTokenizer(db)) {
            return StoreStatus::failure(u"cannot register the text index's tokenizer"_s);
        }
        return exec(u"PRAGMA cache_size=-"_s + QString::number(pageCacheKiB));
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

    StoreResult<QString> pragmaText(const QString &pragma) { return valueText(u"PRAGMA "_s + pragma); }

    // The first value of a statement's first row (empty when there is none).
    StoreResult<QString> valueText(const QString &sql)
    {
        StoreResult<sqlite3_stmt *> prepared = prepareOnce(sql);
        if (!prepared.ok()) {
            return prepared.status();
        }
        sqlite3_stmt *statement = prepared.value();
        const int rc = sqlite3_step(statement);
        const QString value =
            rc == SQLITE_ROW
                ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)))
                : QString();
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            return failure(sql.section(u' ', 0, 1));
        }
        return value;
    }

    StoreResult<qint64> pragmaInteger(const QString &pragma)
    {
        StoreResult<QString> text = pragmaText(pragma);
        if (!text.ok()) {
            return text.status();
        }
        return text.value().toLongLong();
    }

    StoreStatus enableWal()
    {
        const StoreResult<QString> mode = pragmaText(u"journal_mode=WAL"_s);
        if (!mode.ok()) {
            return failure(u"cannot switch to WAL"_s);
        }
        if (mode.value().compare(u"wal"_s, Qt::CaseInsensitive) != 0) {
            return StoreStatus::failure(u"cannot switch to WAL (journal mode stays "_s + mode.value() + u')');
        }
        return {};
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

    static void bindAll(sqlite3_stmt *statement, const QList<QueryValue> &params)
    {
        for (int i = 0; i < params.size(); ++i) {
            bindValue(statement, i + 1, params[i]);
        }
    }

    StoreStatus step(sqlite3_stmt *statement, const QString &what)
    {
        return sqlite3_step(statement) == SQLITE_DONE ? StoreStatus() : failure(what);
    }

    StoreStatus select(const CollectionSchema &schema, const QueryDefinition &query,
                       const SqliteStore::RowSink &sink)
    {
        const int indexed = indexedTextCondition(schema, query);
        if (indexed >= 0) {
            return searchText(schema, query, indexed, sink);
        }
        return run(schema, StoreSql::select(schema, query), sink);
    }

    // The cached statement of the SQL with its parameters bound.
    StoreResult<sqlite3_stmt *> prepareBound(const StoreResult<SqlText> &sql)
    {
        if (!sql.ok()) {
            return sql.status();
        }
        StoreResult<sqlite3_stmt *> prepared = prepareCached(sql.value().sql);
        if (prepared.ok()) {
            bindAll(prepared.value(), sql.value().params);
        }
        return prepared;
    }

    StoreStatus run(const CollectionSchema &schema, const StoreResult<SqlText> &sql,
                    const SqliteStore::RowSink &sink)
    {
        StoreResult<sqlite3_stmt *> prepared = prepareBound(sql);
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
                return failure(u"cannot read "_s + schema.name);
            }
            const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, 1));
            const QByteArrayView bytes(data, sqlite3_column_bytes(statement, 1));
            if (StoreStatus taken = sink(sqlite3_column_int64(statement, 0), bytes); !taken.ok()) {
                return taken;
            }
        }
    }

    // A search in a text with an index: a needle the index finds seldom is read through it; any
    // other first walks the records in the query's order, which answers at once when matches are
    // common, and turns to the index when the walk finds too few.
    StoreStatus searchText(const CollectionSchema &schema, const QueryDefinition &query, int indexed,
                           const SqliteStore::RowSink &sink)
    {
        const StoreResult<SqlText> plain = StoreSql::select(schema, query);
        if (!plain.ok()) {
            return plain.status();
        }
        const qint64 wanted = query.limit.value_or(std::numeric_limits<qint64>::max());
        if (wanted <= 0) {
            return run(schema, plain, sink);
        }
        const QueryCondition &condition = query.conditions[indexed];
        const QByteArray needle = toStoredUtf8(std::get<QString>(condition.value).toCaseFolded());
        if (textIndexUsesWholePieces(needle)) {
            const StoreResult<qint64> found = countInTextIndex(schema, condition.property, needle);
            if (!found.ok()) {
                return found.status();
            }
            if (found.value() < kFewTextMatches) {
                return run(schema, StoreSql::selectThroughTextIndex(schema, query, indexed), sink);
            }
        }
        const StoreResult<bool> answered = selectAmongFirstRows(schema, query, wanted, sink);
        if (!answered.ok() || answered.value()) {
            return answered.status();
        }
        return run(schema, StoreSql::selectThroughTextIndex(schema, query, indexed), sink);
    }

    // The records the index finds for the needle, counted up to kFewTextMatches.
    StoreResult<qint64> countInTextIndex(const CollectionSchema &schema, const QString &property,
                                         QByteArrayView needle)
    {
        StoreResult<sqlite3_stmt *> prepared =
            prepareCached(StoreSql::textIndexCountStatement(schema, property));
        if (!prepared.ok()) {
            return prepared.status();
        }
        sqlite3_stmt *statement = prepared.value();
        StatementUse use(statement);
        bindText(statement, 1, textIndexMatch(needle).toUtf8(), true);
        sqlite3_bind_int64(statement, 2, kFewTextMatches);
        if (sqlite3_step(statement) != SQLITE_ROW) {
            return failure(u"cannot search "_s + schema.name);
        }
        return sqlite3_column_int64(statement, 0);
    }

    // Walks the first kTextWalkRows records in the query's order, testing their texts here, and
    // answers when they hold `wanted` matches or are all the records there are (none otherwise).
    StoreResult<bool> selectAmongFirstRows(const CollectionSchema &schema, const QueryDefinition &query,
                                           qint64 wanted, const SqliteStore::RowSink &sink)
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
            tests.append({schema.offsets[schema.propertyId(condition.property)],
                          toStoredUtf8(needle->toCaseFolded())});
        }
        StoreResult<sqlite3_stmt *> prepared = prepareBound(StoreSql::select(schema, walk));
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
            return failure(u"cannot read "_s + schema.name);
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
};

// The statements that keep one text index in step with its table.
struct TextIndex {
    QString property;
    int offset = 0;                  // the text's slot
    sqlite3_stmt *insert = nullptr;  // row, folded text
    sqlite3_stmt *forget = nullptr;  // row, folded text as indexed
    sqlite3_stmt *docOf = nullptr;   // key -> row
    sqlite3_stmt *setDoc = nullptr;  // key, row
    sqlite3_stmt *dropDoc = nullptr; // key
    // The row the next indexed text gets: rows only grow, so FTS5 always appends.
    mutable qint64 nextDoc = 1;
};

// A text index row to write: the row, and the folded text it is given or was given.
struct PendingText {
    const TextIndex *index = nullptr;
    qint64 doc = 0;
    std::optional<QByteArray> text;
};

struct TextWrites {
    QList<PendingText> forget;
    QList<PendingText> insert;
    // Where each row given in this step stands in `insert`, by index and row.
    QHash<std::pair<const TextIndex *, qint64>, qsizetype> inserted;
};

struct Table {
    const CollectionSchema *schema = nullptr;
    sqlite3_stmt *put = nullptr; // INSERT OR REPLACE of key, bytes and columns
    sqlite3_stmt *deleteKey = nullptr;
    QList<TextIndex> textIndexes;
    sqlite3_stmt *recordBytes = nullptr; // with text indexes: the stored bytes of a key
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
    QList<Table> tables;

    ~Private()
    {
        for (const Table &table : std::as_const(tables)) {
            sqlite3_finalize(table.put);
            sqlite3_finalize(table.deleteKey);
            for (const TextIndex &index : table.textIndexes) {
                for (sqlite3_stmt *statement :
                     {index.insert, index.forget, index.docOf, index.setDoc, index.dropDoc}) {
                    sqlite3_finalize(statement);
                }
            }
            sqlite3_finalize(table.recordBytes);
        }
        reader.close();
        writer.close();
        if (lockFd >= 0) {
            ::close(lockFd); // releases the lock
        }
    }

    StoreStatus prepareTable(Table &table)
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
        if (table.schema->textIndexes.isEmpty()) {
            return {};
        }
        StoreResult<sqlite3_stmt *> recordBytes =
            writer.prepareOnce(StoreSql::recordBytesStatement(*table.schema));
        if (!recordBytes.ok()) {
            return recordBytes.status();
        }
        table.recordBytes = recordBytes.value();
        for (const QString &property : table.schema->textIndexes) {
            const CollectionSchema &schema = *table.schema;
            TextIndex &index = table.textIndexes.emplace_back();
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
            index.nextDoc = last.value().toLongLong() + 1;
        }
        return {};
    }

    // Takes the stored record with the key, if there is one, out of the table's text indexes (the
    // index rows themselves at writeTexts()); a write that replaces or deletes the record follows.
    StoreStatus unindexText(const Table &table, qint64 key, TextWrites &writes)
    {
        const QString failed = u"cannot update the text index of "_s + table.schema->name;
        std::optional<StatementUse> stored;
        QByteArrayView bytes;
        for (const TextIndex &index : table.textIndexes) {
            StatementUse use(index.docOf);
            sqlite3_bind_int64(index.docOf, 1, key);
            const int rc = sqlite3_step(index.docOf);
            if (rc == SQLITE_DONE) {
                continue;
            }
            if (rc != SQLITE_ROW) {
                return writer.failure(failed);
            }
            const qint64 doc = sqlite3_column_int64(index.docOf, 0);
            if (!stored) {
                stored.emplace(table.recordBytes);
                sqlite3_bind_int64(table.recordBytes, 1, key);
                if (sqlite3_step(table.recordBytes) != SQLITE_ROW) {
                    return writer.failure(failed);
                }
                const auto *data = static_cast<const char *>(sqlite3_column_blob(table.recordBytes, 0));
                bytes = QByteArrayView(data, sqlite3_column_bytes(table.recordBytes, 0));
            }
            if (const auto given = writes.inserted.constFind({&index, doc});
                given != writes.inserted.cend()) {
                // Given in this same step (a key put twice): never written, so nothing to forget.
                writes.insert[*given].index = nullptr;
            } else {
                writes.forget.append({&index, doc, foldedRecordText(bytes, index.offset)});
            }
            StatementUse drop(index.dropDoc);
            sqlite3_bind_int64(index.dropDoc, 1, key);
            if (StoreStatus done = writer.step(index.dropDoc, failed); !done.ok()) {
                return done;
            }
        }
        return {};
    }

    // Gives the record with the key a new row in each of the table's text indexes (written at
    // writeTexts()).
    StoreStatus indexText(const Table &table, qint64 key, QByteArrayView bytes, TextWrites &writes)
    {
        const QString failed = u"cannot update the text index of "_s + table.schema->name;
        for (const TextIndex &index : table.textIndexes) {
            const qint64 doc = index.nextDoc++;
            StatementUse use(index.setDoc);
            sqlite3_bind_int64(index.setDoc, 1, key);
            sqlite3_bind_int64(index.setDoc, 2, doc);
            if (StoreStatus done = writer.step(index.setDoc, failed); !done.ok()) {
                return done;
            }
            writes.inserted.insert({&index, doc}, writes.insert.size());
            writes.insert.append({&index, doc, foldedRecordText(bytes, index.offset)});
        }
        return {};
    }

    // The index rows of one write step, forgotten ones first, each in row order: FTS5 writes out
    // what it holds whenever a row comes below the one before, and at every savepoint, which the
    // tables' own statements open, so these go together at the step's end.
    StoreStatus writeTexts(const Table &table, TextWrites &writes)
    {
        const QString failed = u"cannot update the text index of "_s + table.schema->name;
        auto inOrder = [](const PendingText &a, const PendingText &b) {
            return a.index != b.index ? a.index < b.index : a.doc < b.doc;
        };
        writes.insert.removeIf([](const PendingText &pending) { return !pending.index; });
        std::sort(writes.forget.begin(), writes.forget.end(), inOrder);
        std::sort(writes.insert.begin(), writes.insert.end(), inOrder);
        for (const QList<PendingText> *list : {&writes.forget, &writes.insert}) {
            for (const PendingText &pending : *list) {
                sqlite3_stmt *statement =
                    list == &writes.forget ? pending.index->forget : pending.index->insert;
                StatementUse use(statement);
                sqlite3_bind_int64(statement, 1, pending.doc);
                if (pending.text) {
                    Connection::bindText(statement, 2, *pending.text, false);
                } else {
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

    StoreStatus clearTable(const Table &table)
    {
        for (const TextIndex &index : table.textIndexes) {
            for (const QString &statement :
                 StoreSql::textIndexClearStatements(*table.schema, index.property)) {
                if (StoreStatus cleared = writer.exec(statement); !cleared.ok()) {
                    return cleared;
                }
            }
        }
        return writer.exec(StoreSql::clearStatement(*table.schema));
    }

    StoreResult<const Table *> tableFor(const CollectionSchema *schema) const
    {
        for (const Table &table : tables) {
            if (table.schema == schema) {
                return &table;
            }
        }
        return StoreStatus::failure(u"collection "_s + (schema ? schema->name : u"(none)"_s) +
                                    u" is not part of this store"_s);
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
        const QString failed = u"cannot put into "_s + table.schema->name;
        TextWrites texts;
        for (const EncodedRecords::Entry &entry : std::as_const(entries)) {
            const QByteArrayView bytes(encoded.buffer.constData() + entry.offset, entry.size);
            if (StoreStatus unindexed = unindexText(table, entry.key, texts); !unindexed.ok()) {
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
            if (StoreStatus indexed = indexText(table, entry.key, bytes, texts); !indexed.ok()) {
                return indexed;
            }
        }
        return writeTexts(table, texts);
    }

    StoreStatus deleteKeys(const Table &table, const QList<qint64> &keys)
    {
        TextWrites texts;
        for (const qint64 key : keys) {
            if (StoreStatus unindexed = unindexText(table, key, texts); !unindexed.ok()) {
                return unindexed;
            }
            StatementUse use(table.deleteKey);
            sqlite3_bind_int64(table.deleteKey, 1, key);
            if (StoreStatus done =
                    writer.step(table.deleteKey, u"cannot delete from "_s + table.schema->name);
                !done.ok()) {
                return done;
            }
        }
        return writeTexts(table, texts);
    }

    StoreStatus deleteWhere(const Table &table, const QueryDefinition &query)
    {
        // Set-based: each text index forgets the records' rows, read from the stored records in one
        // statement, and drops their numbers; then the records go. The records are found anew by the
        // same query each time, and nothing before the last statement changes which they are.
        const CollectionSchema &schema = *table.schema;
        QList<StoreResult<SqlText>> statements;
        for (const TextIndex &index : table.textIndexes) {
            statements.append(StoreSql::textIndexForgetWhere(schema, index.property, query));
            statements.append(StoreSql::textIndexDropDocsWhere(schema, index.property, query));
        }
        statements.append(StoreSql::deleteWhere(schema, query));
        for (const StoreResult<SqlText> &sql : std::as_const(statements)) {
            StoreResult<sqlite3_stmt *> prepared = writer.prepareBound(sql);
            if (!prepared.ok()) {
                return prepared.status();
            }
            StatementUse use(prepared.value());
            if (StoreStatus done = writer.step(prepared.value(), u"cannot delete from "_s + schema.name);
                !done.ok()) {
                return done;
            }
        }
        return {};
    }

    StoreStatus apply(const WriteOp &op)
    {
        if (op.kind == WriteOp::Kind::ClearAll) {
            for (const Table &table : std::as_const(tables)) {
                if (StoreStatus cleared = clearTable(table); !cleared.ok()) {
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
            return clearTable(table);
        case WriteOp::Kind::ClearAll:
            break;
        }
        return {};
    }

    // Opens the writer and reads the file's tag and layout; none when the file is of an older
    // layout and must be made anew.
    StoreResult<bool> openWriter(const QByteArray &path)
    {
        if (StoreStatus opened =
                writer.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, kWriterPageCacheKiB);
            !opened.ok()) {
            return opened;
        }
        const StoreResult<qint64> applicationId = writer.pragmaInteger(u"application_id"_s);
        const StoreResult<qint64> version = writer.pragmaInteger(u"user_version"_s);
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
        return applicationId.value() == 0 || version.value() >= kOldestKeptLayoutVersion;
    }

    // Creates a missing text index and indexes the records already stored (a file of layout 2).
    StoreStatus createTextIndex(const CollectionSchema &schema, const QString &property)
    {
        const StoreResult<bool> exists = tableExists(StoreSql::textIndexTable(schema, property));
        if (!exists.ok() || exists.value()) {
            return exists.status();
        }
        QStringList statements = StoreSql::createTextIndexStatements(schema, property);
        statements += StoreSql::textIndexFillStatements(schema, property);
        for (const QString &statement : std::as_const(statements)) {
            if (StoreStatus done = writer.exec(statement); !done.ok()) {
                return done;
            }
        }
        return {};
    }

    StoreResult<bool> tableExists(const QString &name)
    {
        StoreResult<sqlite3_stmt *> prepared =
            writer.prepareOnce(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"_s);
        if (!prepared.ok()) {
            return prepared.status();
        }
        sqlite3_stmt *statement = prepared.value();
        Connection::bindText(statement, 1, name.toUtf8(), true);
        const int rc = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            return writer.failure(u"cannot read the tables of the store"_s);
        }
        return rc == SQLITE_ROW;
    }

    StoreStatus createTables()
    {
        StoreStatus status = writer.exec(u"BEGIN IMMEDIATE"_s);
        for (const Table &table : std::as_const(tables)) {
            for (const QString &statement : StoreSql::createStatements(*table.schema)) {
                if (status.ok())
                    status = writer.exec(statement);
            }
            for (const QString &property : table.schema->textIndexes) {
                if (status.ok())
                    status = createTextIndex(*table.schema, property);
            }
        }
        if (status.ok())
            status = writer.exec(u"PRAGMA application_id="_s + QString::number(kApplicationId));
        if (status.ok())
            status = writer.exec(u"PRAGMA user_version="_s + QString::number(kLayoutVersion));
        if (status.ok())
            status = writer.exec(u"COMMIT"_s);
        if (!status.ok()) {
            writer.exec(u"ROLLBACK"_s);
        }
        return status;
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
    return kLayoutVersion;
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
        Table table;
        table.schema = schema;
        d->tables.append(table);
    }
    if (status = d->createTables(); !status.ok()) {
        return status;
    }
    for (Table &table : d->tables) {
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
    StoreResult<const Table *> found = d->tableFor(query.collection);
    if (!found.ok()) {
        return found.status();
    }
    return d->writer.select(*found.value()->schema, query, sink);
}

StoreStatus SqliteStore::read(const QueryDefinition &query, const RowSink &sink)
{
    StoreResult<const Table *> found = d->tableFor(query.collection);
    if (!found.ok()) {
        return found.status();
    }
    const std::lock_guard lock(d->readerLock);
    return d->reader.select(*found.value()->schema, query, sink);
}

StoreResult<QStringList> SqliteStore::queryPlan(const QueryDefinition &query)
{
    StoreResult<const Table *> found = d->tableFor(query.collection);
    if (!found.ok()) {
        return found.status();
    }
    const StoreResult<SqlText> sql = StoreSql::select(*found.value()->schema, query);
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

} // namespace nimbrel::storage
