#pragma once

#include <core/platform/wake_lock.h>

#include <QString>

#include <optional>

class QDBusMessage;

namespace nimbrel::host {

// The screen saver's inhibition on the session bus (org.freedesktop.ScreenSaver: Inhibit gives a
// cookie, UnInhibit hands it back). Calls are asynchronous with a short timeout; a missing screen
// saver makes enable() fail and nothing else. The lock goes with the process: the screen saver
// drops the inhibitions of a client that leaves the bus.
class FreedesktopWakeLock final : public WakeLock {
    Q_OBJECT
public:
    static constexpr auto kDefaultService = "org.freedesktop.ScreenSaver";

    explicit FreedesktopWakeLock(QString service = QString::fromLatin1(kDefaultService));
    ~FreedesktopWakeLock() override;

    QCoro::Task<NativeResult> enable() override;
    QCoro::Task<NativeResult> disable() override;
    bool isEnabled() const override { return m_cookie.has_value() && m_wanted; }

private:
    QDBusMessage methodCall(const QString &method) const;
    QCoro::Task<NativeResult> release(uint cookie);

    QString m_service;
    std::optional<uint> m_cookie;
    bool m_wanted = false;
    bool m_inhibiting = false;
};

} // namespace nimbrel::host
