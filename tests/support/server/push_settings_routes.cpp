/*
 * Keeps one message-preview choice per account in memory and lets the signed-in user change it by
 * a PUT. The route looks up the backend's single settings object on each request and hands it the
 * parsed body. An account gets an entry only after its first valid update.
 */
#include "support/server/push_settings_routes.h"

#include "support/server/backend.h"
#include "support/server/backend_routes.h"

#include <core/utils/json.h>

namespace nimbrel::server {

PushSettings::PushSettings(Backend &backend)
    : QObject(&backend)
{
    setObjectName(QStringLiteral("pushSettings"));
}

PushSettings &PushSettings::of(Backend &backend)
{
    if (auto *desk =
            backend.findChild<PushSettings *>(QStringLiteral("pushSettings"), Qt::FindDirectChildrenOnly)) {
        return *desk;
    }
    return *new PushSettings(backend);
}

ServerReply PushSettings::update(const QString &userId, const Json &body)
{
    JsonReader r(body);
    const std::optional<bool> showPreview = r.optBool("show_preview");
    // A missing member and one that cannot be read are refused alike, and the stored choice stays
    // as it was.
    if (!r.ok() || !showPreview) {
        return ServerReply::failure(400, 400, QStringLiteral("\"show_preview\" must be true or false"));
    }
    m_showPreview.insert(userId, *showPreview);
    return ServerReply::ok({{"show_preview", *showPreview}});
}

namespace push_settings_routes {

void install(RouteTable &routes, Backend &backend)
{
    Backend *b = &backend;
    routes.add("PUT", QStringLiteral("/user/push-settings"), RouteTable::Access::SignedIn,
               [b](const RouteTable::Call &call) {
                   const std::optional<Json> body = bodyOf(call);
                   return body ? PushSettings::of(*b).update(call.userId, *body)
                               : ServerReply::failure(400, 400,
                                                      QStringLiteral("The body must be a JSON object"));
               });
}

} // namespace push_settings_routes
} // namespace nimbrel::server
