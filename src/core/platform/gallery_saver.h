#pragma once

#include "core/platform/native_service.h"

#include <QString>

#include <QCoroTask>

namespace nimbrel {

// Keeps a copy of a picture or a video where the user's own pictures and videos are:
//
//   if (!gallery->hasAccess() && !co_await gallery->requestAccess()) { ...refused... }
//   const bool saved = co_await gallery->saveVideo(path);
class GallerySaverService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::GallerySaver;
    using NativeService::NativeService;

    // Whether the application may add to the user's gallery (desktops need no permission).
    virtual bool hasAccess() const { return true; }
    // Asks for that permission; whether it is granted now.
    virtual QCoro::Task<bool> requestAccess() { co_return true; }

    // Copies the file into the gallery (the file itself stays); false when nothing was saved.
    virtual QCoro::Task<bool> saveImage(QString path) = 0;
    virtual QCoro::Task<bool> saveVideo(QString path) = 0;
};

} // namespace nimbrel
