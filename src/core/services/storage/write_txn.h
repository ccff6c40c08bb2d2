#pragma once

#include "core/services/storage/models/chat_model_query.h"
#include "core/services/storage/models/message_model_query.h"
#include "core/services/storage/models/user_model_query.h"
#include "core/services/storage/txn_collection.h"
#include "core/services/storage/write_batch.h"

namespace nimbrel::storage {

// The writes of one write transaction. The body given to LocalDatabase::writeTxn makes them; once
// it returns they run, in order, as one transaction that takes effect whole or not at all.
//
//   co_await localDb()->writeTxn([&](WriteTxn &txn) {
//       txn.userModels().deleteWhere(UserModelQuery().isContactEqualTo(true));
//       txn.userModels().putAll(contacts);
//   });
class WriteTxn {
public:
    WriteTxn() = default;
    WriteTxn(const WriteTxn &) = delete;
    WriteTxn &operator=(const WriteTxn &) = delete;

    TxnCollection<MessageModel> messageModels() { return TxnCollection<MessageModel>(&m_batch); }
    TxnCollection<ChatModel> chatModels() { return TxnCollection<ChatModel>(&m_batch); }
    TxnCollection<UserModel> userModels() { return TxnCollection<UserModel>(&m_batch); }

    // Removes every record of every collection; the database file stays.
    void clearAll();

    WriteBatch takeBatch() { return std::move(m_batch); }

private:
    WriteBatch m_batch;
};

} // namespace nimbrel::storage
