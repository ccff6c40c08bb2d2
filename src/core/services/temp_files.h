#pragma once

#include <QSet>
#include <QString>

namespace nimbrel {

// Creates a new, empty file named `prefix` + the clock's time in milliseconds + "." + `extension` in
// `directory` (with "_1", "_2", ... after the time when that name is taken), readable and writable
// by the owner only. Two callers in the same millisecond never get the same file. Returns its path,
// or an empty text when no file could be created.
QString createUniqueFile(const QString &directory, const QString &prefix, const QString &extension);

// The application's private temporary folder (created when missing); empty when there is none.
QString privateTemporaryDirectory();

// Marks a file as in use for as long as the object lives (a recording, media picked into an open
// composer, a cropped avatar awaiting upload, a note that plays), so that clearing the caches keeps
// it. Marks of the same path add up; safe to read from any thread.
//
//   m_recordingInUse = FileInUse(path);     // released when replaced or destroyed
class FileInUse {
public:
    FileInUse() = default;
    explicit FileInUse(const QString &path);
    FileInUse(FileInUse &&other) noexcept;
    FileInUse &operator=(FileInUse &&other) noexcept;
    FileInUse(const FileInUse &) = delete;
    FileInUse &operator=(const FileInUse &) = delete;
    ~FileInUse();

    const QString &path() const { return m_path; }

private:
    void release();

    QString m_path;
};

// The cleaned absolute paths of the files in use now.
QSet<QString> filesInUse();

} // namespace nimbrel
