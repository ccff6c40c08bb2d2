/*
 * Decodes one stored record from a borrowed byte view, slot by slot. The constructor checks the
 * header and the size of the fixed part, and each getter then tests its slot through hasSlot()
 * before touching the bytes. A text slot holds only the offset of an entry, so texts take a second
 * step with bounds checks of their own. The first failure is kept in m_error; from then on
 * hasSlot() refuses each slot, so a caller may read a whole record and test ok() once at the end.
 */
#include "core/services/storage/record_reader.h"

#include "core/services/storage/record_layout.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

constexpr qint64 kRecordReaderMicrosPerMilli = 1000;

bool isContinuation(quint8 byte)
{
    return (byte & 0xC0) == 0x80;
}

// Most stored texts (ids, names, addresses) are ASCII: such bytes are valid UTF-8 and widen to
// UTF-16 one by one.
bool isAscii(QByteArrayView bytes)
{
    // One bit per byte of the word: a set high bit means a byte of 0x80 or more. The order of the
    // bytes in the word does not matter for this test.
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    const char *at = bytes.data();
    const char *end = at + bytes.size();
    for (; end - at >= qsizetype(sizeof(quint64)); at += sizeof(quint64)) {
        quint64 word;
        // Copied rather than cast, since a text may start at an address that is not aligned for a
        // 64-bit read.
        std::memcpy(&word, at, sizeof word);
        if (word & kHighBits) {
            return false;
        }
    }
    // The last zero to seven bytes, which do not fill a word.
    for (; at != end; ++at) {
        if (quint8(*at) & 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const quint8 *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const quint8 lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        // The range of the second byte. Some leads narrow it: E0 80 80 fails because 0x80 lies
        // below 0xA0.
        quint8 low = 0x80;
        quint8 high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong
            if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            // Stray continuation bytes (80 to BF), the leads C0 and C1, which only begin overlong
            // forms, and F5 and above.
            return false;
        }
        // The length test must come first, as it keeps p[i + 1] and the loop below inside the
        // view.
        if (n - i < length || p[i + 1] < low || p[i + 1] > high) {
            return false;
        }
        for (int k = 2; k < length; ++k) {
            if (!isContinuation(p[i + k])) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

QDateTime fromStoredMicros(qint64 micros)
{
    // Floor division keeps times before the epoch in order.
    qint64 millis = micros / kRecordReaderMicrosPerMilli;
    // Division truncates towards zero, so -1500 gives -1 with remainder -500 and is stepped down
    // to -2; -2000 has no remainder and stays at -2.
    if (micros % kRecordReaderMicrosPerMilli < 0) {
        --millis;
    }
    // UTC: no time zone is consulted while decoding; a screen turns the instant local when it
    // shows it.
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
}

RecordReader::RecordReader(QByteArrayView bytes)
    : m_bytes(bytes)
{
    if (bytes.size() < kFixedSizeBytes) {
        fail(QStringLiteral("stored record of %1 bytes is too short").arg(bytes.size()));
        return;
    }
    const int fixedSize = layout::getUint16(bytes.data());
    // The upper bound is what lets the getters read any slot inside the fixed part without looking
    // at the record's size again. On failure m_fixedSize stays 0.
    if (fixedSize < kFixedSizeBytes || fixedSize > bytes.size()) {
        fail(QStringLiteral("stored record of %1 bytes claims a fixed part of %2 bytes")
                 .arg(bytes.size())
                 .arg(fixedSize));
        return;
    }
    m_fixedSize = fixedSize;
}

void RecordReader::fail(const QString &why)
{
    // Later errors are dropped, so the message names the first cause. The text must not be empty,
    // as ok() only tests whether there is one.
    if (m_error.isEmpty()) {
        m_error = why;
    }
}

bool RecordReader::hasSlot(int offset, int width) const
{
    // The whole slot must fit: with a fixed part of 10 bytes an integer at offset 2 is read, one
    // at offset 3 is absent. A slot that does not fit is not an error.
    return ok() && offset >= kFixedSizeBytes && offset + width <= m_fixedSize;
}

// The result points into the bytes given to the constructor and is valid only as long as they are.
std::optional<QByteArrayView> RecordReader::readTextBytes(int offset)
{
    if (!hasSlot(offset, kTextSlotBytes)) {
        return std::nullopt;
    }
    const qsizetype entry = layout::getUint24(m_bytes.data() + offset);
    if (entry == 0) {
        return std::nullopt;
    }
    // The length prefix must lie inside the record before it can be read; the text behind it is
    // tested next. An entry at 20 with 5 bytes of text needs a record of at least 28.
    if (entry + kTextLengthBytes > m_bytes.size()) {
        fail(QStringLiteral("text entry at %1 lies outside the stored record").arg(entry));
        return std::nullopt;
    }
    const qsizetype length = layout::getUint24(m_bytes.data() + entry);
    if (entry + kTextLengthBytes + length > m_bytes.size()) {
        fail(QStringLiteral("text entry at %1 runs past the end of the stored record").arg(entry));
        return std::nullopt;
    }
    return m_bytes.sliced(entry + kTextLengthBytes, length);
}

std::optional<QString> RecordReader::readOptText(int offset)
{
    const std::optional<QByteArrayView> bytes = readTextBytes(offset);
    if (!bytes) {
        return std::nullopt;
    }
    // fromUtf8 gives a null string for no bytes; an empty stored text is a present, empty text.
    if (bytes->isEmpty()) {
        return u""_s;
    }
    if (isAscii(*bytes)) {
        return QString::fromLatin1(*bytes);
    }
    // Checked before decoding because fromUtf8 puts replacement characters in place of malformed
    // bytes without reporting them.
    if (!isValidUtf8(*bytes)) {
        fail(QStringLiteral("malformed UTF-8 in the text at slot %1").arg(offset));
        return std::nullopt;
    }
    return QString::fromUtf8(*bytes);
}

QString RecordReader::readText(int offset)
{
    // A malformed text also comes back empty; only ok() tells it from an absent one.
    return readOptText(offset).value_or(u""_s);
}

bool RecordReader::readBool(int offset)
{
    return hasSlot(offset, 1) && quint8(m_bytes[offset]) == kBoolTrue;
}

std::optional<bool> RecordReader::readOptBool(int offset)
{
    if (!hasSlot(offset, 1)) {
        return std::nullopt;
    }
    switch (quint8(m_bytes[offset])) {
    case kBoolTrue:
        return true;
    case kBoolFalse:
        return false;
    // The absent mark, and also any byte that is none of the three known values.
    default:
        return std::nullopt;
    }
}

std::optional<quint8> RecordReader::readByte(int offset)
{
    if (!hasSlot(offset, 1)) {
        return std::nullopt;
    }
    return quint8(m_bytes[offset]);
}

qint64 RecordReader::rawInt64(int offset) const
{
    // A missing slot and a stored absent mark give the same value, so the callers need one test
    // for both.
    return hasSlot(offset, kInt64Bytes) ? layout::getInt64(m_bytes.data() + offset) : kAbsentInt64;
}

qint64 RecordReader::readLong(int offset)
{
    return rawInt64(offset);
}

std::optional<qint64> RecordReader::readOptLong(int offset)
{
    const qint64 value = rawInt64(offset);
    return value == kAbsentInt64 ? std::nullopt : std::optional<qint64>(value);
}

QDateTime RecordReader::readDateTime(int offset)
{
    const qint64 value = rawInt64(offset);
    return fromStoredMicros(value == kAbsentInt64 ? 0 : value);
}

std::optional<QDateTime> RecordReader::readOptDateTime(int offset)
{
    const qint64 value = rawInt64(offset);
    return value == kAbsentInt64 ? std::nullopt : std::optional<QDateTime>(fromStoredMicros(value));
}

} // namespace nimbrel::storage
