#pragma once

// Who this installation is to the server: the sign-in, registration and QR sign-in requests carry
// the device id, the device name and the device type.
//
//   DeviceService &device = ref.read(deviceServiceProvider);
//   const QString id = co_await device.getDeviceId();      // stable across runs and sign-outs
//   const QString name = co_await device.getDeviceName();  // the computer's name
//   body["device_type"] = device.deviceType();              // "linux"

#include "core/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace nimbrel {

class DeviceService {
public:
    // Preference key of the device id: a random version-4 UUID in its 36-character form.
    static constexpr const char *kDeviceIdKey = "app_device_id";

    // The one instance of the process. A new instance is a new run: it reads the id and the name
    // afresh.
    static DeviceService &instance();

    // Made once per installation and kept in the preference store; the same text on every later
    // call and run. When the preference store cannot keep it, the id still holds for this run.
    QCoro::Task<QString> getDeviceId();

    // The computer's name, read once per run; the platform's name ("Linux") when it cannot be told.
    QCoro::Task<QString> getDeviceName();

    // The platform's device type as the server knows it ("linux").
    QString deviceType() const;

    // The name given when the computer's own name cannot be read.
    static QString fallbackDeviceName();

private:
    std::optional<QString> m_deviceId;
    std::optional<QString> m_deviceName;
};

// The one DeviceService of the process, as code reaches it.
inline const Provider<DeviceService> deviceServiceProvider(Borrowed<DeviceService>{&DeviceService::instance},
                                                           "deviceService");

} // namespace nimbrel
