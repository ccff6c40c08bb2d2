/*
 * Turns a picture chosen in a file dialog, or a photo taken in the camera dialog, into a JPEG copy
 * in m_temporaryDir and returns its path. Both ways await the dialog's finished signal on the
 * caller's thread, then run the decoding, scaling and encoding on the single worker of m_pool.
 * writePrepared is the common last step: pickImage reaches it through prepareNow, captureStill
 * through writeInBackground. Cancelling and failing both give nullopt.
 */
#include "linux_image_picker.h"

#include "linux_camera_dialog.h"
#include "linux_image_compression.h"

#include <core/services/temp_files.h>
#include <core/utils/log.h>
#include <core/utils/owned_future.h>

#include <QCameraDevice>
#include <QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QMediaDevices>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

namespace nimbrel::host {
namespace {

constexpr auto kLinuxImagePickerArea = u"Platform";
// With one worker, further pictures queue up and no two large ones are decoded at the same time.
constexpr int kLinuxImagePickerMaxWorkers = 1;

QString imageFilter()
{
    return QFileDialog::tr("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.heic)");
}

} // namespace

LinuxImagePicker::LinuxImagePicker(QString temporaryDir)
    : ImagePickerService(Component::OpenSavePanels)
    , m_temporaryDir(std::move(temporaryDir))
    , m_pool(new QThreadPool(this))
{
    m_pool->setMaxThreadCount(kLinuxImagePickerMaxWorkers);
}

LinuxImagePicker::~LinuxImagePicker()
{
    // Waits for a copy still being written; the jobs call static methods with their own copies of
    // the arguments.
    m_pool->waitForDone();
}

QCoro::Task<std::optional<QString>> LinuxImagePicker::pickImage(QWidget *parent, ImagePickOptions options)
{
    // Deleted once its selection was read, never on close: the coroutine resumes from a queued call
    // that a dialog deleted on close would take with it.
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(imageFilter());
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    // open() returns at once, so the finished signal can still be awaited on the next lines.
    dialog->open();
    auto finished = qCoro(dialog.data(), &QFileDialog::finished);
    const int result = co_await finished;
    // The dialog is a child of the parent's window and may have been destroyed with it during the
    // wait.
    if (!dialog) {
        co_return std::nullopt;
    }
    // A cancelled dialog can still have a file selected, so the result code decides. The selection
    // has to be read before the dialog is scheduled for deletion.
    const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList{};
    dialog->deleteLater();
    if (chosen.isEmpty()) {
        co_return std::nullopt;
    }
    const QString source = chosen.constFirst();
    const QString target = createUniqueFile(m_temporaryDir, QStringLiteral("picked_"), QStringLiteral("jpg"));
    if (target.isEmpty()) {
        log(kLinuxImagePickerArea, QStringLiteral("no private temporary file for a picked picture"));
        co_return std::nullopt;
    }
    QFuture<bool> work =
        QtConcurrent::run(m_pool, [source, target, options] { return prepareNow(source, target, options); });
    auto waiting = ownedFuture(work, this);
    const bool written = (co_await waiting).value_or(false);
    // False also covers a wait that ended without an answer. Removing the target keeps a failed
    // attempt from leaving a file behind under the unique name.
    if (!written) {
        QFile::remove(target);
        co_return std::nullopt;
    }
    co_return target;
}

bool LinuxImagePicker::prepareNow(const QString &source, const QString &target,
                                  const ImagePickOptions &options)
{
    QImageReader reader(source);
    // Applies the orientation stored in the file. The JPEG written later carries no orientation of
    // its own, so the pixels themselves must be upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        log(kLinuxImagePickerArea,
            QStringLiteral("a picked picture cannot be read: ") + reader.errorString());
        return false;
    }
    return writePrepared(std::move(image), target, options);
}

bool LinuxImagePicker::writePrepared(QImage image, const QString &target, const ImagePickOptions &options)
{
    if (image.isNull()) {
        return false;
    }
    // A limit of zero or less means no limit on that side; the picture's own size then stands in
    // for it.
    const int maxWidth = options.maxWidth > 0 ? options.maxWidth : image.width();
    const int maxHeight = options.maxHeight > 0 ? options.maxHeight : image.height();
    if (image.width() > maxWidth || image.height() > maxHeight) {
        // Only ever shrinks. 4000x3000 with limits of 1000x1000 becomes 1000x750; with a maximum
        // width of 1000 and no height limit the box is 1000x3000 and the result is again 1000x750.
        image = image.scaled(std::min(maxWidth, image.width()), std::min(maxHeight, image.height()),
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Flattening after scaling means fewer pixels to paint, and the encoder then gets a picture
    // without alpha.
    image = LinuxImageCompression::flattened(image);
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QImageWriter writer(&file, QByteArrayLiteral("jpeg"));
    writer.setQuality(options.quality);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    // The JPEG appears under the target name only here; false when it could not be put in place.
    return file.commit();
}

bool LinuxImagePicker::hasCamera() const
{
    return !QMediaDevices::videoInputs().isEmpty();
}

QCoro::Task<std::optional<QString>> LinuxImagePicker::captureStill(QWidget *parent, ImagePickOptions options)
{
    if (!hasCamera()) {
        co_return std::nullopt;
    }
    // Deleted once its picture was read, never on close (see pickImage).
    QPointer<LinuxCameraDialog> dialog = new LinuxCameraDialog(parent ? parent->window() : nullptr);
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    const int result = co_await finished;
    if (!dialog) {
        co_return std::nullopt;
    }
    // A rejected dialog gives a null image, which ends below like a capture that brought no
    // picture.
    const QImage image = result == QDialog::Accepted ? dialog->capturedImage() : QImage();
    dialog->deleteLater();
    if (image.isNull()) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> writing = writeInBackground(image, options);
    co_return co_await writing;
}

QCoro::Task<std::optional<QString>> LinuxImagePicker::writeInBackground(QImage image,
                                                                        ImagePickOptions options)
{
    const QString target = createUniqueFile(m_temporaryDir, QStringLiteral("camera_"), QStringLiteral("jpg"));
    if (target.isEmpty()) {
        log(kLinuxImagePickerArea, QStringLiteral("no private temporary file for a photo"));
        co_return std::nullopt;
    }
    // Passing the QImage by value is cheap, as its pixels are shared until one of the copies
    // changes them.
    QFuture<bool> work =
        QtConcurrent::run(m_pool, [image, target, options] { return writePrepared(image, target, options); });
    auto waiting = ownedFuture(work, this);
    const bool written = (co_await waiting).value_or(false);
    if (!written) {
        QFile::remove(target);
        co_return std::nullopt;
    }
    co_return target;
}

} // namespace nimbrel::host
