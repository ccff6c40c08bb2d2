#pragma once

#include <core/platform/gallery_saver.h>

namespace nimbrel::host {

// A desktop's gallery is the user's Pictures folder (videos: the Videos folder). Saving copies the
// file there under a name no other file has; nothing needs to be asked.
class LinuxGallerySaver final : public GallerySaverService {
    Q_OBJECT
public:
    // Empty folders: the user's standard Pictures and Videos folders.
    explicit LinuxGallerySaver(QString picturesFolder = {}, QString videosFolder = {});

    QCoro::Task<bool> saveImage(QString path) override;
    QCoro::Task<bool> saveVideo(QString path) override;

    // Copies `path` into `folder` (created when missing) under its own name, or with " (2)", " (3)",
    // ... before the extension when that name is taken; the new file's path, empty on failure.
    static QString copyUnique(const QString &path, const QString &folder);

private:
    QCoro::Task<bool> saveInto(QString path, QString folder);

    QString m_pictures;
    QString m_videos;
};

} // namespace nimbrel::host
