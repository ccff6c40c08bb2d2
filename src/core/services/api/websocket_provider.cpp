#include "core/services/api/websocket_provider.h"

#include "core/services/api/api_client.h"
#include "core/services/api/api_config.h"
#include "core/services/api/auth_service.h"

namespace nimbrel {

WebSocketService::SignInView signInViewOf(const AuthState &state, std::optional<QString> token)
{
    return {authStatusName(state.status), state.isAuthenticated(), std::move(token)};
}

std::unique_ptr<WebSocketService> createWebSocketService(Ref &ref)
{
    const QPointer<ApiClient> api(&ref.read(apiClientProvider));
    WebSocketService::Options options;
    options.address = [] { return ApiConfig::wsUrl(); };
    // The client holds the token in effect, renewed ones included.
    options.currentToken = [api]() -> std::optional<QString> { return api ? api->token() : std::nullopt; };
    auto service = std::make_unique<WebSocketService>(std::move(options));
    ref.onDispose([raw = service.get()] { raw->dispose(); });
    followSignInState(ref, *service, authServiceProvider, [api](const AuthState &state) {
        return signInViewOf(state, api ? api->token() : std::nullopt);
    });
    return service;
}

} // namespace nimbrel
