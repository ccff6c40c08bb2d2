#pragma once

#include <core/platform/image_picker.h>
#include <core/platform/still_capture.h>

#include <QImage>

class QThreadPool;

namespace nimbrel::host {

// The desktop's open panel for pictures (a non-modal-blocking QFileDialog, awaited through its
// finished signal); the chosen picture is scaled and re-encoded on a worker thread. Where a camera
// is connected it also takes one photo in a small camera window.
class LinuxImagePicker final : public ImagePickerService, public StillCapture {
    Q_OBJECT
public:
    // `temporaryDir`: the application's private temporary folder, where the prepared copies go.
    explicit LinuxImagePicker(QString temporaryDir);
    ~LinuxImagePicker() override;

    QCoro::Task<std::optional<QString>> pickImage(QWidget *parent, ImagePickOptions options) override;
    QCoro::Task<std::optional<QString>> captureStill(QWidget *parent, ImagePickOptions options) override;
    // A camera is listed by the multimedia devices.
    bool hasCamera() const override;

    // Reads `source` upright, scales it to fit `options.maxWidth` × `options.maxHeight` and writes it as
    // a JPEG to `target`. False when it cannot be read or written.
    static bool prepareNow(const QString &source, const QString &target, const ImagePickOptions &options);
    // The same for a picture already in memory.
    static bool writePrepared(QImage image, const QString &target, const ImagePickOptions &options);

private:
    QCoro::Task<std::optional<QString>> writeInBackground(QImage image, ImagePickOptions options);

    QString m_temporaryDir;
    QThreadPool *m_pool;
};

} // namespace nimbrel::host
