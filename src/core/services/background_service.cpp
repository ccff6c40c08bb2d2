/*
 * Hands out the single BackgroundService, built on first use.
 */
#include "core/services/background_service.h"

namespace nimbrel {

BackgroundService &BackgroundService::instance()
{
    static BackgroundService service;
    return service;
}

} // namespace nimbrel
