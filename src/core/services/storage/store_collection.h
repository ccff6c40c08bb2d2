#pragma once

#include "core/services/storage/record_codec.h"
#include "core/services/storage/store_worker.h"

#include <memory>

namespace nimbrel::storage {

// Read access to one collection of an open instance. Writes go through a write transaction
// (LocalDatabase::writeTxn).
template <typename Record> class StoreCollection {
public:
    using Query = typename RecordCodec<Record>::Query;

    explicit StoreCollection(std::shared_ptr<StoreWorker> worker)
        : m_worker(std::move(worker))
    {
    }

    // A query over the collection; with no condition it matches every record.
    Query query() const { return Query(m_worker); }
    // Every record in key order.
    QCoro::Task<StoreResult<QList<Record>>> findAll() const { return query().findAll(); }

private:
    std::shared_ptr<StoreWorker> m_worker;
};

} // namespace nimbrel::storage
