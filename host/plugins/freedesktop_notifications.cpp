/*
 * Shows, replaces and withdraws desktop notifications over the session bus, translating between
 * the application's ids and the ids the server hands out. initialize() must succeed first: it
 * keeps the name and icon, subscribes to the server's signals and starts a capability query that
 * is answered later. show() waits for the server in a coroutine, so cancel() and cancelAll() can
 * run in between; m_pending and m_cancelledWhilePending carry that overlap, while m_shown holds
 * what the server has confirmed. The signal slots search m_shown by server id to report clicks and
 * to forget closed notifications.
 */
#include "freedesktop_notifications.h"

#include <core/utils/log.h>

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>

namespace nimbrel::host {
namespace {

constexpr auto kFreedesktopNotificationsArea = u"DesktopNotification";
constexpr int kFreedesktopNotificationsCallTimeoutMs = 5000;
const QString kFreedesktopNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kFreedesktopNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// Let the server decide how long a notification stays.
constexpr int kServerDefaultTimeout = -1;

// Returns uchar because Qt marshals that type as a D-Bus byte, which is what the urgency hint is
// specified to be; an int would travel as another type.
uchar urgencyByte(LocalNotification::Urgency urgency)
{
    switch (urgency) {
    case LocalNotification::Urgency::Low:
        return 0;
    case LocalNotification::Urgency::Normal:
        return 1;
    case LocalNotification::Urgency::Critical:
        return 2;
    }
    return 1;
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QString iconFolder, QString service)
    : LocalNotifications(Component::LocalNotifications)
    , m_iconFolder(std::move(iconFolder))
    , m_service(std::move(service))
{
}

QDBusMessage FreedesktopNotifications::methodCall(const QString &method) const
{
    return QDBusMessage::createMethodCall(m_service, kFreedesktopNotificationsPath,
                                          kFreedesktopNotificationsInterface, method);
}

// Takes the message by value so that the coroutine owns it across the wait; its member name is
// still read for the log afterwards. An error reply and a timeout both end as nullopt.
QCoro::Task<std::optional<QDBusMessage>> FreedesktopNotifications::call(QDBusMessage message)
{
    QDBusPendingCallWatcher watcher(
        QDBusConnection::sessionBus().asyncCall(message, kFreedesktopNotificationsCallTimeoutMs));
    // A call that fails at once, as on a bus that is not connected, is already finished here and
    // has nothing left to wait for.
    if (!watcher.isFinished()) {
        auto qCoroTask = qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        co_await qCoroTask;
    }
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        log(kFreedesktopNotificationsArea,
            QStringLiteral("%1 failed: %2").arg(message.member(), watcher.error().message()));
        co_return std::nullopt;
    }
    co_return reply;
}

QCoro::Task<NativeResult> FreedesktopNotifications::initialize(LocalNotificationSetup setup)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        co_return NativeResult::failure(QStringLiteral("no session bus: ") + bus.lastError().message());
    }
    // A repeated call keeps the first setup: name, icon and subscriptions are not touched again.
    if (m_initialized) {
        co_return NativeResult::success();
    }
    m_appName = setup.appName;
    // The icon is optional: if the folder or the file cannot be written, m_appIcon stays empty and
    // initialization goes on.
    if (!setup.icon.isNull() && QDir().mkpath(m_iconFolder)) {
        const QString iconFile = m_iconFolder + QStringLiteral("/notification_icon.png");
        if (setup.icon.save(iconFile, "PNG")) {
            m_appIcon = iconFile;
        }
    }
    // The slots are looked up by their text at run time, so a renamed slot or a changed parameter
    // list fails here and not when compiling. The chain stops at the first subscription that
    // fails.
    const bool connected =
        bus.connect(m_service, kFreedesktopNotificationsPath, kFreedesktopNotificationsInterface,
                    QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString))) &&
        bus.connect(m_service, kFreedesktopNotificationsPath, kFreedesktopNotificationsInterface,
                    QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint))) &&
        bus.connect(m_service, kFreedesktopNotificationsPath, kFreedesktopNotificationsInterface,
                    QStringLiteral("ActivationToken"), this, SLOT(onActivationToken(uint, QString)));
    if (!connected) {
        co_return NativeResult::failure(QStringLiteral("cannot listen to the notification server: ") +
                                        bus.lastError().message());
    }
    m_initialized = true;
    // Not awaited: notifications shown before the reply use the initial value of m_bodyMarkup.
    askCapabilities();
    co_return NativeResult::success();
}

void FreedesktopNotifications::askCapabilities()
{
    auto *watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(methodCall(QStringLiteral("GetCapabilities")),
                                                kFreedesktopNotificationsCallTimeoutMs),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        // An error or timeout leaves m_bodyMarkup as it was, so bodies go on being escaped.
        if (reply.isValid()) {
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        }
    });
}

QCoro::Task<NativeResult> FreedesktopNotifications::show(LocalNotification notification)
{
    if (!m_initialized) {
        co_return NativeResult::failure(QStringLiteral("not initialized"));
    }
    const int id = notification.id;
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyByte(notification.urgency)));
    if (!notification.category.isEmpty()) {
        hints.insert(QStringLiteral("category"), notification.category);
    }
    if (notification.silent) {
        hints.insert(QStringLiteral("suppress-sound"), true);
    }
    if (const QString desktopEntry = QGuiApplication::desktopFileName(); !desktopEntry.isEmpty()) {
        hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    }
    // Texts from other people are shown as they are: a server that reads markup gets them escaped.
    const QString body = m_bodyMarkup ? notification.body.toHtmlEscaped() : notification.body;

    QDBusMessage message = methodCall(QStringLiteral("Notify"));
    // The second argument names the notification to replace. For an id that is not in m_shown,
    // value() gives a default Shown and thus 0, which asks the server for a new one.
    message << m_appName << m_shown.value(id).serverId << m_appIcon << notification.title << body
            << QStringList{kDefaultAction, QString()} << hints << kServerDefaultTimeout;

    // A count and not a flag, since shows of one id can overlap: two shows of id 7 make it 2, the
    // first reply lowers it to 1, and the second removes the entry.
    m_pending[id] += 1;
    // A newer show overrides a cancel that was made while an earlier show of this id was still
    // waiting.
    m_cancelledWhilePending.remove(id);
    const QPointer<FreedesktopNotifications> alive(this);
    auto callTask = call(message);
    const std::optional<QDBusMessage> reply = co_await callTask;
    // The object may be destroyed during the wait, so no member may be touched before this check.
    if (!alive) {
        co_return NativeResult::failure(QStringLiteral("the notification service is gone"));
    }
    if (--m_pending[id] == 0) {
        m_pending.remove(id);
    }
    const QVariantList answer = reply ? reply->arguments() : QVariantList();
    if (answer.isEmpty()) {
        co_return NativeResult::failure(QStringLiteral("the notification server did not answer"));
    }
    const uint serverId = answer.first().toUInt();
    // The cancel came before the server's id was known, so the notification is closed now. The
    // mark stays until the last overlapping show of this id has been answered, so that each of
    // them is closed.
    if (m_cancelledWhilePending.contains(id)) {
        if (!m_pending.contains(id)) {
            m_cancelledWhilePending.remove(id);
        }
        closeOnServer(serverId);
        co_return NativeResult::success();
    }
    // Overlapping shows can both be sent with 0 and come back as, say, 41 and 42. When 42 arrives,
    // 41 is closed, or it would stay on screen with nothing left to refer to it.
    if (const uint previous = m_shown.value(id).serverId; previous != 0 && previous != serverId) {
        closeOnServer(previous);
    }
    m_shown.insert(id, Shown{serverId, std::move(notification.payload)});
    co_return NativeResult::success();
}

// Sends without waiting; the pending reply is dropped, so a failure to close goes unnoticed.
void FreedesktopNotifications::closeOnServer(uint serverId)
{
    QDBusMessage message = methodCall(QStringLiteral("CloseNotification"));
    message << serverId;
    QDBusConnection::sessionBus().asyncCall(message, kFreedesktopNotificationsCallTimeoutMs);
}

QCoro::Task<NativeResult> FreedesktopNotifications::cancel(int id)
{
    if (!m_initialized) {
        co_return NativeResult::failure(QStringLiteral("not initialized"));
    }
    // An id can be on screen and have a replacement on its way at once, so both this mark and the
    // close below may apply.
    if (m_pending.contains(id)) {
        m_cancelledWhilePending.insert(id);
    }
    if (const auto it = m_shown.constFind(id); it != m_shown.cend()) {
        closeOnServer(it->serverId);
        m_shown.erase(it);
    }
    co_return NativeResult::success();
}

QCoro::Task<NativeResult> FreedesktopNotifications::cancelAll()
{
    if (!m_initialized) {
        co_return NativeResult::failure(QStringLiteral("not initialized"));
    }
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        m_cancelledWhilePending.insert(it.key());
    }
    for (const Shown &shown : std::as_const(m_shown)) {
        closeOnServer(shown.serverId);
    }
    // The server's closed signals arrive after this and find no entry, which
    // onNotificationClosed() accepts.
    m_shown.clear();
    co_return NativeResult::success();
}

void FreedesktopNotifications::onActionInvoked(uint serverId, const QString &actionKey)
{
    if (actionKey != kDefaultAction) {
        return;
    }
    for (const Shown &shown : std::as_const(m_shown)) {
        if (shown.serverId == serverId) {
            // Copied before the signal goes out: a receiver may call cancel() or cancelAll(),
            // which would remove the entry that `shown` refers to. For the same reason the loop
            // ends right after.
            const std::optional<QString> payload = shown.payload;
            Q_EMIT clicked(payload);
            return;
        }
    }
}

void FreedesktopNotifications::onNotificationClosed(uint serverId, uint /*reason*/)
{
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        if (it->serverId == serverId) {
            m_shown.erase(it);
            return;
        }
    }
}

void FreedesktopNotifications::onActivationToken(uint /*serverId*/, const QString &token)
{
    // Lets the window that the click raises take the focus where the compositor asks for a token.
    qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

} // namespace nimbrel::host
