/*
 * Opens and drives one SQLite connection, from its SQL functions and page cache to its prepared
 * statements and error reports. open() has to succeed before statements that call the store's
 * functions are prepared, because SQLite registers functions per connection. Statements come from
 * a cache keyed by their SQL text, get their values bound, are stepped by the caller and are reset
 * when a StatementUse ends; close() finalizes them. SQLite errors pass through failure(), which
 * reads the connection's latest error and so has to run before another call replaces it.
 */
#include "core/services/storage/store_connection.h"

#include "core/services/storage/record_writer.h"
#include "core/services/storage/store_damage.h"
#include "core/services/storage/text_index.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

// SQLite rejects a call with any other number of arguments, so the functions below index argv
// without checking its length. Each count has to match the arguments its function reads.
constexpr int kTextContainsArguments = 3;
constexpr int kFoldedTextArguments = 2;
// The look for damage at open runs SQLite's quick check for at most this long; a large store is
// then checked only in part, and damage beyond it is found by the read that meets it.
constexpr qint64 kOpenCheckBudgetMs = 40;

// store_text_contains(record bytes, slot offset, folded needle): an absent or unreadable text
// and an absent needle match nothing.
void textContains(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[2]) != SQLITE_TEXT) {
        sqlite3_result_int(context, 0);
        return;
    }
    // A NULL record gives a null pointer and zero bytes, so it goes on as an empty view. The blob
    // is fetched before its size because fetching may convert the value and change its length.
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
    // NULL keeps a record without a readable text apart from one whose text is empty.
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which are freed when this function returns.
    sqlite3_result_text64(context, text->constData(), sqlite3_uint64(text->size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

} // namespace

// Cached statements outlive their use. Without the reset, a select stopped midway would keep its
// read transaction open, and the next bind on the same statement would be refused. A reset leaves
// the bound values in place.
StatementUse::~StatementUse()
{
    sqlite3_reset(m_statement);
}

// Statements are finalized before the connection is closed, since sqlite3_close_v2 keeps a
// connection alive while any of its statements remain. A second call finds nothing left to do.
void Connection::close()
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

StoreStatus Connection::failure(const QString &what) const
{
    const QString message = what + u": "_s + QString::fromUtf8(sqlite3_errmsg(db));
    // The low byte of an extended code is its primary code, so every variant of an error is
    // matched: SQLITE_CORRUPT_INDEX, 779, gives 779 & 0xff = 11, which is SQLITE_CORRUPT.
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

// A watcher interrupts the check when the time is up (the check runs inside one step of SQLite's
// machine, so a progress handler would not stop it).
StoreStatus Connection::quickCheck()
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watcher([&] {
        std::unique_lock lock(mutex);
        // The predicate covers a check that ends before the watcher starts waiting, when the
        // notification would be missed, and spurious wakeups. The interrupt is sent only if done
        // is still false after the whole budget.
        if (!finished.wait_for(lock, std::chrono::milliseconds(kOpenCheckBudgetMs), [&] { return done; })) {
            sqlite3_interrupt(db);
        }
    });
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    QString verdict;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
    }
    sqlite3_finalize(statement);
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    // The watcher refers to this function's locals and to the connection, so it has to end before
    // either is used further. An interrupt that arrives after the statement is finalized finds
    // nothing running and has no effect.
    watcher.join();
    // A check cut short by the watcher counts as passed, so a slow check does not keep a large
    // store from opening.
    if (rc == SQLITE_INTERRUPT || (rc == SQLITE_ROW && verdict == u"ok"_s)) {
        return {};
    }
    if (rc == SQLITE_ROW) {
        return StoreStatus::failure(u"the database file is damaged: "_s + verdict, StoreErrorKind::Damaged);
    }
    return failure(u"cannot check the database"_s);
}

StoreStatus Connection::open(const QByteArray &path, int flags, int pageCacheKiB)
{
    // SQLITE_OPEN_NOMUTEX leaves the connection without a lock of its own, so callers must keep it
    // to one thread at a time. A failed open usually still yields a handle, which supplies the
    // error message and needs close().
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
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, foldedText,
                                   nullptr, nullptr, nullptr) != SQLITE_OK) {
        return failure(u"cannot register "_s + StoreSql::kFoldedTextFunction);
    }
    if (!registerTextGramsTokenizer(db)) {
        return StoreStatus::failure(u"cannot register the text index's tokenizer"_s);
    }
    return exec(u"PRAGMA cache_size=-"_s + QString::number(pageCacheKiB));
}

StoreStatus Connection::exec(const QString &sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The message names just the first two words of the SQL, such as "CREATE TABLE".
        return failure(sql.section(u' ', 0, 1));
    }
    return {};
}

// The caller owns the statement and has to finalize it, unless prepareCached() takes it into the
// cache.
StoreResult<sqlite3_stmt *> Connection::prepareOnce(const QString &sql)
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

// The cache keeps ownership, so callers must not finalize the result. The same SQL text gives the
// same statement, so two uses of it cannot overlap on one connection. Failed prepares are not
// stored and are tried again next time.
StoreResult<sqlite3_stmt *> Connection::prepareCached(const QString &sql)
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

StoreResult<sqlite3_stmt *> Connection::prepareBound(const StoreResult<SqlText> &sql)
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

StoreResult<QString> Connection::pragmaText(const QString &pragma)
{
    return valueText(u"PRAGMA "_s + pragma);
}

// Returns the first column of the first row; no row or a NULL gives a null string, not a failure.
// The text is converted before the finalize, which frees SQLite's buffer.
StoreResult<QString> Connection::valueText(const QString &sql)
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

StoreResult<qint64> Connection::pragmaInteger(const QString &pragma)
{
    StoreResult<QString> text = pragmaText(pragma);
    if (!text.ok()) {
        return text.status();
    }
    // Text that is empty or not a number becomes 0.
    return text.value().toLongLong();
}

StoreStatus Connection::enableWal()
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

// For statements that return no rows: a row counts as a failure too. The statement is left for the
// caller to reset.
StoreStatus Connection::step(sqlite3_stmt *statement, const QString &what)
{
    return sqlite3_step(statement) == SQLITE_DONE ? StoreStatus() : failure(what);
}

// Without copy, the bytes must stay alive and unchanged until the parameter is bound again or the
// statement is finalized.
void Connection::bindText(sqlite3_stmt *statement, int index, QByteArrayView utf8, bool copy)
{
    sqlite3_bind_text64(statement, index, utf8.data(), sqlite3_uint64(utf8.size()),
                        copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8);
}

void Connection::bindValue(sqlite3_stmt *statement, int index, const QueryValue &value)
{
    if (const auto *text = std::get_if<QString>(&value)) {
        bindText(statement, index, toStoredUtf8(*text), true);
    } else if (const auto *number = std::get_if<qint64>(&value)) {
        sqlite3_bind_int64(statement, index, *number);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

void Connection::bindAll(sqlite3_stmt *statement, const QList<QueryValue> &params)
{
    for (int i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, so params[0] goes to parameter 1.
        bindValue(statement, i + 1, params[i]);
    }
}

} // namespace nimbrel::storage
