#pragma once

#include "core/platform/native_service.h"

#include <QString>

#include <QCoroTask>

namespace nimbrel {

// Hands content to the system's sharing, for the user to send it elsewhere.
class ShareSheetService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::ShareSheet;
    using NativeService::NativeService;

    // Offers a text for sharing; false when nothing could be offered.
    virtual QCoro::Task<bool> shareText(QString text) = 0;
    // Offers a local file for sharing; false when nothing could be offered.
    virtual QCoro::Task<bool> shareFile(QString path) = 0;
};

} // namespace nimbrel
