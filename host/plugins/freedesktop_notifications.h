#pragma once

#include <core/platform/local_notifications.h>

#include <QHash>
#include <QSet>
#include <QStringList>

class QDBusMessage;

namespace nimbrel::host {

// Notifications through the desktop's notification server (org.freedesktop.Notifications on the
// session bus). Every call is asynchronous with a short timeout, so a missing or hanging server
// never holds the application up; it only makes the calls fail.
class FreedesktopNotifications final : public LocalNotifications {
    Q_OBJECT
public:
    static constexpr auto kDefaultService = "org.freedesktop.Notifications";

    // `iconFolder`: where the application's icon is written for the server to read.
    explicit FreedesktopNotifications(QString iconFolder,
                                      QString service = QString::fromLatin1(kDefaultService));

    QCoro::Task<NativeResult> initialize(LocalNotificationSetup setup) override;
    QCoro::Task<NativeResult> show(LocalNotification notification) override;
    QCoro::Task<NativeResult> cancel(int id) override;
    QCoro::Task<NativeResult> cancelAll() override;

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);
    void onActivationToken(uint serverId, const QString &token);

private:
    struct Shown {
        uint serverId = 0;
        std::optional<QString> payload;
    };

    QDBusMessage methodCall(const QString &method) const;
    QCoro::Task<std::optional<QDBusMessage>> call(QDBusMessage message);
    void closeOnServer(uint serverId);
    void askCapabilities();

    QString m_iconFolder;
    QString m_service;
    QString m_appName;
    QString m_appIcon;
    bool m_initialized = false;
    // Until the server says otherwise, bodies are escaped as if it read markup.
    bool m_bodyMarkup = true;
    // By the application's id: what the server shows now.
    QHash<int, Shown> m_shown;
    // Ids with a show on its way, and those of them cancelled before the server answered.
    QHash<int, int> m_pending;
    QSet<int> m_cancelledWhilePending;
};

} // namespace nimbrel::host
