#pragma once

// The application's local store: opened once by the start-up sequence, kept open for the life of the
// process, wiped at sign-out.

#include "core/services/storage/local_database.h"

#include <QCoroTask>

namespace nimbrel::storage {

// The process-wide handle of the open store; none before the start-up has opened it. Take it anew
// after each suspension rather than keeping it.
LocalDatabase *localDb();

// Opens the default instance in the folder and makes it localDb(). When that fails, logs it, closes
// any open default instance, deletes the store's files from the folder (the database file, its lock
// file and SQLite's companions, in that order, stopping at the first that cannot be deleted) and
// opens once more. Everything stored locally is lost by the recovery; the features fill the store
// again from the server. A store held by another running process is never deleted: its open fails
// again. The result is that of the last open: the start-up cannot go on when it failed.
QCoro::Task<StoreResult<LocalDatabase *>> openLocalDbWithRecovery(QString documentsDirectory);
// The same in the application documents folder of the platform registry.
QCoro::Task<StoreResult<LocalDatabase *>> openLocalDbWithRecovery();

// Sign-out: removes every record of every collection of localDb() in one write transaction; the
// database file stays and the instance stays open for the next user.
QCoro::Task<StoreStatus> wipeLocalStore();

} // namespace nimbrel::storage
