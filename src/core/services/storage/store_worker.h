#pragma once

// Runs the store's engine on one thread of its own, so that a large write or a search through many
// records never holds up the interface. Jobs run one at a time in the order they were handed in,
// so a read sees every transaction handed in before it. Every call returns to the calling thread.
//
// The calls are static and take the worker by shared pointer: the awaiting coroutine keeps it alive.

#include "core/services/storage/query_definition.h"
#include "core/services/storage/sqlite_store.h"
#include "core/services/storage/store_result.h"
#include "core/services/storage/write_batch.h"

#include <QThreadPool>

#include <QCoroTask>

#include <memory>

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

private:
    QThreadPool m_pool;
    std::shared_ptr<SqliteStore> m_store; // touched by jobs only
};

} // namespace nimbrel::storage
