#pragma once

#include "core/platform/native_service.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace nimbrel {

// How a picture is re-encoded.
struct ImageCompressOptions {
    QByteArray format = QByteArrayLiteral("jpeg");
    int quality = 85; // 0..100
    // The picture is scaled down (never up) until its smaller ratio to these reaches 1, so it still
    // covers minWidth x minHeight when it was larger.
    int minWidth = 1920;
    int minHeight = 1920;
    // Turn the picture upright by its orientation data before anything else.
    bool autoCorrectOrientation = true;
    // Extra clockwise rotation in degrees, applied after the correction.
    int rotate = 0;
    // Copy the metadata (EXIF) into the output.
    bool keepExif = false;
    // Read every n-th pixel only (1: all).
    int sampleSize = 1;
};

// What the compressor did: the written file, or why not.
struct ImageCompressResult {
    QString path;  // empty when no file was written
    QString error; // set when the compressor failed with an error
};

// Re-encodes picture files (off the GUI thread).
class ImageCompressionService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::ImageCompression;
    using NativeService::NativeService;

    // Reads `source` and writes the re-encoded picture to `target` (replacing it).
    virtual QCoro::Task<ImageCompressResult> compressFile(QString source, QString target,
                                                          ImageCompressOptions options) = 0;
};

} // namespace nimbrel
