#pragma once

#include "support/server/route_table.h"

#include <QHash>
#include <QObject>

#include <optional>

namespace nimbrel::server {

class Backend;

// The push options each account keeps on the server: whether pushed notifications show the
// message text ("show_preview", on until the account turns it off).
//
//   PushSettings::of(server.backend()).showPreview(server.userId(u"alice"_s))   // true
class PushSettings : public QObject {
    Q_OBJECT
public:
    static PushSettings &of(Backend &backend);

    bool showPreview(const QString &userId) const { return m_showPreview.value(userId, true); }

    // PUT "/user/push-settings".
    ServerReply update(const QString &userId, const Json &body);

private:
    explicit PushSettings(Backend &backend);
    QHash<QString, bool> m_showPreview;
};

namespace push_settings_routes {

void install(RouteTable &routes, Backend &backend);

} // namespace push_settings_routes
} // namespace nimbrel::server
