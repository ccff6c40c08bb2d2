#pragma once

#include <core/platform/image_picker.h>

class QThreadPool;

namespace nimbrel::host {

// The desktop's open panel for pictures (a non-modal-blocking QFileDialog, awaited through its
// finished signal); the chosen picture is scaled and re-encoded on a worker thread.
class LinuxImagePicker final : public ImagePickerService {
    Q_OBJECT
public:
    // `temporaryDir`: the application's private temporary folder, where the prepared copies go.
    explicit LinuxImagePicker(QString temporaryDir);
    ~LinuxImagePicker() override;

    QCoro::Task<std::optional<QString>> pickImage(QWidget *parent, ImagePickOptions options) override;

    // Reads `source` upright, scales it to fit `options.maxWidth` × `options.maxHeight` and writes it as
    // a JPEG to `target`. False when it cannot be read or written.
    static bool prepareNow(const QString &source, const QString &target, const ImagePickOptions &options);

private:
    QString m_temporaryDir;
    QThreadPool *m_pool;
};

} // namespace nimbrel::host
