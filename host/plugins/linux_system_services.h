/*
 * Declares the Linux side of five system services: package, device, screens, connectivity and link
 * opening. Each class passes its Component to the service base and overrides that service's
 * queries. Connectivity alone keeps state of its own. The launcher's calls and the computer name
 * are coroutines to be awaited, while the other queries return directly.
 */
#pragma once

#include <core/platform/system_services.h>

namespace nimbrel::host {

class LinuxPackageInfoService final : public PackageInfoService {
    Q_OBJECT
public:
    LinuxPackageInfoService()
        : PackageInfoService(Component::PackageInfo)
    {
    }
    QString appName() const override;
    QString packageName() const override;
    QString version() const override;
    QString buildNumber() const override;
};

class LinuxDeviceInfoService final : public DeviceInfoService {
    Q_OBJECT
public:
    LinuxDeviceInfoService()
        : DeviceInfoService(Component::DeviceInfo)
    {
    }
    QCoro::Task<QString> computerName() override;
    QString platform() const override;
    QString osVersion() const override;
};

class LinuxScreenInfoService final : public ScreenInfoService {
    Q_OBJECT
public:
    LinuxScreenInfoService()
        : ScreenInfoService(Component::ScreenInfo)
    {
    }
    QList<QRect> availableGeometries() const override;
};

// Follows the system's network reachability (NetworkManager through QNetworkInformation). Where no
// backend can tell, the network counts as up, so nothing waits forever for a signal that never
// comes.
class LinuxConnectivityService final : public ConnectivityService {
    Q_OBJECT
public:
    LinuxConnectivityService();
    bool isOnline() const override { return m_online; }

private:
    // True until the constructor has asked a backend, and for good when none loads; afterwards it
    // holds the last reachability seen.
    bool m_online = true;
};

class LinuxUrlLauncherService final : public UrlLauncherService {
    Q_OBJECT
public:
    LinuxUrlLauncherService()
        : UrlLauncherService(Component::UrlLauncher)
    {
    }
    // True means that the desktop took the request, not that a program has shown the link.
    QCoro::Task<bool> launch(const QUrl &url) override;
    QCoro::Task<bool> openFile(QString path) override;
    QCoro::Task<bool> revealFile(QString path) override;
};

} // namespace nimbrel::host
