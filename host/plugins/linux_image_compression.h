#pragma once

#include <core/platform/image_compression.h>

#include <QImage>

class QThreadPool;

namespace nimbrel::host {

// Re-encodes pictures with Qt's image readers and writers on a small pool of worker threads.
class LinuxImageCompression final : public ImageCompressionService {
    Q_OBJECT
public:
    LinuxImageCompression();
    ~LinuxImageCompression() override;

    QCoro::Task<ImageCompressResult> compressFile(QString source, QString target,
                                                  ImageCompressOptions options) override;

    // The picture on a white ground, for formats without transparency (a JPEG would turn it black).
    static QImage flattened(const QImage &image);

    // The work itself, on the calling thread.
    static ImageCompressResult compressNow(const QString &source, const QString &target,
                                           const ImageCompressOptions &options);

private:
    QThreadPool *m_pool;
};

} // namespace nimbrel::host
