/*
 * Edits the amount as text, one key at a time, and turns it into a Decimal only when its value is
 * needed.
 */
#include "features/wallet/utils/amount_keys.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

QString applyAmountKey(const QString &text, const QString &key)
{
    if (key == u"delete") {
        return text.chopped(text.isEmpty() ? 0 : 1);
    }
    const qsizetype point = text.indexOf(u'.');
    if (key == u".") {
        if (point >= 0) {
            return text;
        }
        return text.isEmpty() ? u"0."_s : text + u'.';
    }
    if (key.size() != 1 || !key.front().isDigit()) {
        return text;
    }
    // Once there is a point only the decimals count: "12.3" takes another digit, "12.34" does not.
    if (point >= 0 ? text.size() - point - 1 >= kAmountDecimals : text.size() >= kAmountWholeDigits) {
        return text;
    }
    return text + key;
}

Decimal typedAmount(const QString &text)
{
    return Decimal::parse(text).value_or(Decimal{});
}

} // namespace nimbrel
