#pragma once

// The writes of one write transaction, recorded on the calling thread and carried out by the engine
// as one SQLite transaction.

#include "core/services/storage/query_definition.h"
#include "core/services/storage/store_result.h"

#include <QByteArray>
#include <QList>

#include <functional>

namespace nimbrel::storage {

struct CollectionSchema;

// Records laid one behind the other in one buffer sized by the sum of their estimates.
struct EncodedRecords {
    struct Entry {
        qint64 key = 0;
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    QByteArray buffer;
    QList<Entry> entries;
    StoreStatus status;
};

struct WriteOp {
    enum class Kind : quint8 { Put, DeleteKeys, DeleteWhere, Clear, ClearAll };
    Kind kind = Kind::Put;
    const CollectionSchema *collection = nullptr; // none for ClearAll
    std::function<EncodedRecords()> encode;       // Put: runs on the engine's thread
    QList<qint64> keys;                           // DeleteKeys
    QueryDefinition query;                        // DeleteWhere
};

using WriteBatch = QList<WriteOp>;

} // namespace nimbrel::storage
