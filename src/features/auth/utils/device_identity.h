#pragma once

// Who this installation is, as every sign-in request of the sign-in screens tells the server:
//
//   QCoro::Task<DeviceIdentity> reading = readDeviceIdentity(providerContainer());
//   const DeviceIdentity device = co_await reading;
//   body["device_id"] = device.id;

#include <QCoroTask>
#include <QString>

namespace nimbrel {

class ProviderContainer;

struct DeviceIdentity {
    QString id;
    QString name;
    QString type;
};

// The device id and then the device name, each awaited, and the platform's device type.
QCoro::Task<DeviceIdentity> readDeviceIdentity(ProviderContainer &container);

} // namespace nimbrel
