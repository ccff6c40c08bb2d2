#include "core/services/api/websocket_provider.h"

#include "core/services/api/api_client.h"
#include "core/services/api/api_config.h"
#include "core/services/api/auth_service.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// The REST client confirms the session: "/user/me" renews an expired token or, when that fails,
// ends the session through the client's expiry path. The answer itself is not needed.
QCoro::Task<> confirmSession(QPointer<ApiClient> api)
{
    if (!api) {
        co_return;
    }
    auto call = api->get(u"/user/me"_s);
    co_await call;
}

} // namespace

WebSocketService::SignInView signInViewOf(const AuthState &state)
{
    return {authStatusName(state.status), state.isAuthenticated()};
}

std::unique_ptr<WebSocketService> createWebSocketService(Ref &ref)
{
    const QPointer<ApiClient> api(&ref.read(apiClientProvider));
    WebSocketService::Options options;
    options.address = [] { return ApiConfig::wsUrl(); };
    // The client is the token's one owner: the link reads it at every attempt, renewed ones included.
    options.currentToken = [api]() -> std::optional<QString> { return api ? api->token() : std::nullopt; };
    options.confirmSession = [api] { return confirmSession(api); };
    auto service = std::make_unique<WebSocketService>(std::move(options));
    ref.onDispose([raw = service.get()] { raw->dispose(); });
    followSignInState(ref, *service, authServiceProvider, &signInViewOf);
    return service;
}

} // namespace nimbrel
