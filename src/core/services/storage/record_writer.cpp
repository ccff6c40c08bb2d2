/*
 * Lays one record out in a buffer of fixed capacity owned by the caller. The constructor zeroes
 * the fixed part and writes its size; the write methods then fill slots in any order, while texts
 * are appended at m_end in the order they are written. Each write goes through slotFits(), which
 * turns it into a no-op once an error is set, so the caller can write all properties and test ok()
 * once before using size().
 */
#include "core/services/storage/record_writer.h"

#include "core/services/storage/record_layout.h"

#include <cstring>
#include <limits>

namespace nimbrel::storage {
namespace {

constexpr qint64 kRecordWriterMicrosPerMilli = 1000;
constexpr qsizetype kMaxUtf8BytesPerUnit = 3;

} // namespace

QByteArray toStoredUtf8(QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // requiredSpace() is an upper bound, so the array is cut to the bytes really written.
    QByteArray out(encoder.requiredSpace(text.size()), Qt::Uninitialized);
    char *end = encoder.appendToBuffer(out.data(), text);
    out.truncate(end - out.constData());
    return out;
}

std::optional<qint64> toStoredMicros(const QDateTime &time)
{
    if (!time.isValid()) {
        return std::nullopt;
    }
    // The smallest value marks an absent time, so the stored range ends one above it.
    constexpr qint64 kMinMillis = std::numeric_limits<qint64>::min() / kRecordWriterMicrosPerMilli + 1;
    // Both divisions truncate towards zero, so multiplying back cannot overflow: the largest
    // count, 9223372036854775 ms, becomes 9223372036854775000 µs, just below the 64-bit maximum.
    constexpr qint64 kMaxMillis = std::numeric_limits<qint64>::max() / kRecordWriterMicrosPerMilli;
    const qint64 millis = std::clamp(time.toMSecsSinceEpoch(), kMinMillis, kMaxMillis);
    return millis * kRecordWriterMicrosPerMilli;
}

RecordWriter::RecordWriter(char *buffer, qsizetype capacity, int fixedSize)
    : m_buffer(buffer)
    , m_capacity(capacity)
    , m_fixedSize(fixedSize)
    , m_end(fixedSize)
    , m_encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless)
{
    if (fixedSize < kFixedSizeBytes || fixedSize > kMaxFixedSize || capacity < fixedSize) {
        fail(QStringLiteral("record buffer of %1 bytes cannot hold a fixed part of %2 bytes")
                 .arg(capacity)
                 .arg(fixedSize));
        return;
    }
    // A text or boolean slot that is never written therefore reads as absent. An integer or time
    // slot reads as 0 instead, since its absent mark is not zero, so an absent value there has to
    // be written.
    std::memset(m_buffer, 0, size_t(fixedSize));
    layout::putUint16(m_buffer, quint16(fixedSize));
}

void RecordWriter::fail(const QString &why)
{
    if (m_error.isEmpty()) {
        m_error = why;
    }
}

bool RecordWriter::slotFits(int offset, int width)
{
    if (!ok()) {
        return false;
    }
    // Stricter than the reader: there a slot outside the fixed part is absent, here it is an
    // error.
    if (offset < kFixedSizeBytes || offset + width > m_fixedSize) {
        fail(QStringLiteral("slot at offset %1 lies outside the fixed part").arg(offset));
        return false;
    }
    return true;
}

void RecordWriter::writeText(int offset, const QString &value)
{
    if (!slotFits(offset, kTextSlotBytes)) {
        return;
    }
    const qsizetype entry = m_end;
    // Encode straight into the buffer. Without state carried between texts no UTF-16 unit needs
    // more than three bytes, which is what the estimate allows (the encoder's own requiredSpace()
    // also reserves room for a surrogate left over from an earlier call).
    const qsizetype room = m_capacity - entry - kTextLengthBytes;
    // The encoder does not check the space it is given, so the worst case is tested beforehand.
    // With 17 bytes of room 5 units pass (15 bytes) and 6 fail (18), even if they are plain ASCII.
    // A negative room fails for an empty text too.
    if (room < kMaxUtf8BytesPerUnit * value.size()) {
        fail(QStringLiteral("record buffer too small for a text of %1 units").arg(value.size()));
        return;
    }
    char *begin = m_buffer + entry + kTextLengthBytes;
    char *end = m_encoder.appendToBuffer(begin, value);
    const qsizetype length = end - begin;
    if (entry > kMaxUint24 || length > kMaxUint24) {
        fail(QStringLiteral("text of %1 bytes does not fit the record layout").arg(length));
        return;
    }
    // The slot and m_end change only after all checks have passed, so a failed text is never
    // pointed to. With a fixed part of 10 bytes, a first text "abc" gets entry 10 and length 3,
    // and m_end moves to 16.
    layout::putUint24(m_buffer + entry, quint32(length));
    layout::putUint24(m_buffer + offset, quint32(entry));
    m_end = entry + kTextLengthBytes + length;
}

void RecordWriter::writeText(int offset, const std::optional<QString> &value)
{
    if (value) {
        writeText(offset, *value);
    } else if (slotFits(offset, kTextSlotBytes)) {
        // Offset 0 can mean absent because entries start behind the fixed part. An empty text that
        // is present still gets an entry, with a length of 0.
        layout::putUint24(m_buffer + offset, 0);
    }
}

void RecordWriter::writeBool(int offset, bool value)
{
    if (slotFits(offset, 1)) {
        m_buffer[offset] = char(value ? kBoolTrue : kBoolFalse);
    }
}

void RecordWriter::writeBool(int offset, std::optional<bool> value)
{
    if (value) {
        writeBool(offset, *value);
    } else if (slotFits(offset, 1)) {
        m_buffer[offset] = char(kBoolAbsent);
    }
}

void RecordWriter::writeByte(int offset, quint8 value)
{
    if (slotFits(offset, 1)) {
        m_buffer[offset] = char(value);
    }
}

void RecordWriter::putInt64(int offset, qint64 value)
{
    if (slotFits(offset, kInt64Bytes)) {
        layout::putInt64(m_buffer + offset, value);
    }
}

void RecordWriter::writeLong(int offset, qint64 value)
{
    putInt64(offset, value);
}

void RecordWriter::writeLong(int offset, std::optional<qint64> value)
{
    // The absent mark is an ordinary 64-bit value, so a present value equal to it reads back as
    // absent through readOptLong().
    putInt64(offset, value.value_or(kAbsentInt64));
}

void RecordWriter::writeDateTime(int offset, const QDateTime &value)
{
    putInt64(offset, toStoredMicros(value).value_or(0));
}

void RecordWriter::writeDateTime(int offset, const std::optional<QDateTime> &value)
{
    // A present but invalid time is stored as absent, whereas the required overload stores the
    // epoch.
    putInt64(offset, value ? toStoredMicros(*value).value_or(kAbsentInt64) : kAbsentInt64);
}

} // namespace nimbrel::storage
