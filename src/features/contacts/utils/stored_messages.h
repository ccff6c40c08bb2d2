#pragma once

// Deletes every stored message of one conversation in one write transaction of the local store (the
// conversation's row stays):
//
//   QCoro::Task<storage::StoreStatus> deleting = deleteStoredMessages(*db, chatId);
//   const storage::StoreStatus status = co_await deleting;

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/storage/store_result.h"

#include <QString>

namespace nimbrel {

namespace storage {
class LocalDatabase;
}

QCoro::Task<storage::StoreStatus> deleteStoredMessages(storage::LocalDatabase &db, QString chatId);

} // namespace nimbrel
