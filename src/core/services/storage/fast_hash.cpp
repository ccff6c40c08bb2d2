/*
 * Folds each UTF-16 unit of an id into the running hash in two rounds, one per byte.
 */
#include "core/services/storage/fast_hash.h"

namespace nimbrel::storage {
namespace {

constexpr quint64 kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr quint64 kFnvPrime = 0x100000001b3ULL;

} // namespace

qint64 fastHash(QStringView text)
{
    quint64 hash = kFnvOffsetBasis;
    // Empty text skips the loop, so its key is the offset basis.
    for (const QChar ch : text) {
        const quint16 unit = ch.unicode();
        hash ^= quint64(unit >> 8);
        hash *= kFnvPrime;
        hash ^= quint64(unit & 0xFF);
        hash *= kFnvPrime;
    }
    return qint64(hash);
}

} // namespace nimbrel::storage
