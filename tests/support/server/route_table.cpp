/*
 * Keeps the routes in the order they were added and tries them in that order, so the first one
 * whose path and method both fit gives the answer. Dispatch checks the path, then the method, then
 * the user where the route needs one, and only after that runs the handler.
 */
#include "support/server/route_table.h"

namespace nimbrel::server {
namespace {

// Lines up the paths: "GET" is padded with four spaces, and "DELETE" still keeps one.
constexpr int kMethodColumn = 7;

} // namespace

void RouteTable::add(QByteArray method, const QString &pattern, Access access, Handler handler)
{
    m_routes.push_back(Route{std::move(method), RoutePattern(pattern), access, std::move(handler)});
}

std::optional<ServerReply> RouteTable::dispatch(const ServerRequest &request) const
{
    bool pathMatched = false;
    for (const Route &route : m_routes) {
        std::optional<RoutePattern::Params> params = route.pattern.match(request.path);
        if (!params) {
            continue;
        }
        if (route.method != request.method) {
            // Keeps looking, since a later route may have the same path with the right method.
            pathMatched = true;
            continue;
        }
        Call call{request, std::move(*params), {}};
        if (route.access == Access::SignedIn) {
            // With no authenticator set, a signed-in route refuses the request rather than run
            // with an empty user id.
            if (!m_authenticator) {
                return ServerReply::signInRequired();
            }
            auto user = m_authenticator(request);
            if (auto *refusal = std::get_if<ServerReply>(&user)) {
                return *refusal;
            }
            call.userId = std::get<QString>(user);
        }
        return route.handler(call);
    }
    if (pathMatched) {
        return ServerReply::failure(405, 405, QStringLiteral("Method not allowed"));
    }
    return std::nullopt;
}

QStringList RouteTable::describe() const
{
    QStringList lines;
    for (const Route &route : m_routes) {
        QString line = QString::fromLatin1(route.method).leftJustified(kMethodColumn) + route.pattern.text();
        if (route.access == Access::Public) {
            line += QStringLiteral("  (no sign-in)");
        }
        lines << line;
    }
    return lines;
}

} // namespace nimbrel::server
