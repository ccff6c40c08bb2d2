/*
 * Wraps one delete query in a write transaction and passes the store's status on.
 */
#include "features/contacts/utils/stored_messages.h"

#include "core/services/storage/local_database.h"

#include <functional>

namespace nimbrel {

QCoro::Task<storage::StoreStatus> deleteStoredMessages(storage::LocalDatabase &db, QString chatId)
{
    // The reference stays valid because chatId lives in the coroutine's frame until the write is
    // awaited.
    std::function<void(storage::WriteTxn &)> wipe = [&chatId](storage::WriteTxn &txn) {
        txn.messageModels().deleteWhere(storage::MessageModelQuery().chatIdEqualTo(chatId));
    };
    QCoro::Task<storage::StoreStatus> writing = db.writeTxn(std::move(wipe));
    co_return co_await writing;
}

} // namespace nimbrel
