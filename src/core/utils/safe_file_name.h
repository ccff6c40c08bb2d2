#pragma once

// Names and places of files that come from other people: a sender's file name, a segment of a
// server address. Used wherever such a name becomes a file on this computer or is handed to the
// desktop.
//
//   const QString name = safeFileBaseName(message.fileName.value_or(QString()), u"file"_s);
//   if (desktopWouldExecute(path)) shell.revealFile(path); else shell.openFile(path);

#include <QString>

namespace nimbrel {

// The last path segment of `name` reduced to a plain file name: no "/" or "\", no control or
// text-direction characters, no leading "-" or blanks, at most 255 bytes of UTF-8 (the extension
// kept). `fallback` when nothing usable is left (also for "." and "..").
QString safeFileBaseName(const QString &name, const QString &fallback);

// Whether the desktop would run the file rather than open it in a viewer: launchers (.desktop),
// scripts, AppImages and other executables by name, a file with an executable bit, or one whose
// content starts like a program (ELF, "#!") or that the MIME database calls executable.
bool desktopWouldExecute(const QString &path);

// Whether `path`, with every symbolic link and "." or ".." resolved, lies inside `folder` (not the
// folder itself). A path that does not exist yet is judged by its existing parent folder.
bool isInsideFolder(const QString &path, const QString &folder);

} // namespace nimbrel
