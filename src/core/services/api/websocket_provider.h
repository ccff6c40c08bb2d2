#pragma once

// The process-wide WebSocket service. It connects to ApiConfig::wsUrl() with the shared REST
// client's token, read at every connection attempt, and is disposed with the container.
//
// The sign-in state holder makes the link follow it with one call in createWebSocketService():
//
//   followSignInState(ref, *service, authServiceProvider, [](const AuthState &s) {
//       return WebSocketService::SignInView{authStatusName(s.status), s.status == AuthStatus::Authenticated};
//   });

#include "core/services/api/websocket_service.h"
#include "core/state/provider.h"
#include "core/state/ref.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace nimbrel {

struct AuthState;

// What the link needs of the sign-in state.
WebSocketService::SignInView signInViewOf(const AuthState &state);

std::unique_ptr<WebSocketService> createWebSocketService(Ref &ref);

inline const Provider<WebSocketService> webSocketServiceProvider(&createWebSocketService, "webSocketService");

// Reads the sign-in state once (connecting on the next turn of the event loop when it is signed in
// with a token) and follows every later change for as long as the service lives. `toView` turns
// the holder's state into what the link needs of it.
template <ProviderRef P, class ToView>
void followSignInState(Ref &ref, WebSocketService &service, const P &signIn, ToView toView)
{
    service.startFromSignIn(toView(ref.read(signIn).state()));
    const QPointer<WebSocketService> guard(&service);
    ref.listen(signIn, [guard, toView](const auto &previous, const auto &next) {
        if (!guard) {
            return;
        }
        std::optional<WebSocketService::SignInView> before;
        if (previous) {
            before = toView(*previous);
        }
        guard->followSignIn(before, toView(next));
    });
}

} // namespace nimbrel
