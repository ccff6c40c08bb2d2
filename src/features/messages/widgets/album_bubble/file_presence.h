#pragma once

// Whether a local media file is there, remembered: a path found once counts as present for the rest
// of the process, so rebuilding a long list touches the disk only for paths not found yet.
//
//   if (fileExistsCached(item->localPath.value_or(QString()))) { ...draw from the file... }
//   forgetUnreadableFile(path);   // the file is there but does not decode: count it as missing
//
// Used on the GUI thread only.

#include <QString>

namespace nimbrel {

// False for an empty path; true for a path found before; otherwise looks at the disk and remembers
// the path when the file is there.
bool fileExistsCached(const QString &path);

// A local picture that could not be decoded: the path counts as missing (so views fall back to the
// server's copy) until the file on disk changes.
void forgetUnreadableFile(const QString &path);

} // namespace nimbrel
