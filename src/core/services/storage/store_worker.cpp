/*
 * Turns calls on the store into jobs for a pool of one thread, each awaited by a coroutine that
 * ends with the job's result. Jobs may use m_store without a lock because they share that thread;
 * open() and close() lock m_storeLock to change it, since select() may read on the calling thread
 * when the query is short and m_jobs is zero. After an open or a write, continuePurge() queues
 * purge steps one at a time.
 */
#include "core/services/storage/store_worker.h"

#include "core/services/storage/collection_schema.h"
#include "core/utils/log.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

StoreStatus storeWorkerClosedFailure()
{
    return StoreStatus::failure(u"the local store is closed"_s, StoreErrorKind::Closed);
}

} // namespace

// Hands a job to the worker's thread, counted until it has finished. GCC 12 destroys temporaries
// of a co_await expression twice, so callers keep the job and its future in named locals.
template <typename Job> auto StoreWorker::startJob(Job &job)
{
    // Counted on the calling thread before the hand-in, so a select() made right after execute()
    // finds the count above zero and queues behind the write instead of overtaking it.
    m_jobs.fetch_add(1);
    return QtConcurrent::run(&m_pool, [this, job = std::move(job)]() {
        auto result = job();
        m_jobs.fetch_sub(1);
        return result;
    });
}

bool StoreWorker::isShortRead(const QueryDefinition &query)
{
    if (!query.collection) {
        return false;
    }
    bool uniqueLookup = false;
    for (const QueryCondition &condition : query.conditions) {
        // Ends the loop even after a unique lookup was found: a text search makes the read long
        // whatever else the query holds.
        if (condition.op == QueryCondition::Op::ContainsIgnoringCase) {
            return false;
        }
        if (condition.op != QueryCondition::Op::Equal) {
            continue;
        }
        for (const IndexSchema &index : query.collection->indexes) {
            // Equality on one part of a wider unique index may still match many records, so only
            // single-part indexes count.
            if (index.unique && index.parts.size() == 1 && index.parts[0].property == condition.property &&
                query.collection->isQueried(index)) {
                uniqueLookup = true;
            }
        }
    }
    return uniqueLookup || (query.limit && *query.limit <= kShortReadRows);
}

StoreWorker::StoreWorker()
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1); // one thread for the life of the store
    m_pool.setObjectName(u"LocalStore"_s);
}

StoreWorker::~StoreWorker()
{
    // Set before the wait, so a queued purge step returns at once and hands in no successor;
    // otherwise the wait could last until the whole purge was done.
    m_stopping = true;
    m_pool.waitForDone();
    m_store.reset();
}

void StoreWorker::continuePurge()
{
    if (m_purgeHandedIn || m_stopping || !m_store || !m_store->hasPendingPurge()) {
        return;
    }
    m_purgeHandedIn = true;
    // Not counted among the jobs: a step changes nothing a read sees.
    m_pool.start([this]() {
        // Cleared first so that the call below can hand in the next step. m_store is checked again
        // because a close may have run since the hand-in.
        m_purgeHandedIn = false;
        if (m_stopping || !m_store) {
            return;
        }
        const StoreResult<bool> left = m_store->purgeStep();
        if (!left.ok()) {
            // Tried again after the next write.
            log(u"LocalStore", u"purging deleted records failed: "_s + left.error());
            return;
        }
        if (left.value()) {
            continuePurge();
        }
    });
}

QCoro::Task<StoreStatus> StoreWorker::open(std::shared_ptr<StoreWorker> self, QString directory, QString name,
                                           QList<const CollectionSchema *> schemas)
{
    StoreWorker *worker = self.get();
    // The job holds the plain pointer: if it held the last shared one, the destructor would run on
    // the pool's own thread and wait for itself.
    auto job = [worker, directory, name, schemas]() {
        if (worker->m_store) {
            return StoreStatus::failure(u"the local store is already open"_s);
        }
        StoreResult<std::shared_ptr<SqliteStore>> opened = SqliteStore::open(directory, name, schemas);
        if (opened.ok()) {
            // The lock covers the assignment alone, not the opening. A failed open leaves m_store
            // null, so a later open can try again.
            const std::lock_guard lock(worker->m_storeLock);
            worker->m_store = std::move(opened).value();
        }
        worker->continuePurge();
        return opened.status();
    };
    auto future = worker->startJob(job);
    co_return co_await future;
}

QCoro::Task<StoreStatus> StoreWorker::close(std::shared_ptr<StoreWorker> self)
{
    StoreWorker *worker = self.get();
    auto job = [worker]() {
        const std::lock_guard lock(worker->m_storeLock);
        if (!worker->m_store) {
            return storeWorkerClosedFailure();
        }
        worker->m_store.reset();
        return StoreStatus();
    };
    auto future = worker->startJob(job);
    co_return co_await future;
}

QCoro::Task<StoreStatus> StoreWorker::execute(std::shared_ptr<StoreWorker> self, WriteBatch batch)
{
    StoreWorker *worker = self.get();
    auto job = [worker, batch = std::move(batch)]() {
        if (!worker->m_store) {
            return storeWorkerClosedFailure();
        }
        StoreStatus written = worker->m_store->execute(batch);
        // Called after a failed write too, which also restarts a purge that stopped on an error.
        worker->continuePurge();
        return written;
    };
    auto future = worker->startJob(job);
    co_return co_await future;
}

QCoro::Task<StoreStatus> StoreWorker::select(std::shared_ptr<StoreWorker> self, QueryDefinition query,
                                             SqliteStore::RowSink sink)
{
    StoreWorker *worker = self.get();
    if (isShortRead(query) && worker->m_jobs.load() == 0) {
        // Held through both the null check and the read, so that a close cannot reset the engine
        // between them or during the read.
        const std::lock_guard lock(worker->m_storeLock);
        co_return worker->m_store ? worker->m_store->read(query, sink) : storeWorkerClosedFailure();
    }
    auto job = [worker, query = std::move(query), sink = std::move(sink)]() {
        return worker->m_store ? worker->m_store->select(query, sink) : storeWorkerClosedFailure();
    };
    auto future = worker->startJob(job);
    co_return co_await future;
}

QCoro::Task<StoreResult<QStringList>> StoreWorker::queryPlan(std::shared_ptr<StoreWorker> self,
                                                             QueryDefinition query)
{
    StoreWorker *worker = self.get();
    auto job = [worker, query = std::move(query)]() {
        return worker->m_store ? worker->m_store->queryPlan(query)
                               : StoreResult<QStringList>(storeWorkerClosedFailure());
    };
    auto future = worker->startJob(job);
    co_return co_await future;
}

} // namespace nimbrel::storage
