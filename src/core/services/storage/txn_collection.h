#pragma once

#include "core/services/storage/record_codec.h"
#include "core/services/storage/write_batch.h"

namespace nimbrel::storage {

// The writes a write transaction makes in one collection. Nothing is written until the
// transaction's body has returned; then the writes run in the order they were made.
template <typename Record> class TxnCollection {
public:
    using Query = typename RecordCodec<Record>::Query;

    explicit TxnCollection(WriteBatch *batch)
        : m_batch(batch)
    {
    }

    // Inserts the record, or replaces the stored record with the same key.
    void put(Record record) { putAll(QList<Record>{std::move(record)}); }

    void putAll(QList<Record> records)
    {
        if (records.isEmpty()) {
            return;
        }
        WriteOp op = makeOp(WriteOp::Kind::Put);
        // Encoded on the engine's thread: a large list costs the caller nothing.
        op.encode = [records = std::move(records)]() { return encodeRecords<Record>(records); };
        m_batch->append(std::move(op));
    }

    void deleteAll(QList<qint64> keys)
    {
        WriteOp op = makeOp(WriteOp::Kind::DeleteKeys);
        op.keys = std::move(keys);
        m_batch->append(std::move(op));
    }

    // Deletes the records the query matches (with a limit: the first n in its sort order).
    void deleteWhere(const Query &query)
    {
        WriteOp op = makeOp(WriteOp::Kind::DeleteWhere);
        op.query = query.definition();
        m_batch->append(std::move(op));
    }

    void clear() { m_batch->append(makeOp(WriteOp::Kind::Clear)); }

private:
    static WriteOp makeOp(WriteOp::Kind kind)
    {
        WriteOp op;
        op.kind = kind;
        op.collection = &RecordCodec<Record>::schema();
        return op;
    }

    WriteBatch *m_batch;
};

} // namespace nimbrel::storage
