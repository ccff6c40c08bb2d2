/*
 * Reveals a file by asking a D-Bus service to select it, with the desktop's URL handler as the
 * fallback. revealInFileManager turns away a path that does not exist, then awaits showItems,
 * whose false stands alike for no session bus, an error reply and a timeout. Only after that false
 * is the folder opened.
 */
#include "desktop_file_manager.h"

#include <core/utils/log.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <QCoroSignal>

namespace nimbrel::host {
namespace {

// Bounds how long the fallback can be delayed: a call without a reply ends as an error after 3
// seconds.
constexpr int kDesktopFileManagerCallTimeoutMs = 3000;

// The strings are taken by value so that the coroutine keeps its own copies while suspended.
QCoro::Task<bool> showItems(QString service, QString path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        co_return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems expects URIs, not paths, so a space is sent as %20; the second argument is the
    // startup id, left empty.
    message << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, kDesktopFileManagerCallTimeoutMs));
    // Suspends only while the reply is pending; a call that has already ended goes straight to the
    // error check.
    if (!watcher.isFinished()) {
        auto finished = qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        co_await finished;
    }
    if (watcher.isError()) {
        log(u"FileManager", QStringLiteral("ShowItems failed: ") + watcher.error().message());
        co_return false;
    }
    co_return true;
}

} // namespace

QCoro::Task<bool> revealInFileManager(QString path, QString service)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        co_return false;
    }
    auto shown = showItems(std::move(service), info.absoluteFilePath());
    if (co_await shown) {
        co_return true;
    }
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

} // namespace nimbrel::host
