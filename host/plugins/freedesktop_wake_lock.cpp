/*
 * Keeps the screen saver from starting by holding one inhibition cookie. enable() and disable()
 * record the wish in m_wanted before anything else, and m_inhibiting marks an Inhibit call that is
 * still waiting, so at most one is under way. When the cookie arrives and the wish has changed
 * meanwhile, enable() gives it back itself. Bus traffic goes through send(), which turns each
 * failure into a string, except in the destructor, which cannot wait.
 */
#include "freedesktop_wake_lock.h"

#include <core/utils/log.h>

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>

#include <variant>

using namespace Qt::StringLiterals;

namespace nimbrel::host {
namespace {

constexpr QStringView kFreedesktopWakeLockArea = u"WakeLock";
constexpr int kFreedesktopWakeLockCallTimeoutMs = 5000;
const QString kFreedesktopWakeLockPath = u"/org/freedesktop/ScreenSaver"_s;
const QString kFreedesktopWakeLockInterface = u"org.freedesktop.ScreenSaver"_s;
const QString kApplication = u"Nimbrel"_s;
const QString kReason = u"A call is in progress"_s;

// The reply of a call, or the failure that stands for it.
QCoro::Task<std::variant<QDBusMessage, QString>> send(QDBusMessage message)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        co_return u"no session bus"_s;
    }
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, kFreedesktopWakeLockCallTimeoutMs));
    if (!watcher.isFinished()) {
        auto finished = qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        co_await finished;
    }
    // A timeout also arrives as an error message, so this one test covers it along with refusals
    // and an absent service.
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        co_return watcher.error().message();
    }
    co_return reply;
}

} // namespace

FreedesktopWakeLock::FreedesktopWakeLock(QString service)
    : WakeLock(Component::WakeLock)
    , m_service(std::move(service))
{
}

FreedesktopWakeLock::~FreedesktopWakeLock()
{
    if (m_cookie) {
        QDBusMessage call = methodCall(u"UnInhibit"_s);
        call << *m_cookie;
        // A destructor cannot await, so the request is sent with no wait for its outcome.
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
    }
}

QDBusMessage FreedesktopWakeLock::methodCall(const QString &method) const
{
    return QDBusMessage::createMethodCall(m_service, kFreedesktopWakeLockPath, kFreedesktopWakeLockInterface,
                                          method);
}

QCoro::Task<NativeResult> FreedesktopWakeLock::enable()
{
    m_wanted = true;
    // With m_wanted already set, a second enable() during the wait needs no call of its own. It
    // also takes back a disable() made meanwhile, since the first call reads m_wanted when its
    // cookie arrives.
    if (m_cookie || m_inhibiting) {
        co_return NativeResult::success();
    }
    const QPointer<FreedesktopWakeLock> self(this);
    m_inhibiting = true;
    QDBusMessage call = methodCall(u"Inhibit"_s);
    call << kApplication << kReason;
    QCoro::Task<std::variant<QDBusMessage, QString>> sending = send(call);
    const std::variant<QDBusMessage, QString> reply = co_await sending;
    // The lock may be destroyed during the wait; members may be used only after this check.
    if (!self) {
        co_return NativeResult::failure(u"released"_s);
    }
    // Cleared ahead of the error returns, or one failed Inhibit would make later enable() calls
    // report success without asking again.
    m_inhibiting = false;
    if (const QString *error = std::get_if<QString>(&reply)) {
        log(kFreedesktopWakeLockArea, u"Inhibit failed: "_s + *error);
        co_return NativeResult::failure(*error);
    }
    const QList<QVariant> arguments = std::get<QDBusMessage>(reply).arguments();
    if (arguments.isEmpty() || !arguments.first().canConvert<uint>()) {
        log(kFreedesktopWakeLockArea, u"Inhibit answered without a cookie"_s);
        co_return NativeResult::failure(u"no cookie"_s);
    }
    m_cookie = arguments.first().toUInt();
    if (!m_wanted) {
        // Disabled while the screen saver answered: let it go at once.
        QCoro::Task<NativeResult> releasing = release(*std::exchange(m_cookie, std::nullopt));
        // The outcome of giving the cookie back is not passed on; a failure is logged in
        // release().
        co_await releasing;
    }
    co_return NativeResult::success();
}

QCoro::Task<NativeResult> FreedesktopWakeLock::disable()
{
    m_wanted = false;
    if (!m_cookie) {
        co_return NativeResult::success(); // nothing held; an enable under way lets go on arrival
    }
    // m_cookie is emptied before the wait, so a second disable() cannot return the same cookie,
    // and an enable() in the meantime asks for a new one.
    QCoro::Task<NativeResult> releasing = release(*std::exchange(m_cookie, std::nullopt));
    co_return co_await releasing;
}

QCoro::Task<NativeResult> FreedesktopWakeLock::release(uint cookie)
{
    QDBusMessage call = methodCall(u"UnInhibit"_s);
    call << cookie;
    QCoro::Task<std::variant<QDBusMessage, QString>> sending = send(call);
    const std::variant<QDBusMessage, QString> reply = co_await sending;
    if (const QString *error = std::get_if<QString>(&reply)) {
        log(kFreedesktopWakeLockArea, u"UnInhibit failed: "_s + *error);
        co_return NativeResult::failure(*error);
    }
    co_return NativeResult::success();
}

} // namespace nimbrel::host
