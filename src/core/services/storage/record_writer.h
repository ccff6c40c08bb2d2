#pragma once

#include <QDateTime>
#include <QString>
#include <QStringEncoder>

#include <optional>

namespace nimbrel::storage {

// Writes one record in the store's binary layout into a buffer the engine sized by the codec's
// estimate: bytes 0-1 hold N, the size of the fixed part; the property slots (at the offsets of the
// collection's offset table) start zeroed; every present text is appended behind N as a 24-bit
// byte count followed by its UTF-8 bytes, and its slot receives the entry's offset.
//
// The writer never grows the buffer. A text that does not fit (a wrong estimate, or an entry beyond
// the 24-bit limits of the layout) fails the record instead of writing past the end.
class RecordWriter {
public:
    RecordWriter(char *buffer, qsizetype capacity, int fixedSize);

    void writeText(int offset, const QString &value);
    void writeText(int offset, const std::optional<QString> &value);
    void writeBool(int offset, bool value);
    void writeBool(int offset, std::optional<bool> value);
    void writeByte(int offset, quint8 value);
    void writeLong(int offset, qint64 value);
    void writeLong(int offset, std::optional<qint64> value);
    // A required time; an invalid one is written as the epoch.
    void writeDateTime(int offset, const QDateTime &value);
    void writeDateTime(int offset, const std::optional<QDateTime> &value);

    // The record's length: the end of its last dynamic entry (N when it has no text).
    qsizetype size() const { return m_end; }
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

private:
    bool slotFits(int offset, int width);
    void putInt64(int offset, qint64 value);
    void fail(const QString &why);

    char *m_buffer;
    qsizetype m_capacity;
    int m_fixedSize;
    qsizetype m_end;
    QStringEncoder m_encoder;
    QString m_error;
};

// The UTF-8 bytes a text is stored as (a lone surrogate becomes U+FFFD), so that query values
// compare with stored texts byte for byte.
QByteArray toStoredUtf8(QStringView text);

// Microseconds since the epoch of a time, in the stored range; none for an invalid time.
std::optional<qint64> toStoredMicros(const QDateTime &time);

} // namespace nimbrel::storage
