#include "core/services/api/session_services.h"

#include <QtGlobal>

namespace nimbrel {
namespace {

SessionServicesFactory &installedFactory()
{
    static SessionServicesFactory factory;
    return factory;
}

} // namespace

void installSessionServices(SessionServicesFactory factory)
{
    installedFactory() = std::move(factory);
}

std::unique_ptr<SessionServices> makeSessionServices(ProviderContainer &container)
{
    const SessionServicesFactory &factory = installedFactory();
    if (!factory) {
        // The application library installs its own as it loads; only a broken build gets here.
        qFatal("[Auth] no session services installed");
    }
    return factory(container);
}

} // namespace nimbrel
