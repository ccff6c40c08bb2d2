#include "core/services/temp_files.h"

#include "core/platform/plugin_registry.h"
#include "core/utils/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace nimbrel {
namespace {

constexpr int kMaxNameAttempts = 1000;

} // namespace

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
        if (file.exists() || QFileInfo(path).isSymLink()) {
            continue;
        }
        return {}; // the folder cannot be written
    }
    return {};
}

QString privateTemporaryDirectory()
{
    if (!hasPlatform()) {
        return {};
    }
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
