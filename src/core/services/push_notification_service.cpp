/*
 * Carries the host's push token to the server and takes it back at sign-out. Calls on the channel
 * reach handleMethodCall; a new token goes through handleToken into m_token and a spawned
 * uploadToken, which posts it and tries again after failures. clearToken forgets the token, raises
 * m_generation so that a running upload stops after its current await, and asks the server to
 * delete the token. Notifications and taps are only logged.
 */
#include "core/services/push_notification_service.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/system_services.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/utils/owned_delay.h"

#include <QPointer>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kPushNotificationServiceArea = u"Push";
// Serves both the POST that registers a token and the DELETE that removes it.
const QString kTokenPath = QStringLiteral("/user/push-token");
constexpr auto kUploadRetryDelay = 2s;
// A token is sent at most this many times more after the first.
constexpr int kUploadRetries = 3;
constexpr auto kRegisterRetryDelay = 5s;

} // namespace

const QString PushNotificationService::kChannel = QStringLiteral("com.tarvikim/push");

// The device service's answer comes first; the build target decides only when there is no such
// service, and everything but macOS then counts as linux.
QString pushDeviceType()
{
    if (const auto *device = platform().find<DeviceInfoService>()) {
        return device->platform();
    }
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

PushNotificationService::PushNotificationService(ServerCalls server, QString deviceType)
    : m_server(std::move(server))
    , m_deviceType(std::move(deviceType))
    , m_channel(kChannel)
{
    m_channel.setMethodCallHandler([this](const MethodCall &call) { handleMethodCall(call); });
}

PushNotificationService::~PushNotificationService()
{
    // The handler captured this, so it is taken off before the object goes.
    m_channel.setMethodCallHandler({});
}

void PushNotificationService::handleMethodCall(const MethodCall &call)
{
    if (call.method == u"onToken") {
        if (!call.argument.isValid()) {
            log(kPushNotificationServiceArea, QStringLiteral("onToken without a token; ignored"));
            return;
        }
        handleToken(call.argument.toString());
    } else if (call.method == u"onNotification" || call.method == u"onNotificationTap") {
        const std::optional<Json> payload = parseJson(call.argument.toString().toUtf8());
        if (!payload || !payload->is_object()) {
            log(kPushNotificationServiceArea, call.method + QStringLiteral(": payload is not a JSON object"));
            return;
        }
        log(kPushNotificationServiceArea, call.method + QStringLiteral(": ") + dumpJsonText(*payload));
    } else if (call.method == u"onRegistrationFailed") {
        const QString error =
            call.argument.isValid() ? call.argument.toString() : QStringLiteral("Unknown error");
        log(kPushNotificationServiceArea, QStringLiteral("Registration failed: ") + error);
        Timer::singleShot(kRegisterRetryDelay, this, [this] { registerForPush(); });
    } else {
        log(kPushNotificationServiceArea, QStringLiteral("Unknown method: ") + call.method);
    }
}

void PushNotificationService::registerForPush()
{
    log(kPushNotificationServiceArea, QStringLiteral("Push registration is skipped on this platform"));
}

// A repeat of the current token starts no second upload. m_token is set before the upload, so
// hasToken() tells that a token is known, not that the server has it.
void PushNotificationService::handleToken(const QString &token)
{
    if (token.isEmpty() || token == m_token) {
        return;
    }
    m_token = token;
    log(kPushNotificationServiceArea, QStringLiteral("Received a push token"));
    spawn(kPushNotificationServiceArea, uploadToken(token));
}

// Posts up to four times: attempt 0 at once, attempts 1 to 3 after a wait of 2 s each. During each
// await the object may go or the token may be cleared, so both are checked before going on.
QCoro::Task<> PushNotificationService::uploadToken(QString token)
{
    const QPointer<PushNotificationService> alive(this);
    const int generation = m_generation;
    const Json body = {{"push_token", token}, {"device_type", m_deviceType}};
    // A copy in this frame, since m_server goes with the object.
    const ServerCalls server = m_server;
    for (int attempt = 0; attempt <= kUploadRetries; ++attempt) {
        if (attempt > 0) {
            auto delayTask = ownedDelay(kUploadRetryDelay, alive);
            co_await delayTask;
            if (!alive || generation != m_generation) {
                co_return;
            }
        }
        const QCoro::Task<int> sending = server.post(kTokenPath, body);
        const int code = co_await sending;
        if (!alive || generation != m_generation) {
            co_return;
        }
        if (code == 0) {
            log(kPushNotificationServiceArea, QStringLiteral("Push token registered"));
            co_return;
        }
        log(kPushNotificationServiceArea, QStringLiteral("Push token upload failed with code %1").arg(code));
    }
    log(kPushNotificationServiceArea, QStringLiteral("Giving up on the push token upload"));
}

// The token is dropped and the generation raised before the request, so a waiting upload stops
// even if the removal fails. With no known token there is no request. No member is used after the
// await, so the object may be gone by then.
QCoro::Task<> PushNotificationService::clearToken()
{
    const bool known = m_token.has_value();
    m_token.reset();
    ++m_generation;
    if (!known) {
        co_return;
    }
    const ServerCalls server = m_server;
    const QCoro::Task<int> removing = server.del(kTokenPath);
    const int code = co_await removing;
    log(kPushNotificationServiceArea,
        code == 0 ? QStringLiteral("Push token removed")
                  : QStringLiteral("Push token removal failed with code %1").arg(code));
}

} // namespace nimbrel
