#include "core/utils/local_time.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <limits>
#include <utility>

namespace nimbrel {
namespace {

// Where the system keeps its zone; timedatectl and the desktop settings replace these files.
constexpr const char *kZoneFiles[] = {"/etc/localtime", "/etc/timezone"};

struct ZoneCache {
    QMutex mutex;
    QTimeZone zone;
    // Counts the readings, so per-thread spans know when they are stale; read without the lock.
    std::atomic<quint64> generation{0};
    bool read = false;
    bool watching = false;
};

// A stretch of time over which the zone keeps one offset from UTC, kept per thread: a list of
// messages mostly falls within one or two of them.
struct OffsetSpan {
    qint64 from = 0; // milliseconds since the epoch, inclusive
    qint64 to = 0;   // exclusive
    qint64 offsetMs = 0;
    quint64 generation = 0;
    bool valid = false;
};

constexpr qint64 kLocalTimeDayMs = 86'400'000;
constexpr qint64 kEpochJulianDay = 2'440'588; // 1970-01-01

ZoneCache &localTimeCache()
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

// The zone as last read, and the reading it came from.
std::pair<QTimeZone, quint64> localZoneReading()
{
    ZoneCache &c = localTimeCache();
    bool startWatching = false;
    QTimeZone zone;
    quint64 generation = 0;
    {
        QMutexLocker lock(&c.mutex);
        if (!c.read) {
            c.zone = readSystemZone();
            c.read = true;
            c.generation.fetch_add(1, std::memory_order_release);
        }
        if (!c.watching && QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread()) {
            c.watching = true;
            startWatching = true;
        }
        zone = c.zone;
        generation = c.generation.load(std::memory_order_relaxed);
    }
    if (startWatching) {
        watchZoneFiles();
    }
    return {zone, generation};
}

} // namespace

QTimeZone localZone()
{
    return localZoneReading().first;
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
    ZoneCache &c = localTimeCache();
    QMutexLocker lock(&c.mutex);
    c.zone = std::move(zone);
    c.read = true;
    c.generation.fetch_add(1, std::memory_order_release);
}

QDate toDisplayDate(const QDateTime &instant)
{
    if (!instant.isValid()) {
        return {};
    }
    thread_local OffsetSpan span;
    const qint64 ms = instant.toMSecsSinceEpoch();
    if (!span.valid || span.generation != localTimeCache().generation.load(std::memory_order_acquire) ||
        ms < span.from || ms >= span.to) {
        const auto [zone, generation] = localZoneReading();
        const QDateTime utc = instant.toUTC();
        span = {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                qint64(zone.offsetFromUtc(utc)) * 1000, generation, true};
        if (zone.hasTransitions()) {
            const QTimeZone::OffsetData before = zone.previousTransition(utc);
            const QTimeZone::OffsetData after = zone.nextTransition(utc);
            // The previous change of offset bounds the span only when it led to this offset;
            // otherwise the instant is the change itself.
            if (before.atUtc.isValid()) {
                span.from = qint64(before.offsetFromUtc) * 1000 == span.offsetMs
                                ? before.atUtc.toMSecsSinceEpoch()
                                : ms;
            }
            if (after.atUtc.isValid()) {
                span.to = after.atUtc.toMSecsSinceEpoch();
            }
        }
    }
    const qint64 local = ms + span.offsetMs;
    const qint64 days =
        local >= 0 ? local / kLocalTimeDayMs : -((-local + kLocalTimeDayMs - 1) / kLocalTimeDayMs);
    return QDate::fromJulianDay(kEpochJulianDay + days);
}

} // namespace nimbrel
