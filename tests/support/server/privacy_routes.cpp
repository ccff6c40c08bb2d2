/*
 * Serves each account's privacy settings from a table held in memory, which starts empty at every
 * install. Both handlers reach the table through one helper that creates an account's entry with
 * the defaults on first use, so a read also fills it. An update checks every member of the body
 * before it writes one, so a refused request leaves the stored settings as they were.
 */
#include "support/server/privacy_routes.h"

#include "support/server/backend.h"
#include "support/server/backend_routes.h"

#include <core/utils/json.h>

#include <QHash>
#include <QStringList>

#include <memory>

namespace nimbrel::server {
namespace {

using Access = RouteTable::Access;
using Call = RouteTable::Call;

const QStringList kAudiences = {QStringLiteral("所有人"), QStringLiteral("联系人"), QStringLiteral("无")};
const QStringList kPeriods = {QStringLiteral("1 个月"), QStringLiteral("3 个月"), QStringLiteral("6 个月"),
                              QStringLiteral("12 个月")};

Json defaults()
{
    return {{"last_seen_visibility", "所有人"},
            {"phone_visibility", "联系人"},
            {"group_invite_permission", "所有人"},
            {"auto_delete_account", "6 个月"},
            {"friend_verification", true}};
}

// Why a member cannot be taken; empty when it can.
QString refusalOf(const std::string &key, const Json &value)
{
    const QString name = QString::fromStdString(key);
    if (key == "friend_verification") {
        return value.is_boolean() ? QString() : QStringLiteral("\"%1\" must be true or false").arg(name);
    }
    // A null pointer means the key is not known. That case must be refused before the value is
    // compared with the choices below.
    const QStringList *choices = key == "auto_delete_account" ? &kPeriods : nullptr;
    if (key == "last_seen_visibility" || key == "phone_visibility" || key == "group_invite_permission") {
        choices = &kAudiences;
    }
    if (!choices) {
        return QStringLiteral("Unknown setting \"%1\"").arg(name);
    }
    // The type test comes first, so the text is read only from a value that is a string.
    if (!value.is_string() || !choices->contains(QString::fromStdString(value.get<std::string>()))) {
        return QStringLiteral("\"%1\" must be one of: %2").arg(name, choices->join(QStringLiteral(", ")));
    }
    return {};
}

} // namespace

namespace privacy_routes {

void install(RouteTable &routes, Backend &)
{
    // The table is local to this call but outlives it: each handler holds a copy of the helper,
    // and with it a share of the table.
    auto settings = std::make_shared<QHash<QString, Json>>();
    const auto of = [settings](const QString &userId) -> Json & {
        auto it = settings->find(userId);
        if (it == settings->end()) {
            it = settings->insert(userId, defaults());
        }
        return *it;
    };
    routes.add("GET", QStringLiteral("/user/privacy"), Access::SignedIn,
               [of](const Call &call) { return ServerReply::ok(of(call.userId)); });
    routes.add("PUT", QStringLiteral("/user/privacy"), Access::SignedIn, [of](const Call &call) {
        const std::optional<Json> body = bodyOf(call);
        if (!body || body->empty()) {
            return ServerReply::failure(400, 400,
                                        QStringLiteral("The body must be a JSON object with a setting"));
        }
        for (const auto &[key, value] : body->items()) {
            if (const QString refusal = refusalOf(key, value); !refusal.isEmpty()) {
                return ServerReply::failure(400, 400, refusal);
            }
        }
        // Only the members sent are overwritten. A body with just "friend_verification" leaves the
        // other four as they were, and the reply carries all five.
        Json &mine = of(call.userId);
        for (const auto &[key, value] : body->items()) {
            mine[key] = value;
        }
        return ServerReply::ok(mine);
    });
}

} // namespace privacy_routes

} // namespace nimbrel::server
