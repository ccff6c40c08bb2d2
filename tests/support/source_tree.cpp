/*
 * Resolves paths inside the source tree: a folder named by the environment is taken unchecked, a
 * guessed one must prove itself by its contents, and the requested path must exist before it is
 * returned.
 */
#include "support/source_tree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace nimbrel::test {

namespace {

// Six folders at most are looked at: the program's own and five above it.
constexpr int kMaxLevelsUp = 6;

bool isSourceRoot(const QDir &dir)
{
    return QFileInfo(dir.filePath(QStringLiteral("CMakePresets.json"))).isFile() &&
           QFileInfo(dir.filePath(QStringLiteral("src"))).isDir();
}

QString sourceRoot()
{
    const QString fromEnv = qEnvironmentVariable("NIMBREL_TEST_SOURCE_DIR");
    if (!fromEnv.isEmpty()) {
        return fromEnv;
    }
    // applicationDirPath() needs the application object to exist already.
    QDir dir(QCoreApplication::applicationDirPath());
    for (int level = 0; level < kMaxLevelsUp; ++level) {
        if (isSourceRoot(dir)) {
            return dir.absolutePath();
        }
        if (!dir.cdUp()) {
            break;
        }
    }
    return {};
}

} // namespace

QString sourcePath(const QString &relative)
{
    const QString root = sourceRoot();
    if (root.isEmpty()) {
        return {};
    }
    const QString path = QDir(root).filePath(relative);
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace nimbrel::test
