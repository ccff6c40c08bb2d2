#include "core/services/storage/local_db.h"

#include "core/platform/plugin_registry.h"
#include "core/services/storage/sqlite_store.h"
#include "core/utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

LocalDatabase *s_localDb = nullptr;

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

} // namespace

LocalDatabase *localDb()
{
    return s_localDb && s_localDb->isOpen() ? s_localDb : nullptr;
}

QCoro::Task<StoreResult<LocalDatabase *>> openLocalDbWithRecovery(QString documentsDirectory)
{
    const QString name = LocalDatabase::kDefaultName.toString();
    StoreResult<LocalDatabase *> first = co_await LocalDatabase::open(documentsDirectory, name);
    if (first.ok()) {
        s_localDb = first.value();
        co_return first;
    }
    log(u"Main", u"Failed to open local database: "_s + first.error() + u", retrying after clearing DB"_s);

    if (LocalDatabase *open = LocalDatabase::instance(name)) {
        co_await open->close();
    }
    if (first.kind() == StoreErrorKind::LockedByOtherProcess) {
        // Deleting the files of a store that another running instance is using would lose its
        // data and leave it writing into unlinked files.
        log(u"Main", u"Local database is in use by another process; its files are kept"_s);
    } else {
        deleteStoreFiles(documentsDirectory, name);
    }

    StoreResult<LocalDatabase *> second = co_await LocalDatabase::open(documentsDirectory, name);
    if (second.ok()) {
        s_localDb = second.value();
    }
    co_return second;
}

QCoro::Task<StoreResult<LocalDatabase *>> openLocalDbWithRecovery()
{
    if (!hasPlatform()) {
        co_return StoreStatus::failure(u"the platform registry is not set"_s);
    }
    co_return co_await openLocalDbWithRecovery(platform().directories().documents);
}

QCoro::Task<StoreStatus> wipeLocalStore()
{
    LocalDatabase *db = localDb();
    if (!db) {
        co_return StoreStatus::failure(u"the local store is not open"_s, StoreErrorKind::Closed);
    }
    std::function<void(WriteTxn &)> clearAll = [](WriteTxn &txn) { txn.clearAll(); };
    co_return co_await db->writeTxn(std::move(clearAll));
}

} // namespace nimbrel::storage
