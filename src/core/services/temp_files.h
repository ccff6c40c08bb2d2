#pragma once

#include <QString>

namespace nimbrel {

// Creates a new, empty file named `prefix` + the clock's time in milliseconds + "." + `extension` in
// `directory` (with "_1", "_2", ... after the time when that name is taken), readable and writable
// by the owner only. Two callers in the same millisecond never get the same file. Returns its path,
// or an empty text when no file could be created.
QString createUniqueFile(const QString &directory, const QString &prefix, const QString &extension);

// The application's private temporary folder (created when missing); empty when there is none.
QString privateTemporaryDirectory();

} // namespace nimbrel
