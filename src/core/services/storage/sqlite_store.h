#pragma once

// The store's engine: one SQLite connection in WAL mode over one database file, one table per
// collection (the record's key, the record bytes, and a plain indexed column per filtered or sorted
// property), a text index per searched text (text_index.h) kept in step with every write, and a
// lock file held with an exclusive lock for as long as the store is open.
//
// It is synchronous. Opening, writing, select() and queryPlan() use the writing connection and must
// come from one thread at a time (StoreWorker runs them on its own thread); read() uses a second,
// read-only connection and may be called from any thread, also while a write is under way.
//
// Its parts: store_connection.h (a connection and its statement cache), text_index_upkeep.h (the
// text indexes kept in step with the writes) and store_layout.h (the file's tag, layout and tables).

#include "core/services/storage/query_definition.h"
#include "core/services/storage/store_result.h"
#include "core/services/storage/write_batch.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace nimbrel::storage {

struct CollectionSchema;

class SqliteStore {
public:
    // Receives each row of a select in order; a failure stops the select with that failure.
    using RowSink = std::function<StoreStatus(qint64 key, QByteArrayView bytes)>;

    // Opens (creating when missing) "<name>.sqlite" in the folder with the given collections.
    static StoreResult<std::shared_ptr<SqliteStore>> open(const QString &directory, const QString &name,
                                                          const QList<const CollectionSchema *> &schemas);
    ~SqliteStore();
    SqliteStore(const SqliteStore &) = delete;
    SqliteStore &operator=(const SqliteStore &) = delete;

    // Carries out every write of the batch in one transaction: all of it or none of it.
    StoreStatus execute(const WriteBatch &batch);
    StoreStatus select(const QueryDefinition &query, const RowSink &sink);
    // The same select on the read-only connection: it sees every transaction committed before it.
    StoreStatus read(const QueryDefinition &query, const RowSink &sink);
    // How SQLite serves a query (one line per step of its plan). A search in a text that has an
    // index may be served through the index instead, as the number of its matches decides.
    StoreResult<QStringList> queryPlan(const QueryDefinition &query);

    // A delete by query in a collection with a text index hides the records at once and leaves
    // them, with their text index rows, to a purge that runs later in short steps of a transaction
    // each, on the writing connection (a step not finished by a crash or a quit is done again at the
    // next open). Whether records wait for their purge; one step of it, true while more are left.
    bool hasPendingPurge() const;
    StoreResult<bool> purgeStep();

    // The database file of an instance, then its lock file, then SQLite's companions.
    static QString databaseFileName(const QString &name);
    static QString lockFileName(const QString &name);
    static QStringList storeFileNames(const QString &name);
    // The table layout this version writes. A file of layout 2 gets its text indexes built on open;
    // a file of an older one is made anew.
    static int layoutVersion();

private:
    struct Private;
    explicit SqliteStore(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace nimbrel::storage
