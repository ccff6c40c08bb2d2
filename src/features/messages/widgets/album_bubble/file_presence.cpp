/*
 * Keeps one process-wide record of paths found on disk and of paths that failed to decode. A
 * failed path is stored with its size and modification time. It is checked first, against the disk
 * on every query, until the file changes or goes away.
 */
#include "features/messages/widgets/album_bubble/file_presence.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace nimbrel {

namespace {

// What a file looked like when it failed to decode: a new write gives it another chance.
struct FileStamp {
    qint64 size = -1;
    qint64 modifiedMs = -1;

    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QFileInfo &info)
{
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

struct Presence {
    QSet<QString> existing;
    QHash<QString, FileStamp> unreadable;
};

Presence &presence()
{
    static Presence p;
    return p;
}

} // namespace

bool fileExistsCached(const QString &path)
{
    if (path.isEmpty()) {
        return false;
    }
    Presence &p = presence();
    if (const auto it = p.unreadable.constFind(path); it != p.unreadable.cend()) {
        const QFileInfo info(path);
        if (info.exists() && stampOf(info) == *it) {
            return false;
        }
        // The file changed or vanished, so the failure no longer applies. The path is not in
        // existing either, and the disk decides below.
        p.unreadable.erase(it);
    }
    if (p.existing.contains(path)) {
        return true;
    }
    if (!QFileInfo::exists(path)) {
        return false;
    }
    p.existing.insert(path);
    return true;
}

void forgetUnreadableFile(const QString &path)
{
    if (path.isEmpty()) {
        return;
    }
    Presence &p = presence();
    // Without this, a deleted file would still count as present once its failure entry is dropped.
    p.existing.remove(path);
    p.unreadable.insert(path, stampOf(QFileInfo(path)));
}

} // namespace nimbrel
