#pragma once

// Constants and little-endian helpers of the record layout shared by the writer and the reader.

#include <QtGlobal>

#include <limits>

namespace nimbrel::storage {

inline constexpr int kFixedSizeBytes = 2; // N, unsigned 16-bit
inline constexpr int kMaxFixedSize = 0xFFFF;
inline constexpr int kTextSlotBytes = 3;   // unsigned 24-bit entry offset, 0 = absent
inline constexpr int kTextLengthBytes = 3; // unsigned 24-bit byte count in front of a text
inline constexpr qsizetype kMaxUint24 = 0xFFFFFF;
inline constexpr int kInt64Bytes = 8;
inline constexpr quint8 kBoolAbsent = 0;
inline constexpr quint8 kBoolFalse = 1;
inline constexpr quint8 kBoolTrue = 2;
inline constexpr qint64 kAbsentInt64 = std::numeric_limits<qint64>::min();

namespace layout {

inline void putUint16(char *at, quint16 value)
{
    at[0] = char(value & 0xFF);
    at[1] = char(value >> 8);
}

inline void putUint24(char *at, quint32 value)
{
    at[0] = char(value & 0xFF);
    at[1] = char((value >> 8) & 0xFF);
    at[2] = char((value >> 16) & 0xFF);
}

inline void putInt64(char *at, qint64 value)
{
    const auto bits = quint64(value);
    for (int i = 0; i < 8; ++i) {
        at[i] = char((bits >> (8 * i)) & 0xFF);
    }
}

inline quint16 getUint16(const char *at)
{
    return quint16(quint8(at[0]) | (quint16(quint8(at[1])) << 8));
}

inline quint32 getUint24(const char *at)
{
    return quint32(quint8(at[0])) | (quint32(quint8(at[1])) << 8) | (quint32(quint8(at[2])) << 16);
}

inline qint64 getInt64(const char *at)
{
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits |= quint64(quint8(at[i])) << (8 * i);
    }
    return qint64(bits);
}

} // namespace layout
} // namespace nimbrel::storage
