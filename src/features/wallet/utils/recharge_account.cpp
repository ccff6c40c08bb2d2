/*
 * Splits a payee text into label and value rows, or keeps it whole in a single row when it is not
 * a JSON object.
 */
#include "features/wallet/utils/recharge_account.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/json.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// A member name missing from the table is its own label, so a new server field still shows up,
// untranslated.
QString labelOf(const QString &member)
{
    static const QHash<QString, QString> kLabelKeys{
        {u"bank"_s, u"wa_acc_bank"_s},       {u"account"_s, u"wa_acc_account"_s},
        {u"name"_s, u"wa_acc_name"_s},       {u"address"_s, u"wa_acc_address"_s},
        {u"network"_s, u"wa_acc_network"_s}, {u"chain"_s, u"wa_acc_chain"_s},
        {u"remark"_s, u"wa_acc_remark"_s},   {u"branch"_s, u"wa_acc_branch"_s},
    };
    const auto key = kLabelKeys.constFind(member);
    return key == kLabelKeys.cend() ? member : tr(*key);
}

// Strings are taken without their JSON quotes, ready to copy; other kinds keep their JSON form, so
// 5 gives "5" and [1,2] stays a list.
QString plainText(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : dumpJsonText(value);
}

} // namespace

QList<RechargeAccountRow> rechargeAccountRows(const QString &accountInfo)
{
    const std::optional<Json> parsed = parseJson(accountInfo.toUtf8());
    if (!parsed || !parsed->is_object()) {
        return {{tr(u"wa_info"_s), accountInfo}};
    }
    QList<RechargeAccountRow> rows;
    for (const auto &[member, value] : parsed->items()) {
        rows.append({labelOf(QString::fromStdString(member)), plainText(value)});
    }
    return rows;
}

} // namespace nimbrel
