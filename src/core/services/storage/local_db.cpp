#include "core/services/storage/local_db.h"

#include "core/platform/plugin_registry.h"
#include "core/services/storage/sqlite_store.h"
#include "core/services/storage/store_damage.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

LocalDatabase *s_localDb = nullptr;
bool s_recovering = false;

// Deletes the store's files by name, directly in the folder (no recursion, links themselves
// rather than their targets). The first failure ends it; files not yet reached stay.
void deleteStoreFiles(const QString &directory, const QString &name)
{
    const QDir folder(directory);
    for (const QString &file : SqliteStore::storeFileNames(name)) {
        const QString path = folder.filePath(file);
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            continue;
        }
        if (!QFile::remove(path)) {
            return;
        }
    }
}

// Damage met while the store is open: the store is recovered at once, as at start-up (the marker
// left beside it makes the next start do it when this run cannot). Reads that failed meanwhile
// answered a failure, never part of their rows.
QCoro::Task<> recoverDamagedStore(QString directory, QString name)
{
    // A report that reaches here after its store was already recovered (the marker is gone with
    // it) concerns nothing open any more.
    LocalDatabase *open = LocalDatabase::instance(name);
    if (s_recovering || !open || open->directory() != directory || !hasDamageMarker(directory, name)) {
        co_return;
    }
    s_recovering = true;
    log(u"Main", u"Local database is damaged, clearing it"_s);
    auto closing = open->close();
    co_await closing;
    deleteStoreFiles(directory, name);
    auto reopening = LocalDatabase::open(directory, name);
    StoreResult<LocalDatabase *> reopened = co_await reopening;
    if (reopened.ok() && name == LocalDatabase::kDefaultName) {
        s_localDb = reopened.value();
    }
    s_recovering = false;
}

void followStoreDamage()
{
    setStoreDamageHandler(QCoreApplication::instance(), [](const QString &directory, const QString &name) {
        spawn(u"Main", recoverDamagedStore(directory, name));
    });
}

} // namespace

LocalDatabase *localDb()
{
    return s_localDb && s_localDb->isOpen() ? s_localDb : nullptr;
}

QCoro::Task<StoreResult<LocalDatabase *>> openLocalDbWithRecovery(QString documentsDirectory)
{
    const QString name = LocalDatabase::kDefaultName.toString();
    followStoreDamage();
    auto openTask = LocalDatabase::open(documentsDirectory, name);
    StoreResult<LocalDatabase *> first = co_await openTask;
    // Damage met in an earlier run counts as a failed open.
    if (first.ok() && hasDamageMarker(documentsDirectory, name)) {
        first = StoreStatus::failure(u"the store was found damaged"_s, StoreErrorKind::Damaged);
    }
    if (first.ok()) {
        s_localDb = first.value();
        co_return first;
    }
    log(u"Main", u"Failed to open local database: "_s + first.error() + u", retrying after clearing DB"_s);

    if (LocalDatabase *open = LocalDatabase::instance(name)) {
        auto closeTask = open->close();
        co_await closeTask;
    }
    if (first.kind() == StoreErrorKind::LockedByOtherProcess) {
        // Deleting the files of a store that another running instance is using would lose its
        // data and leave it writing into unlinked files.
        log(u"Main", u"Local database is in use by another process; its files are kept"_s);
    } else {
        deleteStoreFiles(documentsDirectory, name);
    }

    auto openTask2 = LocalDatabase::open(documentsDirectory, name);
    StoreResult<LocalDatabase *> second = co_await openTask2;
    if (second.ok()) {
        s_localDb = second.value();
    }
    co_return second;
}

QCoro::Task<StoreResult<LocalDatabase *>> openLocalDbWithRecovery()
{
    NIMBREL_CHECK(hasPlatform(), co_return StoreStatus::failure(u"the platform registry is not set"_s));
    auto openLocalDbWithRecoveryTask = openLocalDbWithRecovery(platform().directories().documents);
    co_return co_await openLocalDbWithRecoveryTask;
}

QCoro::Task<StoreStatus> wipeLocalStore()
{
    LocalDatabase *db = localDb();
    if (!db) {
        co_return StoreStatus::failure(u"the local store is not open"_s, StoreErrorKind::Closed);
    }
    std::function<void(WriteTxn &)> clearAll = [](WriteTxn &txn) { txn.clearAll(); };
    auto writeTxnTask = db->writeTxn(std::move(clearAll));
    co_return co_await writeTxnTask;
}

} // namespace nimbrel::storage
