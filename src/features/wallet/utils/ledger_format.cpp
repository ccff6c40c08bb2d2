/*
 * Turns a ledger entry's time and amount into display text; the time gets shorter on detail as the
 * entry ages, from clock time to a day count to month/day.
 */
#include "features/wallet/utils/ledger_format.h"

#include "core/i18n/app_localizations.h"
#include "features/wallet/models/transaction.h"
#include "features/wallet/models/wallet_time.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr qint64 kLedgerFormatSecondsPerDay = 24 * 60 * 60;
constexpr qint64 kLedgerFormatDaysShownAsAge = 7;

} // namespace

QString ledgerTimeText(const WalletTime &createdAt, const QDateTime &now)
{
    const qint64 seconds = createdAt.toDateTime().secsTo(now);
    // An entry dated ahead of this machine's clock reads as today, never as a negative age.
    const qint64 days = seconds < 0 ? 0 : seconds / kLedgerFormatSecondsPerDay;
    // Age comes from elapsed seconds, not calendar dates: an entry of 23:00 read at 01:00 is 7200
    // s old, so days is 0 and only "23:00" shows.
    const QString clockTime = createdAt.time().toString(u"HH:mm"_s);
    if (days == 0) {
        return clockTime;
    }
    if (days == 1) {
        return nimbrel::tr(u"yesterday"_s) + u' ' + clockTime;
    }
    // Covers 2 to 6 days; from 7 on the date is written.
    if (days < kLedgerFormatDaysShownAsAge) {
        return nimbrel::tr(u"wa_days_ago"_s, {{u"days"_s, days}});
    }
    return u"%1/%2"_s.arg(createdAt.date().month()).arg(createdAt.date().day());
}

QString ledgerAmountText(const Transaction &entry)
{
    const QString digits = entry.amount.toFixed(2);
    return entry.isIncome() ? u"+"_s + digits : digits;
}

} // namespace nimbrel
