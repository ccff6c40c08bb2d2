#pragma once

#include "core/platform/native_service.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace nimbrel {

// The desktop's file dialogs: choosing files to send and a place to save a received one.
//
//   const QStringList paths = co_await picker->pickFiles(tr("cd_choose_files"), true);
//   if (paths.isEmpty()) co_return; // cancelled
class FilePickerService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::FilePicker;
    using NativeService::NativeService;

    // Existing files chosen by the user, in the order the dialog gives them; empty when cancelled.
    // `several` allows more than one.
    virtual QCoro::Task<QStringList> pickFiles(QString title, bool several) = 0;

    // Where the user wants a file saved, proposing `suggestedName`; empty when cancelled.
    virtual QCoro::Task<QString> pickSaveTarget(QString title, QString suggestedName) = 0;
};

} // namespace nimbrel
