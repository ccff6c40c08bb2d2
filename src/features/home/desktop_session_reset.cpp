/*
 * Turns a change of the auth state to Unauthenticated into a call of resetDesktopState; other
 * states are ignored.
 */
#include "features/home/desktop_session_reset.h"

#include "core/services/api/auth_service.h"
#include "core/state/provider_container.h"
#include "features/home/desktop_state.h"

namespace nimbrel {

const Provider<DesktopSessionReset>
    desktopSessionResetProvider([](Ref &ref) { return std::make_unique<DesktopSessionReset>(ref); },
                                "desktopSessionReset");

DesktopSessionReset::DesktopSessionReset(Ref &ref)
{
    // The callback can run long after this constructor returns, so it captures the container's
    // address instead of the ref parameter.
    ProviderContainer *container = &ref.container();
    ref.listen(authServiceProvider, [container](const AuthState &next) {
        if (next.status == AuthStatus::Unauthenticated) {
            resetDesktopState(*container);
        }
    });
}

} // namespace nimbrel
