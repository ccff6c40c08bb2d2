/*
 * Deletes what a folder holds, depth first, while sparing the paths listed as in use.
 * clearFolderEntries() checks that the folder can be listed, then clearEntries() recurses and adds
 * to one shared result. The top folder itself stays.
 */
#include "core/services/folder_clearing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

const QDir::Filters kFolderClearingEntries =
    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

QString folderClearingCleaned(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Removes the folder's entries; true when none stayed.
bool clearEntries(const QString &folder, const QSet<QString> &inUse, FolderClear &result)
{
    bool empty = true;
    const QFileInfoList entries = QDir(folder).entryInfoList(kFolderClearingEntries);
    for (const QFileInfo &entry : entries) {
        const QString path = folderClearingCleaned(entry.filePath());
        // The recursive call stands first in the chain so that it runs even when an earlier entry
        // stayed. With only a/x in use, a/y is deleted, x is kept and a remains.
        if (!entry.isSymLink() && entry.isDir()) {
            // A folder goes once nothing stays in it.
            empty = clearEntries(path, inUse, result) && QDir().rmdir(path) && empty;
        } else if (!inUse.contains(path) && QFile::remove(path)) {
            // Counts files and links; folders removed above are not included.
            ++result.removed;
        } else {
            ++result.kept;
            empty = false;
        }
    }
    return empty;
}

} // namespace

FolderClear clearFolderEntries(const QString &folder, const QSet<QString> &inUse)
{
    FolderClear result;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists() || !dir.isReadable()) {
        result.listed = false;
        result.error = folder.isEmpty() ? u"no folder"_s : u"cannot list %1"_s.arg(folder);
        return result;
    }
    clearEntries(folder, inUse, result);
    return result;
}

} // namespace nimbrel
