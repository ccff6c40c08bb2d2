/*
 * Answers questions about the application, the machine, its screens and its network, and opens
 * links and files through the desktop. The package, device and screen answers are produced when
 * asked, from constants or from Qt. Connectivity works differently: its constructor reads the
 * current reachability, subscribes to changes and keeps the result in m_online, so onlineChanged
 * reports differences from that stored value.
 */
#include "linux_system_services.h"

#include <build_info.h>
#include <core/utils/log.h>

#include "desktop_file_manager.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostInfo>
#include <QNetworkInformation>
#include <QScreen>
#include <QSysInfo>

namespace nimbrel::host {

QString LinuxPackageInfoService::appName() const
{
    return QStringLiteral("Nimbrel");
}

QString LinuxPackageInfoService::packageName() const
{
    return QStringLiteral("app.nimbrel.Nimbrel");
}

QString LinuxPackageInfoService::version() const
{
    return QStringLiteral(NIMBREL_VERSION);
}

QString LinuxPackageInfoService::buildNumber() const
{
    return QStringLiteral(NIMBREL_BUILD_NUMBER);
}

QCoro::Task<QString> LinuxDeviceInfoService::computerName()
{
    co_return QHostInfo::localHostName();
}

QString LinuxDeviceInfoService::platform() const
{
    return QStringLiteral("linux");
}

QString LinuxDeviceInfoService::osVersion() const
{
    return QSysInfo::prettyProductName();
}

// The primary screen comes first and the loop skips it, so it is not listed twice: screens B and A
// with A as primary give A, B. Without a screen the list is empty.
QList<QRect> LinuxScreenInfoService::availableGeometries() const
{
    QList<QRect> out;
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        out.append(primary->availableGeometry());
    }
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) {
            out.append(screen->availableGeometry());
        }
    }
    return out;
}

namespace {

bool reachable(QNetworkInformation::Reachability r)
{
    // Only a definite "disconnected" counts as down; a loopback or LAN-only network still reaches
    // a server on it.
    return r != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

LinuxConnectivityService::LinuxConnectivityService()
    : ConnectivityService(Component::Connectivity)
{
    // Without a backend m_online keeps its initial true and nothing is connected, so onlineChanged
    // is not emitted.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        log(u"Connectivity", QStringLiteral("no reachability backend; assuming the network is up"));
        return;
    }
    QNetworkInformation *info = QNetworkInformation::instance();
    m_online = reachable(info->reachability());
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability r) {
                const bool online = reachable(r);
                // Only a flip is announced: a change from Online to Local counts as reachable both
                // times and stays silent.
                if (online != m_online) {
                    m_online = online;
                    Q_EMIT onlineChanged(online);
                }
            });
}

QCoro::Task<bool> LinuxUrlLauncherService::launch(const QUrl &url)
{
    // A refused link and a failed launch both return false; the log line tells them apart.
    if (!isLaunchable(url)) {
        log(u"UrlLauncher", QStringLiteral("refusing to open a link with scheme \"%1\"").arg(url.scheme()));
        co_return false;
    }
    co_return QDesktopServices::openUrl(url);
}

QCoro::Task<bool> LinuxUrlLauncherService::openFile(QString path)
{
    // openUrl() would also take a folder, so directories and missing paths are turned away first.
    if (!QFileInfo(path).isFile()) {
        co_return false;
    }
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QCoro::Task<bool> LinuxUrlLauncherService::revealFile(QString path)
{
    auto revealed = revealInFileManager(std::move(path));
    co_return co_await revealed;
}

} // namespace nimbrel::host
