#pragma once

// Appending little-endian integers to a byte buffer, for the binary formats the application writes
// itself (WAV, ZIP, AVI).
//
//   QByteArray wav("RIFF");
//   appendLe32(wav, quint32(36 + pcm.size()));

#include <QByteArray>
#include <QtEndian>

namespace nimbrel {

inline void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

inline void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace nimbrel
