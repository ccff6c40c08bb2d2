#pragma once

// A time of the wallet's records, kept as the server wrote it: with its zone or without one, and to
// the microsecond. Written back it gives the same text again:
//
//   "2024-05-01T12:30:05Z"          -> "2024-05-01T12:30:05.000Z"
//   "2024-05-01T14:30:05.1201+02:00" -> "2024-05-01T12:30:05.120100Z"   (an offset is told in UTC)
//   "2024-05-01T12:30:05"           -> "2024-05-01T12:30:05.000"        (no zone: the clock as read)
//
// A time without a zone is never converted: the ledger shows the clock of the text.

#include "core/utils/json_fwd.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>
#include <string_view>

namespace nimbrel {

class WalletTime {
public:
    WalletTime() = default;

    // "YYYY-MM-DD", then "T" or a space and "hh:mm[:ss[.fraction]]", then "Z", "±hh:mm", "±hhmm"
    // or "±hh" or nothing; digits of the fraction beyond microseconds are cut. None for anything else.
    static std::optional<WalletTime> parse(QStringView text);
    static std::optional<WalletTime> parse(std::string_view utf8);
    // A moment of the clock: a UTC time stays zoned, any other is taken as local clock fields.
    static WalletTime fromDateTime(const QDateTime &time);

    bool isNull() const { return !m_date.isValid(); }
    // Zoned: the clock fields are UTC; otherwise they are the local clock as written.
    bool isUtc() const { return m_utc; }
    QDate date() const { return m_date; }
    // Hours to milliseconds; the microseconds beyond are microsecond().
    QTime time() const { return m_time; }
    int microsecond() const { return m_micro; }

    // The instant: UTC for a zoned time, local for the others (to the millisecond).
    QDateTime toDateTime() const;
    // "2024-05-01T12:30:05.120", three more digits when the microseconds are not zero, "Z" when zoned.
    QString toIsoString() const;

    bool operator==(const WalletTime &) const = default;

private:
    QDate m_date;
    QTime m_time;
    int m_micro = 0; // 0..999, beyond the milliseconds of m_time
    bool m_utc = false;
};

} // namespace nimbrel

namespace nimbrel {

class JsonReader;

// The time under `key`: none when absent or null; a value that is no text or no time fails the
// reader.
std::optional<WalletTime> readWalletTime(JsonReader &reader, const char *key);
// The time read, or the present local clock when absent.
WalletTime readWalletTimeOrNow(JsonReader &reader, const char *key);
// The time's text, or null.
Json walletTimeOrNull(const std::optional<WalletTime> &time);

} // namespace nimbrel
