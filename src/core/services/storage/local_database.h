#pragma once

// An open instance of the local object store: the collections of messages, conversation rows and
// users, read through typed queries and written through write transactions. All calls are made on
// the GUI thread; the work runs on the store's own thread and every result comes back here.
//
//   auto rows = co_await db->chatModels().query().sortByLastMessageTimeDesc().limit(50).findAll();
//   auto written = co_await db->writeTxn([&](WriteTxn &txn) { txn.chatModels().put(row); });
//
// GCC 12 destroys a lambda that is a temporary of a co_await expression twice: inside a coroutine,
// give writeTxn a lambda that captures by reference only (as above), or bind it to a local first.

#include "core/services/storage/models/chat_model_query.h"
#include "core/services/storage/models/message_model_query.h"
#include "core/services/storage/models/user_model_query.h"
#include "core/services/storage/store_collection.h"
#include "core/services/storage/store_result.h"
#include "core/services/storage/write_txn.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace nimbrel::storage {

class StoreWorker;

class LocalDatabase {
public:
    static constexpr QStringView kDefaultName = u"default";

    // The collections of the application's store, in schema order.
    static QList<const CollectionSchema *> schemas();

    // Opens the instance of that name in the folder (created when missing) with the application's
    // collections. Fails when the files cannot be opened as a store, when another process holds
    // the store (kind LockedByOtherProcess) or when an instance of that name is already open.
    static QCoro::Task<StoreResult<LocalDatabase *>> open(QString directory,
                                                          QString name = kDefaultName.toString());
    // The open instance of that name, or none.
    static LocalDatabase *instance(QStringView name = kDefaultName);

    ~LocalDatabase();
    LocalDatabase(const LocalDatabase &) = delete;
    LocalDatabase &operator=(const LocalDatabase &) = delete;

    const QString &name() const { return m_name; }
    const QString &directory() const { return m_directory; }
    bool isOpen() const { return !m_closed; }
    // The last write failed because the disk is full (and none has succeeded since).
    bool isDiskFull() const { return m_diskFull; }

    // Closes the instance: writes already handed in finish first; calls made afterwards fail.
    QCoro::Task<bool> close();

    StoreCollection<MessageModel> messageModels() const { return StoreCollection<MessageModel>(m_worker); }
    StoreCollection<ChatModel> chatModels() const { return StoreCollection<ChatModel>(m_worker); }
    StoreCollection<UserModel> userModels() const { return StoreCollection<UserModel>(m_worker); }

    // Runs the writes the body makes as one transaction. The body runs at once, on this thread,
    // and only records the writes; a transaction started inside another fails (kind
    // NestedTransaction) and the outer one goes on. A failed transaction leaves the store as it was.
    QCoro::Task<StoreStatus> writeTxn(std::function<void(WriteTxn &)> body);

private:
    LocalDatabase(QString directory, QString name, std::shared_ptr<StoreWorker> worker);
    void noteWriteOutcome(const StoreStatus &written);

    QString m_directory;
    QString m_name;
    std::shared_ptr<StoreWorker> m_worker;
    bool m_closed = false;
    bool m_inTxnBody = false;
    bool m_diskFull = false;
};

} // namespace nimbrel::storage
