/*
 * Parses, writes and reads from JSON the times of wallet records. Scanner walks the text once and
 * yields clock fields, microseconds and an offset; WalletTime::parse then moves zoned times to UTC
 * and leaves the others as written. The fraction is split, milliseconds in the QTime and the rest
 * in m_micro, and toIsoString() joins the two again. The JsonReader helpers at the end report an
 * unreadable text through the reader, so the record being read fails as a whole.
 */
#include "features/wallet/models/wallet_time.h"

#include "core/utils/clock.h"
#include "core/utils/json.h"

namespace nimbrel {
namespace {

constexpr int kWalletTimeMaxOffsetHours = 23;
constexpr int kWalletTimeMaxOffsetMinutes = 59;
constexpr int kWalletTimeSecondsPerMinute = 60;
constexpr int kWalletTimeMinutesPerHour = 60;
constexpr int kWalletTimeMicrosPerMilli = 1000;
constexpr int kFractionDigits = 6;

// A cursor over the text: take() steps over one expected character and number() over a fixed count
// of digits. A failed number() leaves the cursor where it stopped, which is fine since scan()
// gives up at once. The text is only viewed, so it must outlive the scanner.
class Scanner {
public:
    explicit Scanner(QStringView text)
        : m_text(text)
    {
    }

    bool scan(QDate &date, QTime &time, int &micro, int &offsetSeconds, bool &zoned)
    {
        int year = 0;
        int month = 0;
        int day = 0;
        if (!number(4, year) || !take(u'-') || !number(2, month) || !take(u'-') || !number(2, day)) {
            return false;
        }
        int hour = 0;
        int minute = 0;
        int second = 0;
        int fraction = 0;
        // The clock part is optional: a bare "2024-05-01" passes and means midnight. Seconds may
        // be left out too and then count as 0.
        if (take(u'T') || take(u' ')) {
            if (!number(2, hour) || !take(u':') || !number(2, minute)) {
                return false;
            }
            if (take(u':')) {
                if (!number(2, second)) {
                    return false;
                }
                if ((take(u'.') || take(u',')) && !digitsOfFraction(fraction)) {
                    return false;
                }
            }
        }
        zoned = false;
        offsetSeconds = 0;
        if (take(u'Z') || take(u'z')) {
            zoned = true;
        } else if (m_at < m_text.size() && (m_text[m_at] == u'+' || m_text[m_at] == u'-')) {
            const bool negative = m_text[m_at] == u'-';
            ++m_at;
            int hours = 0;
            int minutes = 0;
            if (!number(2, hours)) {
                return false;
            }
            // Minutes of the offset are optional, and so is the colon before them: "+02", "+0200"
            // and "+02:00" all give 7200 seconds.
            if (m_at < m_text.size()) {
                take(u':');
                if (!number(2, minutes)) {
                    return false;
                }
            }
            if (hours > kWalletTimeMaxOffsetHours || minutes > kWalletTimeMaxOffsetMinutes) {
                return false;
            }
            zoned = true;
            offsetSeconds = (hours * kWalletTimeMinutesPerHour + minutes) * kWalletTimeSecondsPerMinute *
                            (negative ? -1 : 1);
        }
        date = QDate(year, month, day);
        // Six digits are split in two: .1201 is read as 120100, giving 120 ms here and 100
        // microseconds in micro.
        time = QTime(hour, minute, second, fraction / kWalletTimeMicrosPerMilli);
        micro = fraction % kWalletTimeMicrosPerMilli;
        // Leftover characters fail the text, and Qt's own checks refuse fields that are digits but
        // no date or time, such as February 30 or 24:00.
        if (m_at != m_text.size() || !date.isValid() || !time.isValid()) {
            return false;
        }
        return true;
    }

private:
    bool take(char16_t c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool number(int digits, int &out)
    {
        out = 0;
        for (int i = 0; i < digits; ++i, ++m_at) {
            if (m_at >= m_text.size() || m_text[m_at] < u'0' || m_text[m_at] > u'9') {
                return false;
            }
            out = out * 10 + (m_text[m_at].unicode() - u'0');
        }
        return true;
    }
    // Microseconds from any number of fraction digits (at least one); later digits are cut.
    bool digitsOfFraction(int &out)
    {
        out = 0;
        int count = 0;
        while (m_at < m_text.size() && m_text[m_at] >= u'0' && m_text[m_at] <= u'9') {
            // Digits after the sixth are stepped over but not added, which also keeps out from
            // overflowing on a long fraction.
            if (count < kFractionDigits) {
                out = out * 10 + (m_text[m_at].unicode() - u'0');
            }
            ++count;
            ++m_at;
        }
        // Short fractions are scaled up: "5" becomes 500000, not 5.
        for (int i = count; i < kFractionDigits; ++i) {
            out *= 10;
        }
        return count > 0;
    }

    QStringView m_text;
    qsizetype m_at = 0;
};

} // namespace

std::optional<WalletTime> WalletTime::parse(QStringView text)
{
    QDate date;
    QTime time;
    int micro = 0;
    int offsetSeconds = 0;
    bool zoned = false;
    if (!Scanner(text.trimmed()).scan(date, time, micro, offsetSeconds, zoned)) {
        return std::nullopt;
    }
    WalletTime out;
    out.m_micro = micro;
    out.m_utc = zoned;
    if (zoned) {
        // The offset is subtracted to reach UTC: 14:30:05 at +02:00 is 12:30:05. The date is taken
        // from the result as well, because the shift can cross midnight.
        const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
        out.m_date = utc.date();
        out.m_time = utc.time();
    } else {
        out.m_date = date;
        out.m_time = time;
    }
    return out;
}

std::optional<WalletTime> WalletTime::parse(std::string_view utf8)
{
    return parse(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

WalletTime WalletTime::fromDateTime(const QDateTime &time)
{
    WalletTime out;
    // QDateTime holds milliseconds, so m_micro stays 0.
    out.m_utc = time.timeSpec() == Qt::UTC;
    const QDateTime clock = out.m_utc ? time : time.toLocalTime();
    out.m_date = clock.date();
    out.m_time = clock.time();
    return out;
}

QDateTime WalletTime::toDateTime() const
{
    return QDateTime(m_date, m_time, m_utc ? Qt::UTC : Qt::LocalTime);
}

QString WalletTime::toIsoString() const
{
    QString out = m_date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') +
                  m_time.toString(QStringLiteral("HH:mm:ss.zzz"));
    if (m_micro != 0) {
        // Padded to three digits, as 5 microseconds must read "005" after the milliseconds.
        out += QString::number(m_micro).rightJustified(3, u'0');
    }
    if (m_utc) {
        out += QLatin1Char('Z');
    }
    return out;
}

} // namespace nimbrel

namespace nimbrel {

std::optional<WalletTime> readWalletTime(JsonReader &reader, const char *key)
{
    const std::optional<QString> text = reader.optString(key);
    if (!text) {
        return std::nullopt;
    }
    std::optional<WalletTime> time = WalletTime::parse(*text);
    if (!time) {
        reader.fail(QStringLiteral("\"%1\" is not an ISO-8601 time").arg(QLatin1String(key)));
    }
    return time;
}

Json walletTimeOrNull(const std::optional<WalletTime> &time)
{
    return time ? Json(time->toIsoString()) : Json(nullptr);
}

WalletTime readWalletTimeOrNow(JsonReader &reader, const char *key)
{
    // A text that is no time also ends up with the present clock, but the reader has failed by
    // then.
    if (std::optional<WalletTime> time = readWalletTime(reader, key)) {
        return *time;
    }
    return WalletTime::fromDateTime(clock().now());
}

} // namespace nimbrel
