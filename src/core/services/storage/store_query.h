#pragma once

// The common part of the typed queries of the records (MessageModelQuery, ...): conditions, sort and
// limit, and running the query. A query taken from a collection of an open instance can be run; any
// query can describe the records a write transaction deletes.
//
//   auto page = co_await localDb()->messageModels().query()
//                   .chatIdEqualTo(chatId).sortByCreatedAtDesc().limit(30).findAll();
//   if (!page.ok()) { log(...page.error()); co_return; }

#include "core/services/storage/query_definition.h"
#include "core/services/storage/record_codec.h"
#include "core/services/storage/store_worker.h"

#include <QCoroTask>

#include <memory>

namespace nimbrel::storage {

// Runs a query on the engine's thread and decodes the records there.
template <typename Record>
QCoro::Task<StoreResult<QList<Record>>> fetchRecords(std::shared_ptr<StoreWorker> worker,
                                                     QueryDefinition query)
{
    if (!worker) {
        co_return StoreStatus::failure(QStringLiteral("the query belongs to no open local store"),
                                       StoreErrorKind::Closed);
    }
    auto records = std::make_shared<QList<Record>>();
    if (query.limit && *query.limit > 0 && *query.limit <= StoreWorker::kShortReadRows) {
        records->reserve(*query.limit);
    }
    // Decoded where the select runs, straight into the list; the list is read here only after the
    // select has finished.
    SqliteStore::RowSink sink = [records](qint64 key, QByteArrayView bytes) -> StoreStatus {
        Record &record = records->emplace_back(Qt::Uninitialized);
        if (StoreStatus decoded = decodeRecordInto(record, key, bytes); !decoded.ok()) {
            records->removeLast();
            return decoded;
        }
        return {};
    };
    // A named sink: GCC 12 destroys temporaries of a co_await expression twice.
    auto selectTask = StoreWorker::select(std::move(worker), std::move(query), std::move(sink));
    const StoreStatus status = co_await selectTask;
    if (!status.ok()) {
        co_return status;
    }
    co_return std::move(*records);
}

template <typename Record, typename Self> class StoreQuery {
public:
    explicit StoreQuery(std::shared_ptr<StoreWorker> worker = {})
        : m_worker(std::move(worker))
    {
        m_definition.collection = &RecordCodec<Record>::schema();
    }

    // At most the first n records in sort order.
    Self &limit(qint64 n)
    {
        m_definition.limit = n;
        return self();
    }

    // The matching records in sort order (key order without a sort).
    QCoro::Task<StoreResult<QList<Record>>> findAll() const
    {
        return fetchRecords<Record>(m_worker, m_definition);
    }

    // How the engine serves this query (diagnostics and tests).
    QCoro::Task<StoreResult<QStringList>> queryPlan() const
    {
        if (!m_worker) {
            return failedPlan();
        }
        return StoreWorker::queryPlan(m_worker, m_definition);
    }

    const QueryDefinition &definition() const { return m_definition; }

protected:
    Self &where(QString property, QueryCondition::Op op, QueryValue value)
    {
        m_definition.conditions.append(QueryCondition{std::move(property), op, std::move(value)});
        return self();
    }

    Self &sortBy(QString property, SortOrder order)
    {
        m_definition.sort = QuerySort{std::move(property), order};
        return self();
    }

private:
    Self &self() { return static_cast<Self &>(*this); }

    static QCoro::Task<StoreResult<QStringList>> failedPlan()
    {
        co_return StoreStatus::failure(QStringLiteral("the query belongs to no open local store"),
                                       StoreErrorKind::Closed);
    }

    std::shared_ptr<StoreWorker> m_worker;
    QueryDefinition m_definition;
};

} // namespace nimbrel::storage
