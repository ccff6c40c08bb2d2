#include "core/utils/local_time.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace nimbrel {
namespace {

// Where the system keeps its zone; timedatectl and the desktop settings replace these files.
constexpr const char *kZoneFiles[] = {"/etc/localtime", "/etc/timezone"};

struct ZoneCache {
    QMutex mutex;
    QTimeZone zone;
    bool read = false;
    bool watching = false;
};

ZoneCache &cache()
{
    static ZoneCache instance;
    return instance;
}

QTimeZone readSystemZone()
{
    QTimeZone zone = QTimeZone::systemTimeZone();
    // Without a zone database entry (a bare container), the offset of this moment is the best
    // available answer.
    if (!zone.isValid()) {
        zone = QTimeZone(QDateTime::currentDateTime().offsetFromUtc());
    }
    return zone;
}

void onZoneFileChanged(QFileSystemWatcher *watcher)
{
    // A replaced file (a new symlink) drops out of the watch: add what exists again.
    for (const char *path : kZoneFiles) {
        const QString file = QString::fromLatin1(path);
        if (!watcher->files().contains(file) && QFileInfo::exists(file)) {
            watcher->addPath(file);
        }
    }
    refreshLocalZone();
}

// The watcher lives on the GUI thread for the rest of the process; started on the first reading
// made there.
void watchZoneFiles()
{
    auto *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        return;
    }
    auto *watcher = new QFileSystemWatcher(app);
    for (const char *path : kZoneFiles) {
        if (QFileInfo::exists(QString::fromLatin1(path))) {
            watcher->addPath(QString::fromLatin1(path));
        }
    }
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher,
                     [watcher](const QString &) { onZoneFileChanged(watcher); });
}

} // namespace

QTimeZone localZone()
{
    ZoneCache &c = cache();
    bool startWatching = false;
    QTimeZone zone;
    {
        QMutexLocker lock(&c.mutex);
        if (!c.read) {
            c.zone = readSystemZone();
            c.read = true;
        }
        if (!c.watching && QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread()) {
            c.watching = true;
            startWatching = true;
        }
        zone = c.zone;
    }
    if (startWatching) {
        watchZoneFiles();
    }
    return zone;
}

QDateTime toDisplayTime(const QDateTime &instant)
{
    if (!instant.isValid()) {
        return instant;
    }
    return instant.toTimeZone(localZone());
}

void refreshLocalZone()
{
    QTimeZone zone = readSystemZone();
    ZoneCache &c = cache();
    QMutexLocker lock(&c.mutex);
    c.zone = std::move(zone);
    c.read = true;
}

} // namespace nimbrel
