#pragma once

// Small native services that answer questions about the running system.

#include "core/platform/native_service.h"

#include <QCoroTask>
#include <QList>
#include <QRect>
#include <QUrl>

namespace nimbrel {

// The application's own version, from the build.
class PackageInfoService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::PackageInfo;
    using NativeService::NativeService;

    virtual QString appName() const = 0;
    virtual QString packageName() const = 0;
    virtual QString version() const = 0;
    virtual QString buildNumber() const = 0;
};

// The computer the application runs on.
class DeviceInfoService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::DeviceInfo;
    using NativeService::NativeService;

    // The computer's name (host name); empty when it cannot be told.
    virtual QCoro::Task<QString> computerName() = 0;
    // The platform's device type as the server knows it ("linux", "macos", ...).
    virtual QString platform() const = 0;
    virtual QString osVersion() const = 0;
};

// Display geometry, for placing the window.
class ScreenInfoService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::ScreenInfo;
    using NativeService::NativeService;

    // Available (work-area) rectangles of every screen; the primary one first.
    virtual QList<QRect> availableGeometries() const = 0;
};

// Network reachability. Without a way to tell, the connection counts as up.
class ConnectivityService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::Connectivity;
    using NativeService::NativeService;

    virtual bool isOnline() const = 0;

Q_SIGNALS:
    void onlineChanged(bool online);
};

// Opens links and files outside the application. Only web links (http, https) and the system's
// phone, mail and SMS handlers (tel, mailto, sms) are launched; anything else is refused. Local files
// are handed to the desktop as file addresses, never to a shell.
class UrlLauncherService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::UrlLauncher;
    using NativeService::NativeService;

    static bool isLaunchable(const QUrl &url);
    virtual QCoro::Task<bool> launch(const QUrl &url) = 0;

    // Opens a local file with the desktop's default application for its type; false when the
    // desktop has none. Callers decide first whether the file may be opened at all
    // (see open_received_file.h).
    virtual QCoro::Task<bool> openFile(QString path) = 0;
    // Shows the file selected in the file manager, else opens its folder; false when neither worked.
    virtual QCoro::Task<bool> revealFile(QString path) = 0;
};

} // namespace nimbrel
