/*
 * Publishes the application's version from the platform's package information, one event loop turn
 * after construction, so that watchers first see the Loading state.
 */
#include "features/settings/providers/app_version_provider.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/system_services.h"
#include "core/utils/clock.h"

namespace nimbrel {

using namespace std::chrono_literals;

AppVersionNotifier::AppVersionNotifier()
{
    Timer::singleShot(0ms, this, [this] { load(); });
}

void AppVersionNotifier::load()
{
    const auto *info = platform().find<PackageInfoService>();
    // Without the service the state ends as Failed with no value; nothing here retries.
    if (!info) {
        setState({.phase = AppVersionState::Phase::Failed});
        return;
    }
    setState({.phase = AppVersionState::Phase::Ready,
              .value = AppVersion{.version = info->version(), .buildNumber = info->buildNumber()}});
}

} // namespace nimbrel
