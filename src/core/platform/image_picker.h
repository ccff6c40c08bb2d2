#pragma once

#include "core/platform/native_service.h"

#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace nimbrel {

// How a picked picture is prepared before the application gets it.
struct ImagePickOptions {
    int quality = 85;    // JPEG quality, 0..100
    int maxWidth = 2000; // scaled down (never up) to at most this many pixels wide
    int maxHeight = 0;   // and, when above 0, to at most this many pixels high
};

// Lets the user choose one picture from their files (the open panel of the desktop).
class ImagePickerService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::OpenSavePanels;
    using NativeService::NativeService;

    // Asks for one picture over `parent`'s window and writes it, prepared as `options` say (the aspect ratio
    // kept), as a new JPEG file in the application's private temporary folder. Its path; none when the user
    // cancelled or the picture could not be read or written.
    virtual QCoro::Task<std::optional<QString>> pickImage(QWidget *parent, ImagePickOptions options) = 0;
};

} // namespace nimbrel
