#pragma once

#include "core/services/storage/store_result.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace nimbrel::storage {

// Reads one stored record. A slot that lies beyond the record's fixed part (a record written before
// the property existed) reads as absent. Texts are decoded as strict UTF-8: a malformed sequence,
// or an entry that points outside the record, fails the read (ok() turns false and stays false;
// the getters then return their absent values). Times come back as UTC instants.
class RecordReader {
public:
    explicit RecordReader(QByteArrayView bytes);

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    StoreStatus status() const { return ok() ? StoreStatus() : StoreStatus::failure(m_error); }
    void fail(const QString &why);

    // N, the size of the fixed part (0 when the record is unreadable).
    int fixedSize() const { return m_fixedSize; }

    std::optional<QString> readOptText(int offset);
    // A required text: absent reads as the empty text.
    QString readText(int offset);
    // The raw UTF-8 bytes of a text entry, not decoded (the engine's columns).
    std::optional<QByteArrayView> readTextBytes(int offset);

    // A required boolean: true exactly when the byte is 2.
    bool readBool(int offset);
    std::optional<bool> readOptBool(int offset);
    // The raw byte of an enumeration slot; none when the slot is missing.
    std::optional<quint8> readByte(int offset);
    // A required integer: an absent slot reads as the smallest 64-bit value.
    qint64 readLong(int offset);
    std::optional<qint64> readOptLong(int offset);
    // A required time: absent reads as 1970-01-01T00:00:00 UTC.
    QDateTime readDateTime(int offset);
    std::optional<QDateTime> readOptDateTime(int offset);

private:
    bool hasSlot(int offset, int width) const;
    qint64 rawInt64(int offset) const;

    QByteArrayView m_bytes;
    int m_fixedSize = 0;
    QString m_error;
};

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut off.
bool isValidUtf8(QByteArrayView bytes);

// A stored microsecond count as a UTC instant.
QDateTime fromStoredMicros(qint64 micros);

} // namespace nimbrel::storage
