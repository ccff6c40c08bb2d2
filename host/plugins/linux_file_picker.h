#pragma once

#include <core/platform/file_picker.h>

#include <QPointer>
#include <QWidget>

namespace nimbrel::host {

// The desktop's open and save panels (QFileDialog, window-modal and awaited through its finished
// signal, so the event loop keeps running while the user chooses).
class LinuxFilePicker final : public FilePickerService {
    Q_OBJECT
public:
    // Dialogs sit over the active window, else over `mainWindow`.
    explicit LinuxFilePicker(QWidget *mainWindow)
        : FilePickerService(Component::FilePicker)
        , m_mainWindow(mainWindow)
    {
    }

    QCoro::Task<QStringList> pickFiles(QString title, bool several) override;
    QCoro::Task<QString> pickSaveTarget(QString title, QString suggestedName) override;

private:
    QWidget *dialogParent() const;

    QPointer<QWidget> m_mainWindow;
};

} // namespace nimbrel::host
