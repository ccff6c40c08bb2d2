#pragma once

// Empties one of the application's own folders, keeping the files in use (temp_files.h):
//
//   const FolderClear done = clearFolderEntries(privateTemporaryDirectory(), filesInUse());
//
// A folder is removed with what it holds, except the files in use and the folders that lead to them.
// Links are removed, never followed. Blocking file work: a worker thread suits it.

#include <QSet>
#include <QString>

namespace nimbrel {

struct FolderClear {
    bool listed = true; // false when the folder could not be listed at all
    int removed = 0;
    int kept = 0; // files in use, and entries that could not be removed
    QString error;
};

// `inUse` holds cleaned absolute paths (filesInUse()).
FolderClear clearFolderEntries(const QString &folder, const QSet<QString> &inUse);

} // namespace nimbrel
