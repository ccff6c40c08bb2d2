#pragma once

// The user's recharge orders as the wallet home shows them: each object as the server sent it, with
// the key its dismissal is remembered by.
//
//   QList<RechargeOrderCard> orders = rechargeOrderCards(reply.data.value(), dismissed);
//   for (int i : shownRechargeOrders(orders)) { ... orders[i] ... }

#include "core/utils/decimal.h"
#include "core/utils/json.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace nimbrel {

enum class RechargeOrderStatus { Pending, Approved, Rejected };

struct RechargeOrderCard {
    Json order;
    // The text form of "id"; an order without one gets a number of this run that no later load
    // repeats, so its dismissal lasts only while the page is open.
    QString key;

    // "pending", "approved", "rejected"; none for any other value (the card is not shown).
    std::optional<RechargeOrderStatus> status() const;
    Decimal amount() const;     // "amount", 0 when absent or not a number
    QString methodName() const; // "method_name", else the text of "wa_recharge"
    QString remark() const;     // "remark", empty when absent
    QString firstLine() const;  // "Bank · ¥50.00"
    QString secondLine() const; // by status; a rejected order's remark when it has one
};

// The key a dismissal is stored under for this card.
QString rechargeOrderItemKey(const RechargeOrderCard &card);

// The orders of a reply, in the server's order, without those whose key is dismissed; entries that
// are not objects are skipped.
QList<RechargeOrderCard> rechargeOrderCards(const QList<Json> &orders, const QSet<QString> &dismissed);

// The indexes of the cards shown: the first `limit` with a known status, in order.
QList<int> shownRechargeOrders(const QList<RechargeOrderCard> &cards, int limit = 3);

} // namespace nimbrel
