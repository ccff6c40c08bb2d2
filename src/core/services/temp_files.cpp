/*
 * Keeps a process-wide count of marks per file path and creates new files under names that are not
 * yet taken. A FileInUse object raises the count for its path when built and lowers it when
 * released, and filesInUse() reads the paths still counted; they share one table behind one mutex.
 * Creating a file does not mark it, so a caller that wants it kept builds a FileInUse from the
 * returned path.
 */
#include "core/services/temp_files.h"

#include "core/platform/plugin_registry.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace nimbrel {
namespace {

constexpr int kMaxNameAttempts = 1000;

struct InUse {
    QMutex mutex;
    QHash<QString, int> counts;
};

// A function-local static is built on first use, and C++ guarantees that this is done once even
// when threads race for it.
InUse &inUse()
{
    static InUse table;
    return table;
}

// Different spellings of one path must share one count: "/a/b/../c.jpg" and "/a/c.jpg" both become
// "/a/c.jpg". Links are not resolved.
QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

FileInUse::FileInUse(const QString &path)
    : m_path(path.isEmpty() ? QString() : cleanAbsolute(path))
{
    if (!m_path.isEmpty()) {
        const QMutexLocker lock(&inUse().mutex);
        ++inUse().counts[m_path];
    }
}

// The mark moves without touching the count: the source's path is emptied, so its destructor
// releases nothing.
FileInUse::FileInUse(FileInUse &&other) noexcept
    : m_path(std::exchange(other.m_path, QString()))
{
}

FileInUse &FileInUse::operator=(FileInUse &&other) noexcept
{
    if (this != &other) {
        release();
        m_path = std::exchange(other.m_path, QString());
    }
    return *this;
}

FileInUse::~FileInUse()
{
    release();
}

void FileInUse::release()
{
    if (m_path.isEmpty()) {
        return;
    }
    const QMutexLocker lock(&inUse().mutex);
    auto it = inUse().counts.find(m_path);
    // With two marks on a path, the first release leaves 1 and the second reaches 0 and erases the
    // entry, so the table's keys are just the marked paths.
    if (it != inUse().counts.end() && --it.value() <= 0) {
        inUse().counts.erase(it);
    }
    m_path.clear();
}

QSet<QString> filesInUse()
{
    const QMutexLocker lock(&inUse().mutex);
    const QList<QString> paths = inUse().counts.keys();
    return QSet<QString>(paths.begin(), paths.end());
}

QString createUniqueFile(const QString &directory, const QString &prefix, const QString &extension)
{
    if (directory.isEmpty() || !QDir().mkpath(directory)) {
        return {};
    }
    const QString stem = prefix + QString::number(clock().nowMs());
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const QString name = attempt == 0 ? stem : stem + QLatin1Char('_') + QString::number(attempt);
        const QString path = QDir(directory).filePath(name + QLatin1Char('.') + extension);
        QFile file(path);
        // NewOnly fails when anything (a file, a link) already has the name.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return path;
        }
        // The name is taken, so the next suffix is tried. exists() follows links and is false for
        // a dangling one, hence the separate link test.
        if (file.exists() || QFileInfo(path).isSymLink()) {
            continue;
        }
        return {}; // the folder cannot be written
    }
    return {};
}

QString privateTemporaryDirectory()
{
    NIMBREL_CHECK(hasPlatform(), return {});
    const AppDirectories &dirs = platform().directories();
    if (dirs.temporary.isEmpty()) {
        return {};
    }
    // Made with the owner-only mode when it is missing.
    if (!QFileInfo(dirs.temporary).isDir() && !dirs.ensureCreated()) {
        return {};
    }
    return dirs.temporary;
}

} // namespace nimbrel
