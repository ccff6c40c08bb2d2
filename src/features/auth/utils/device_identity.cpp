/*
 * Collects the id, name and type of the device from the device service into one value, awaiting
 * the two slow reads in turn.
 */
#include "features/auth/utils/device_identity.h"

#include "core/services/device_service.h"
#include "core/state/provider_container.h"

namespace nimbrel {

QCoro::Task<DeviceIdentity> readDeviceIdentity(ProviderContainer &container)
{
    // This reference is used again after each suspension.
    DeviceService &device = container.read(deviceServiceProvider);
    DeviceIdentity identity;
    QCoro::Task<QString> readingId = device.getDeviceId();
    identity.id = co_await readingId;
    QCoro::Task<QString> readingName = device.getDeviceName();
    identity.name = co_await readingName;
    identity.type = device.deviceType();
    co_return identity;
}

} // namespace nimbrel
