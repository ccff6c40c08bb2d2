#pragma once

// How a ledger row writes its time and amount.
//
//   row.time = ledgerTimeText(entry.createdAt, clock().now());   // "09:05", "Yesterday 21:40", "3d ago",
//   "3/7" row.amount = ledgerAmountText(entry);                         // "+12.50" or "20.00", no currency
//   sign

#include <QDateTime>
#include <QString>

namespace nimbrel {

class WalletTime;
struct Transaction;

// The whole 24-hour periods from `createdAt` to `now`, cut toward zero; a time ahead of now counts
// as 0. The clock fields shown are those of the time as the server wrote it (a UTC time shows UTC).
QString ledgerTimeText(const WalletTime &createdAt, const QDateTime &now);

// "+" and two decimals for money coming in, else two decimals with the server's own sign.
QString ledgerAmountText(const Transaction &entry);

} // namespace nimbrel
