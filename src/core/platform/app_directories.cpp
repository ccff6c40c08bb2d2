/*
 * Computes the application's folder paths, either from the platform's standard locations or below
 * a given root, and creates them on request. Neither factory makes a folder, so ensureCreated has
 * to run before the paths are used.
 */
#include "core/platform/app_directories.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace nimbrel {

AppDirectories AppDirectories::standard()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return AppDirectories{
        .documents = data + QStringLiteral("/documents"),
        .support = data,
        .cache = cache,
        .temporary = cache + QStringLiteral("/tmp"),
    };
}

AppDirectories AppDirectories::under(const QString &root)
{
    return AppDirectories{
        .documents = root + QStringLiteral("/documents"),
        .support = root + QStringLiteral("/support"),
        .cache = root + QStringLiteral("/cache"),
        .temporary = root + QStringLiteral("/tmp"),
    };
}

bool AppDirectories::ensureCreated() const
{
    bool ok = true;
    for (const QString &path : {documents, support, cache, temporary}) {
        // mkpath stands before "&& ok" so that one failure does not stop the remaining folders
        // from being tried.
        ok = QDir().mkpath(path) && ok;
    }
    // Runs after the loop because the folder must exist before its mode can be set.
    ok = QFile::setPermissions(temporary,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
         ok;
    return ok;
}

} // namespace nimbrel
