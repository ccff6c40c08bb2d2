#pragma once

#include "support/server/route_pattern.h"
#include "support/server/server_reply.h"
#include "support/server/server_request.h"

#include <functional>
#include <optional>
#include <variant>

namespace nimbrel::server {

// The API routes the server answers, each a method, a path pattern under "/api/v1" and a handler.
// Routes that need a signed-in user get the user's id from the authenticator; without a valid
// token the authenticator's refusal (401) is the answer and the handler does not run.
class RouteTable {
public:
    enum class Access { Public, SignedIn };

    struct Call {
        const ServerRequest &request;
        RoutePattern::Params params;
        QString userId; // the signed-in user, for SignedIn routes

        QString param(const QString &name) const { return params.value(name); }
    };

    using Handler = std::function<ServerReply(const Call &)>;
    // The signed-in user's id for a request, or the reply that refuses it.
    using Authenticator = std::function<std::variant<QString, ServerReply>(const ServerRequest &)>;

    void add(QByteArray method, const QString &pattern, Access access, Handler handler);
    void setAuthenticator(Authenticator authenticator) { m_authenticator = std::move(authenticator); }

    // The reply of the matching route; 405 when only the method differs; none when no route matches.
    std::optional<ServerReply> dispatch(const ServerRequest &request) const;

    // One line per route, in the order they were added: "GET    /chat/:id".
    QStringList describe() const;

private:
    struct Route {
        QByteArray method;
        RoutePattern pattern;
        Access access;
        Handler handler;
    };

    std::vector<Route> m_routes;
    Authenticator m_authenticator;
};

} // namespace nimbrel::server
