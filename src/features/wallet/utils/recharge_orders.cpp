/*
 * Turns the server's raw order objects into cards with a dismissal key, then picks the ones to
 * show. The cards keep the JSON and read it again on each call, so a missing or mistyped member
 * falls back to a default at that point instead of failing the load. The counter for orders
 * without an id is shared by the whole process.
 */
#include "features/wallet/utils/recharge_orders.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/json_decimal.h"

#include <atomic>
#include <limits>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// Keys of orders without an id count down from the top of the range, far from any server's ids.
std::atomic<qint64> g_nextLocalKey{std::numeric_limits<qint64>::max()};

QString rechargeOrdersTextOf(const Json &order, const char *key)
{
    const auto it = order.find(key);
    if (it == order.end() || !it->is_string()) {
        return {};
    }
    return QString::fromStdString(it->get<std::string>());
}

// A text id "7" and a number id 7 give the same key "7". A missing or null id takes a fresh number
// on each call, so this must run once per card and the result be kept.
QString idText(const Json &order)
{
    const auto it = order.find("id");
    if (it == order.end() || it->is_null()) {
        return QString::number(g_nextLocalKey.fetch_sub(1));
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return dumpJsonText(*it);
}

} // namespace

std::optional<RechargeOrderStatus> RechargeOrderCard::status() const
{
    const QString word = rechargeOrdersTextOf(order, "status");
    if (word == u"pending") {
        return RechargeOrderStatus::Pending;
    }
    if (word == u"approved") {
        return RechargeOrderStatus::Approved;
    }
    if (word == u"rejected") {
        return RechargeOrderStatus::Rejected;
    }
    return std::nullopt;
}

Decimal RechargeOrderCard::amount() const
{
    const auto it = order.find("amount");
    if (it == order.end()) {
        return {};
    }
    return exactDecimalOf(*it).value_or(Decimal{});
}

QString RechargeOrderCard::methodName() const
{
    const auto it = order.find("method_name");
    if (it == order.end() || !it->is_string()) {
        return nimbrel::tr(u"wa_recharge"_s);
    }
    return QString::fromStdString(it->get<std::string>());
}

QString RechargeOrderCard::remark() const
{
    return rechargeOrdersTextOf(order, "remark");
}

QString RechargeOrderCard::firstLine() const
{
    return methodName() + u" · ¥"_s + amount().toFixed(2);
}

// An unknown status reads here as pending, though shownRechargeOrders leaves such a card out. Only
// the rejected case leaves the switch, to prefer the remark over the general text.
QString RechargeOrderCard::secondLine() const
{
    switch (status().value_or(RechargeOrderStatus::Pending)) {
    case RechargeOrderStatus::Pending:
        return nimbrel::tr(u"wa_awaiting_admin_review"_s);
    case RechargeOrderStatus::Approved:
        return nimbrel::tr(u"wa_recharge_success"_s);
    case RechargeOrderStatus::Rejected:
        break;
    }
    const QString why = remark();
    return why.isEmpty() ? nimbrel::tr(u"wa_recharge_rejected"_s) : why;
}

QString rechargeOrderItemKey(const RechargeOrderCard &card)
{
    return u"order_"_s + card.key;
}

QList<RechargeOrderCard> rechargeOrderCards(const QList<Json> &orders, const QSet<QString> &dismissed)
{
    QList<RechargeOrderCard> cards;
    cards.reserve(orders.size());
    for (const Json &order : orders) {
        if (!order.is_object()) {
            continue;
        }
        // The key is made before the dismissal check because an order without an id has no other
        // name to look up.
        RechargeOrderCard card{order, idText(order)};
        if (!dismissed.contains(card.key)) {
            cards.append(std::move(card));
        }
    }
    return cards;
}

QList<int> shownRechargeOrders(const QList<RechargeOrderCard> &cards, int limit)
{
    QList<int> shown;
    // The limit counts shown cards, not visited ones: with limit 3 and an unknown status at index
    // 1, the result is 0, 2, 3.
    for (int i = 0; i < cards.size() && shown.size() < limit; ++i) {
        if (cards[i].status()) {
            shown.append(i);
        }
    }
    return shown;
}

} // namespace nimbrel
