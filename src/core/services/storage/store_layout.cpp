/*
 * Decides whether an opened store file can be kept and brings its tables up to the current layout.
 * check() only reads two numbers SQLite keeps in the file; createTables() creates what is missing
 * and writes both numbers in the same transaction. An older file that is kept has no separate
 * upgrade step: its missing tables are created like those of a new file, and a text index made
 * this way is filled as well.
 */
#include "core/services/storage/store_layout.h"

#include "core/services/storage/collection_schema.h"
#include "core/services/storage/store_connection.h"
#include "core/services/storage/store_sql.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

// Written into the file by createTables(). With another number here, check() would refuse the
// files tagged so far.
constexpr int kApplicationId = 0x4E4D424C; // "NMBL"
constexpr int kLayoutVersion = 4;
// Layout 2 lacks the text indexes, which the open builds, and layout 3 the tables of deleted
// records waiting for their purge, which it creates empty; older layouts are made anew.
constexpr int kOldestKeptLayoutVersion = 2;

StoreResult<bool> tableExists(Connection &writer, const QString &name)
{
    StoreResult<sqlite3_stmt *> prepared =
        writer.prepareOnce(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"_s);
    if (!prepared.ok()) {
        return prepared.status();
    }
    sqlite3_stmt *statement = prepared.value();
    // Bound as a copy, since the UTF-8 bytes are a temporary that is gone before the step.
    Connection::bindText(statement, 1, name.toUtf8(), true);
    const int rc = sqlite3_step(statement);
    // Finalizing after a failed step reports that step's error again, so failure() below still
    // finds it.
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        return writer.failure(u"cannot read the tables of the store"_s);
    }
    return rc == SQLITE_ROW;
}

// Creates a missing text index and indexes the records already stored (a file of layout 2).
StoreStatus createTextIndex(Connection &writer, const CollectionSchema &schema, const QString &property)
{
    const StoreResult<bool> exists = tableExists(writer, StoreSql::textIndexTable(schema, property));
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

} // namespace

int StoreLayout::version()
{
    return kLayoutVersion;
}

StoreResult<bool> StoreLayout::check(Connection &writer)
{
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
    // A tag of 0 means a new file. Of the tagged files, layouts 2, 3 and 4 are kept, while layout
    // 1 gives false.
    return applicationId.value() == 0 || version.value() >= kOldestKeptLayoutVersion;
}

// Each statement runs only while the status is ok, so the first error ends the work and is the one
// returned. A collection's own table comes before its text indexes, which are filled from it. A
// table that exists is left as it is, so a column added to a schema does not reach it without a
// new layout.
StoreStatus StoreLayout::createTables(Connection &writer, const QList<const CollectionSchema *> &schemas)
{
    StoreStatus status = writer.exec(u"BEGIN IMMEDIATE"_s);
    for (const CollectionSchema *schema : schemas) {
        for (const QString &statement : StoreSql::createStatements(*schema)) {
            if (status.ok())
                status = writer.exec(statement);
        }
        for (const QString &property : schema->textIndexes) {
            if (status.ok())
                status = createTextIndex(writer, *schema, property);
        }
        if (status.ok() && !schema->textIndexes.isEmpty())
            status = writer.exec(StoreSql::createPurgeTableStatement(*schema));
    }
    if (status.ok())
        status = writer.exec(u"PRAGMA application_id="_s + QString::number(kApplicationId));
    if (status.ok())
        status = writer.exec(u"PRAGMA user_version="_s + QString::number(kLayoutVersion));
    if (status.ok())
        status = writer.exec(u"COMMIT"_s);
    if (!status.ok()) {
        // The result is ignored: the status already holds the first error, and after a failed
        // BEGIN there is nothing to roll back.
        writer.exec(u"ROLLBACK"_s);
    }
    return status;
}

} // namespace nimbrel::storage
