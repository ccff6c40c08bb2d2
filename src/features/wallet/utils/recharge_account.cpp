#include "features/wallet/utils/recharge_account.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/json.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

QString labelOf(const QString &member)
{
    static const QStringList kKnown{u"bank"_s,    u"account"_s, u"name"_s,   u"address"_s,
                                    u"network"_s, u"chain"_s,   u"remark"_s, u"branch"_s};
    return kKnown.contains(member) ? tr(u"wa_acc_"_s + member) : member;
}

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
