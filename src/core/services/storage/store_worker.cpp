#include "core/services/storage/store_worker.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

// Hands a job to the worker's thread. GCC 12 destroys temporaries of a co_await expression twice,
// so callers keep the job and its future in named locals.
template <typename Job> auto startJob(QThreadPool *pool, Job &job)
{
    return QtConcurrent::run(pool, std::move(job));
}

StoreStatus closedFailure()
{
    return StoreStatus::failure(u"the local store is closed"_s, StoreErrorKind::Closed);
}

} // namespace

StoreWorker::StoreWorker()
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1); // one thread for the life of the store
    m_pool.setObjectName(u"LocalStore"_s);
}

StoreWorker::~StoreWorker()
{
    m_pool.waitForDone();
    m_store.reset();
}

QCoro::Task<StoreStatus> StoreWorker::open(std::shared_ptr<StoreWorker> self, QString directory, QString name,
                                           QList<const CollectionSchema *> schemas)
{
    StoreWorker *worker = self.get();
    auto job = [worker, directory, name, schemas]() {
        if (worker->m_store) {
            return StoreStatus::failure(u"the local store is already open"_s);
        }
        StoreResult<std::shared_ptr<SqliteStore>> opened = SqliteStore::open(directory, name, schemas);
        if (opened.ok()) {
            worker->m_store = std::move(opened).value();
        }
        return opened.status();
    };
    auto future = startJob(&worker->m_pool, job);
    co_return co_await future;
}

QCoro::Task<StoreStatus> StoreWorker::close(std::shared_ptr<StoreWorker> self)
{
    StoreWorker *worker = self.get();
    auto job = [worker]() {
        if (!worker->m_store) {
            return closedFailure();
        }
        worker->m_store.reset();
        return StoreStatus();
    };
    auto future = startJob(&worker->m_pool, job);
    co_return co_await future;
}

QCoro::Task<StoreStatus> StoreWorker::execute(std::shared_ptr<StoreWorker> self, WriteBatch batch)
{
    StoreWorker *worker = self.get();
    auto job = [worker, batch = std::move(batch)]() {
        return worker->m_store ? worker->m_store->execute(batch) : closedFailure();
    };
    auto future = startJob(&worker->m_pool, job);
    co_return co_await future;
}

QCoro::Task<StoreStatus> StoreWorker::select(std::shared_ptr<StoreWorker> self, QueryDefinition query,
                                             SqliteStore::RowSink sink)
{
    StoreWorker *worker = self.get();
    auto job = [worker, query = std::move(query), sink = std::move(sink)]() {
        return worker->m_store ? worker->m_store->select(query, sink) : closedFailure();
    };
    auto future = startJob(&worker->m_pool, job);
    co_return co_await future;
}

QCoro::Task<StoreResult<QStringList>> StoreWorker::queryPlan(std::shared_ptr<StoreWorker> self,
                                                             QueryDefinition query)
{
    StoreWorker *worker = self.get();
    auto job = [worker, query = std::move(query)]() {
        return worker->m_store ? worker->m_store->queryPlan(query)
                               : StoreResult<QStringList>(closedFailure());
    };
    auto future = startJob(&worker->m_pool, job);
    co_return co_await future;
}

} // namespace nimbrel::storage
