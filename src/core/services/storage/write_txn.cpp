/*
 * Queues the removal of everything as one op whose collection stays null.
 */
#include "core/services/storage/write_txn.h"

namespace nimbrel::storage {

void WriteTxn::clearAll()
{
    WriteOp op;
    op.kind = WriteOp::Kind::ClearAll;
    m_batch.append(std::move(op));
}

} // namespace nimbrel::storage
