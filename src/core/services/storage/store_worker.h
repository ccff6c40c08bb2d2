#pragma once

// Runs the store's engine on one thread of its own, so that a large write or a search through many
// records never holds up the interface. Jobs run one at a time in the order they were handed in,
// so a read sees every transaction handed in before it. Every call returns to the calling thread.
//
// A short read (a page of at most kShortReadRows records, or a lookup by a unique index, without a
// text search) runs at once on the calling thread, on the engine's read-only connection, when no
// job is waiting or running: the hop to the store's thread and back would cost more than the read.
//
// The calls are static and take the worker by shared pointer: the awaiting coroutine keeps it alive.
//
// Records deleted by a query wait for their purge (SqliteStore::purgeStep()): after a write that
// leaves some, and after an open that finds some, the worker runs the purge one step at a time, each
// step handed in behind the jobs already waiting, so a job handed in meanwhile waits for one step at
// most. The steps change nothing a read sees, so a short read does not wait for them.

#include "core/services/storage/query_definition.h"
#include "core/services/storage/sqlite_store.h"
#include "core/services/storage/store_result.h"
#include "core/services/storage/write_batch.h"

#include <QThreadPool>

#include <QCoroTask>

#include <atomic>
#include <memory>
#include <mutex>

namespace nimbrel::storage {

struct CollectionSchema;

class StoreWorker {
public:
    StoreWorker();
    // Waits for the jobs handed in, then closes the engine.
    ~StoreWorker();
    StoreWorker(const StoreWorker &) = delete;
    StoreWorker &operator=(const StoreWorker &) = delete;

    static QCoro::Task<StoreStatus> open(std::shared_ptr<StoreWorker> self, QString directory, QString name,
                                         QList<const CollectionSchema *> schemas);
    static QCoro::Task<StoreStatus> close(std::shared_ptr<StoreWorker> self);
    static QCoro::Task<StoreStatus> execute(std::shared_ptr<StoreWorker> self, WriteBatch batch);
    static QCoro::Task<StoreStatus> select(std::shared_ptr<StoreWorker> self, QueryDefinition query,
                                           SqliteStore::RowSink sink);
    static QCoro::Task<StoreResult<QStringList>> queryPlan(std::shared_ptr<StoreWorker> self,
                                                           QueryDefinition query);

    // At most this many records make a read short enough for the calling thread.
    static constexpr qint64 kShortReadRows = 100;
    static bool isShortRead(const QueryDefinition &query);

private:
    template <typename Job> auto startJob(Job &job);
    // On the worker's thread: hands in the next purge step when records wait for one.
    void continuePurge();

    QThreadPool m_pool;
    std::shared_ptr<SqliteStore> m_store; // set and reset by jobs, under m_storeLock
    std::mutex m_storeLock;               // held by a short read for as long as it reads
    std::atomic<int> m_jobs = 0;          // handed in and not yet finished
    bool m_purgeHandedIn = false;         // on the worker's thread only
    std::atomic<bool> m_stopping = false; // the worker is being destroyed: no more purge steps
};

} // namespace nimbrel::storage
