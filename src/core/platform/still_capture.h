#pragma once

// A photo taken with the computer's camera, offered by the picture picker where a camera exists:
//
//   auto *picker = platform().find<ImagePickerService>();
//   if (StillCapture *camera = StillCapture::of(picker)) {
//       const std::optional<QString> photo = co_await camera->captureStill(this, {.quality = 85,
//                                                                               .maxWidth = 1200,
//                                                                               .maxHeight = 1200});
//   }
//
// A picker without it has no camera to offer; callers treat that as a capture that gave nothing.

#include "core/platform/image_picker.h"

#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace nimbrel {

class StillCapture {
public:
    virtual ~StillCapture() = default;

    // Takes one photo over `parent`'s window and writes it, prepared as `options` say, as a new JPEG
    // file in the application's private temporary folder. Its path; none when the user cancelled, no
    // camera answered or the picture could not be written.
    virtual QCoro::Task<std::optional<QString>> captureStill(QWidget *parent, ImagePickOptions options) = 0;
    // Whether a camera is there to take one now; a screen offers the camera only then.
    virtual bool hasCamera() const { return true; }

    // The still capture of a picker; nullptr when it has none (or there is no picker).
    static StillCapture *of(ImagePickerService *picker) { return dynamic_cast<StillCapture *>(picker); }
};

} // namespace nimbrel
