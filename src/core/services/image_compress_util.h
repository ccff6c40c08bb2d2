#pragma once

#include <QString>

#include <QCoroTask>

namespace nimbrel {

// Shrinks a picture before it is uploaded:
//
//   const QString upload = co_await ImageCompressUtil::compressImage(path);
//
// A picture of 1 MiB or more is re-encoded as a JPEG copy in the application's private temporary
// folder (quality 85, at most as large as needed to cover 1920 x 1920, turned upright, without
// metadata); the copy is used only when it came out strictly smaller. Anything else, including
// every failure, answers the given path: compressing never fails a send.
class ImageCompressUtil {
public:
    ImageCompressUtil() = delete;

    static constexpr qint64 kThresholdBytes = 1024 * 1024;

    static QCoro::Task<QString> compressImage(QString path);

    // "1023 B", "1.0 KB", "1.0 MB".
    static QString formatSize(qint64 bytes);
};

} // namespace nimbrel
