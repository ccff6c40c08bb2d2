#pragma once

// One SQLite connection of the store's engine with its cache of prepared statements: opening it
// with the store's SQL functions and text tokenizer registered, the look for damage at open, and
// the small helpers every statement goes through (binding, stepping, reporting a failure with the
// kind of error the store's callers act on).
//
//   Connection writer;
//   writer.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 8 * 1024);
//   StoreResult<sqlite3_stmt *> statement = writer.prepareBound(StoreSql::select(schema, query));

#include "core/services/storage/query_definition.h"
#include "core/services/storage/store_result.h"
#include "core/services/storage/store_sql.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace nimbrel::storage {

// Resets a statement when a use of it ends, whichever way it ends.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt *statement)
        : m_statement(statement)
    {
    }
    ~StatementUse();
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;

private:
    sqlite3_stmt *m_statement;
};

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

    void close();
    // The failure of the last call on the connection, as `what` and SQLite's message; a damaged file
    // is reported (see store_damage.h).
    StoreStatus failure(const QString &what) const;
    // SQLite's quick check within a time budget; a check cut short passes.
    StoreStatus quickCheck();
    StoreStatus open(const QByteArray &path, int flags, int pageCacheKiB);
    StoreStatus exec(const QString &sql);
    StoreResult<sqlite3_stmt *> prepareOnce(const QString &sql);
    StoreResult<sqlite3_stmt *> prepareCached(const QString &sql);
    // The cached statement of the SQL with its parameters bound.
    StoreResult<sqlite3_stmt *> prepareBound(const StoreResult<SqlText> &sql);
    StoreResult<QString> pragmaText(const QString &pragma);
    // The first value of a statement's first row (empty when there is none).
    StoreResult<QString> valueText(const QString &sql);
    StoreResult<qint64> pragmaInteger(const QString &pragma);
    StoreStatus enableWal();
    // Steps a statement that yields no rows.
    StoreStatus step(sqlite3_stmt *statement, const QString &what);

    static void bindText(sqlite3_stmt *statement, int index, QByteArrayView utf8, bool copy);
    static void bindValue(sqlite3_stmt *statement, int index, const QueryValue &value);
    static void bindAll(sqlite3_stmt *statement, const QList<QueryValue> &params);
};

} // namespace nimbrel::storage
