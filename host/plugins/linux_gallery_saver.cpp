/*
 * Copies a picture or video into the user's matching folder under a name not yet taken. Both save
 * methods differ only in the folder they give to saveInto(), which checks the input, runs
 * copyUnique() on a pool thread and turns its answer, the path of the copy or an empty string,
 * into true or false.
 */
#include "linux_gallery_saver.h"

#include <core/utils/log.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace nimbrel::host {
namespace {

// Past this many taken names the folder is not worth probing further.
constexpr int kMaxNameTries = 10000;

} // namespace

// An empty argument selects the desktop's standard folder. That may be empty too, in which case
// saveInto() answers false.
LinuxGallerySaver::LinuxGallerySaver(QString picturesFolder, QString videosFolder)
    : GallerySaverService(Component::GallerySaver)
    , m_pictures(picturesFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                                          : std::move(picturesFolder))
    , m_videos(videosFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)
                                      : std::move(videosFolder))
{
}

QCoro::Task<bool> LinuxGallerySaver::saveImage(QString path)
{
    auto pending = saveInto(std::move(path), m_pictures);
    co_return co_await pending;
}

QCoro::Task<bool> LinuxGallerySaver::saveVideo(QString path)
{
    auto pending = saveInto(std::move(path), m_videos);
    co_return co_await pending;
}

QCoro::Task<bool> LinuxGallerySaver::saveInto(QString path, QString folder)
{
    // An empty folder name would mean the current directory to QDir. A missing path or a directory
    // is not a file and is refused as well.
    if (folder.isEmpty() || !QFileInfo(path).isFile()) {
        co_return false;
    }
    // A video may be large: the copy runs off the GUI thread.
    auto pending = QtConcurrent::run([path, folder] { return copyUnique(path, folder); });
    const QString saved = co_await pending;
    if (saved.isEmpty()) {
        log(u"Gallery", u"could not copy a file into "_s + folder);
        co_return false;
    }
    co_return true;
}

QString LinuxGallerySaver::copyUnique(const QString &path, const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        return {};
    }
    const QFileInfo source(path);
    // Only the last suffix is split off, so the number lands before it: photo.jpg is followed by
    // photo (2).jpg, and a.tar.gz by a.tar (2).gz.
    const QString base = source.completeBaseName();
    const QString suffix = source.suffix().isEmpty() ? QString() : u"."_s + source.suffix();
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const QString name = n == 1 ? base + suffix : u"%1 (%2)%3"_s.arg(base).arg(n).arg(suffix);
        const QString target = QDir(folder).filePath(name);
        if (QFileInfo::exists(target)) {
            continue;
        }
        // QFile::copy never overwrites: a file that appeared meanwhile makes it fail, and the next
        // name is tried.
        if (QFile::copy(path, target)) {
            return target;
        }
        if (QFileInfo::exists(target)) {
            continue;
        }
        // The target still does not exist, so the name was not the trouble; another name is not
        // tried.
        return {};
    }
    return {};
}

} // namespace nimbrel::host
