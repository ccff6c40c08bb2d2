/*
 * Judges by scheme and host alone whether a link may leave the application.
 */
#include "core/platform/system_services.h"

namespace nimbrel {

bool UrlLauncherService::isLaunchable(const QUrl &url)
{
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return !url.host().isEmpty();
    }
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel") ||
           scheme == QLatin1String("sms");
}

} // namespace nimbrel
