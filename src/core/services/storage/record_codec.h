#pragma once

// The binding between a record type and the engine. Each record specialises RecordCodec with its
// schema, typed query, size estimate, writer, reader and key getter:
//
//   template <> struct RecordCodec<MessageModel> {
//       using Query = MessageModelQuery;
//       static const CollectionSchema &schema();
//       static qsizetype estimateSize(const MessageModel &, const OffsetTable &);
//       static void serialize(const MessageModel &, RecordWriter &, const OffsetTable &);
//       static StoreResult<MessageModel> deserialize(qint64 key, RecordReader &, const OffsetTable &);
//       static qint64 getId(const MessageModel &);
//   };

#include "core/services/storage/collection_schema.h"
#include "core/services/storage/record_reader.h"
#include "core/services/storage/record_writer.h"
#include "core/services/storage/store_result.h"
#include "core/services/storage/write_batch.h"

namespace nimbrel::storage {

template <typename Record> struct RecordCodec;

// Encodes records into one buffer, each into the room its estimate gives it.
template <typename Record> EncodedRecords encodeRecords(const QList<Record> &records)
{
    using Codec = RecordCodec<Record>;
    const OffsetTable &offsets = Codec::schema().offsets;
    EncodedRecords out;
    QList<qsizetype> estimates;
    estimates.reserve(records.size());
    qsizetype total = 0;
    for (const Record &record : records) {
        estimates.append(Codec::estimateSize(record, offsets));
        total += estimates.last();
    }
    out.buffer.resize(total);
    out.entries.reserve(records.size());
    qsizetype at = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        RecordWriter writer(out.buffer.data() + at, estimates[i], offsets.last());
        Codec::serialize(records[i], writer, offsets);
        if (!writer.ok()) {
            out.status = StoreStatus::failure(writer.error());
            return out;
        }
        out.entries.append({Codec::getId(records[i]), at, writer.size()});
        at += writer.size();
    }
    return out;
}

// Decodes one stored record.
template <typename Record> StoreResult<Record> decodeRecord(qint64 key, QByteArrayView bytes)
{
    using Codec = RecordCodec<Record>;
    RecordReader reader(bytes);
    return Codec::deserialize(key, reader, Codec::schema().offsets);
}

// Decodes one stored record straight into its place (a list's new element), for codecs that can;
// the others decode and move. On failure `out` holds a partly read record.
template <typename Record> StoreStatus decodeRecordInto(Record &out, qint64 key, QByteArrayView bytes)
{
    using Codec = RecordCodec<Record>;
    RecordReader reader(bytes);
    if constexpr (requires { Codec::deserializeInto(out, reader, Codec::schema().offsets); }) {
        return Codec::deserializeInto(out, reader, Codec::schema().offsets);
    } else {
        StoreResult<Record> record = Codec::deserialize(key, reader, Codec::schema().offsets);
        if (!record.ok()) {
            return record.status();
        }
        out = std::move(record).value();
        return {};
    }
}

} // namespace nimbrel::storage
