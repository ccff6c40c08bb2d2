/*
 * Supplies the id, name and type that describe this installation. The id and the name are looked
 * up once and then held in members, so later calls skip the platform services; the type is asked
 * for on each call. Each lookup has a fallback, so a missing platform service still yields a
 * value.
 */
#include "core/services/device_service.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/platform/system_services.h"
#include "core/utils/log.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kDeviceServiceLogArea = u"Device";

#if defined(Q_OS_MACOS)
constexpr QStringView kPlatformDeviceType = u"macos";
constexpr QStringView kPlatformName = u"Mac";
#else
constexpr QStringView kPlatformDeviceType = u"linux";
constexpr QStringView kPlatformName = u"Linux";
#endif

} // namespace

DeviceService &DeviceService::instance()
{
    static DeviceService service;
    return service;
}

QCoro::Task<QString> DeviceService::getDeviceId()
{
    if (m_deviceId) {
        // Returned as a copy: co_return of a non-const member would move it out (QCoro 0.8).
        co_return QString(*m_deviceId);
    }
    PreferenceStore *prefs = platform().find<PreferenceStore>();
    const QString key = QString::fromLatin1(kDeviceIdKey);
    // A missing store, a failed read and an absent value all end as an empty string here, and each
    // leads to a new id.
    const QString stored = prefs ? prefs->getString(key).valueOr(QString()) : QString();
    if (!stored.isEmpty()) {
        m_deviceId = stored;
        co_return stored;
    }
    // Kept before the write is awaited, so a second caller meanwhile gets this id instead of
    // making (and storing) another one.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_deviceId = id;
    bool written = false;
    if (prefs) {
        auto setStringTask = prefs->setString(key, id);
        written = co_await setStringTask;
    }
    if (!written) {
        log(kDeviceServiceLogArea, u"could not store the device id; it holds for this run only"_s);
    }
    co_return id;
}

QCoro::Task<QString> DeviceService::getDeviceName()
{
    if (m_deviceName) {
        co_return QString(*m_deviceName);
    }
    QString name;
    if (auto *device = platform().find<DeviceInfoService>()) {
        auto computerNameTask = device->computerName();
        const QString computerName = co_await computerNameTask;
        // Trimmed before the test below, so a name made only of spaces also gives way to the
        // platform's name.
        name = computerName.trimmed();
    }
    if (name.isEmpty()) {
        name = fallbackDeviceName();
    }
    // Two callers can both be waiting for the computer's name. The first to finish sets it, and
    // the later one returns that same value instead of overwriting it.
    if (!m_deviceName) {
        m_deviceName = name;
    }
    co_return QString(*m_deviceName);
}

QString DeviceService::deviceType() const
{
    // An absent service and an empty answer both fall through to the constant chosen at build
    // time.
    if (auto *device = platform().find<DeviceInfoService>()) {
        const QString type = device->platform();
        if (!type.isEmpty()) {
            return type;
        }
    }
    return kPlatformDeviceType.toString();
}

QString DeviceService::fallbackDeviceName()
{
    return kPlatformName.toString();
}

} // namespace nimbrel
