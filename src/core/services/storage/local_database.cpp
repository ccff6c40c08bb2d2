/*
 * Keeps a process-wide registry of store instances by name and passes each instance's writes to
 * its StoreWorker. An instance enters the registry after its worker has opened the files, and
 * closing moves it to a retired list instead of freeing it. A write transaction runs the caller's
 * body at once to collect a batch, then suspends while the worker executes it, and the outcome
 * updates the disk-full state. The registry and the flags have no lock, which is why calls must
 * stay on one thread.
 */
#include "core/services/storage/local_database.h"

#include "core/services/user_notices.h"

#include "core/services/storage/store_worker.h"
#include "core/utils/log.h"

#include <QSet>

#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

struct LocalDatabaseRegistry {
    std::map<QString, std::unique_ptr<LocalDatabase>> open;
    QSet<QString> opening;
    // Closed instances stay allocated, so a handle kept by a caller fails cleanly instead of
    // pointing at freed memory.
    std::vector<std::unique_ptr<LocalDatabase>> retired;
};

LocalDatabaseRegistry &localDatabaseRegistry()
{
    // The schemas are built first so that they outlive the instances at exit.
    static const QList<const CollectionSchema *> schemas = LocalDatabase::schemas();
    Q_UNUSED(schemas);
    static LocalDatabaseRegistry instances;
    return instances;
}

StoreStatus localDatabaseClosedFailure()
{
    return StoreStatus::failure(u"the local store is closed"_s, StoreErrorKind::Closed);
}

} // namespace

QList<const CollectionSchema *> LocalDatabase::schemas()
{
    return {&messageModelSchema(), &chatModelSchema(), &userModelSchema()};
}

LocalDatabase::LocalDatabase(QString directory, QString name, std::shared_ptr<StoreWorker> worker)
    : m_directory(std::move(directory))
    , m_name(std::move(name))
    , m_worker(std::move(worker))
{
}

LocalDatabase::~LocalDatabase() = default;

QCoro::Task<StoreResult<LocalDatabase *>> LocalDatabase::open(QString directory, QString name)
{
    LocalDatabaseRegistry &instances = localDatabaseRegistry();
    // The name is looked up in both sets because open() suspends before the instance reaches the
    // map. Without the opening set, a second call in that gap would start another worker on the
    // same files.
    if (instances.open.count(name) != 0 || instances.opening.contains(name)) {
        co_return StoreStatus::failure(u"an instance named "_s + name + u" is already open"_s);
    }
    instances.opening.insert(name);
    auto worker = std::make_shared<StoreWorker>();
    const QList<const CollectionSchema *> collections = schemas();
    auto openTask = StoreWorker::open(worker, directory, name, collections);
    const StoreStatus status = co_await openTask;
    // Removed on success and on failure alike, so a failed open can be tried again under the same
    // name.
    instances.opening.remove(name);
    if (!status.ok()) {
        co_return status;
    }
    auto db =
        std::unique_ptr<LocalDatabase>(new LocalDatabase(std::move(directory), name, std::move(worker)));
    LocalDatabase *handle = db.get();
    instances.open.emplace(name, std::move(db));
    co_return handle;
}

// A name still being opened gives null, since the map holds finished opens only.
LocalDatabase *LocalDatabase::instance(QStringView name)
{
    LocalDatabaseRegistry &instances = localDatabaseRegistry();
    const auto found = instances.open.find(name.toString());
    return found == instances.open.end() ? nullptr : found->second.get();
}

QCoro::Task<bool> LocalDatabase::close()
{
    if (m_closed) {
        co_return false;
    }
    // Set before the first suspension, so a second close() returns false and writeTxn() refuses
    // before it would touch the worker moved out below.
    m_closed = true;
    std::shared_ptr<StoreWorker> worker = std::move(m_worker);
    LocalDatabaseRegistry &instances = localDatabaseRegistry();
    if (const auto found = instances.open.find(m_name);
        found != instances.open.end() && found->second.get() == this) {
        // Ownership moves to the retired list before the erase; erasing first would destroy this
        // object while its own coroutine is still running.
        instances.retired.push_back(std::move(found->second));
        instances.open.erase(found);
    }
    auto closeTask = StoreWorker::close(std::move(worker));
    const StoreStatus closed = co_await closeTask;
    co_return closed.ok();
}

QCoro::Task<StoreStatus> LocalDatabase::writeTxn(std::function<void(WriteTxn &)> body)
{
    if (m_inTxnBody) {
        log(u"LocalStore", u"a write transaction was started inside another; it is refused"_s);
        co_return StoreStatus::failure(u"write transactions cannot be nested"_s,
                                       StoreErrorKind::NestedTransaction);
    }
    if (m_closed) {
        co_return localDatabaseClosedFailure();
    }
    WriteTxn txn;
    bool bodyFailed = false;
    // The flag covers only the synchronous body, not the wait for the worker, so a transaction
    // started while an earlier one is still being executed is not taken for a nested one.
    m_inTxnBody = true;
    try {
        body(txn);
    } catch (...) {
        bodyFailed = true;
    }
    m_inTxnBody = false;
    if (bodyFailed) {
        co_return StoreStatus::failure(u"the write transaction's body failed; nothing was written"_s);
    }
    // A body that recorded nothing succeeds here without reaching the worker.
    WriteBatch batch = txn.takeBatch();
    if (batch.isEmpty()) {
        co_return StoreStatus();
    }
    auto executeTask = StoreWorker::execute(m_worker, std::move(batch));
    const StoreStatus written = co_await executeTask;
    noteWriteOutcome(written);
    co_return written;
}

void LocalDatabase::noteWriteOutcome(const StoreStatus &written)
{
    // A full disk fails every write until space is freed: it is told once, not at each write.
    if (written.kind() == StoreErrorKind::Full) {
        // Three Full results in a row log and notify once; the next success clears the flag, so a
        // later Full is told again. Failures of other kinds leave it unchanged.
        if (!m_diskFull) {
            m_diskFull = true;
            log(u"LocalStore",
                u"the disk is full: writes fail until space is freed ("_s + written.error() + u")"_s);
            UserNotices::instance().post(UserNotice::DiskFull);
        }
    } else if (written.ok() && m_diskFull) {
        m_diskFull = false;
        log(u"LocalStore", u"writes succeed again"_s);
    }
}

} // namespace nimbrel::storage
