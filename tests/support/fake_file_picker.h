#pragma once

#include <core/platform/file_picker.h>

#include <QList>
#include <QStringList>

namespace nimbrel::test {

// Plays the user at the desktop's file dialogs: each call takes the next queued answer (none queued
// answers as a cancelled dialog) and is recorded.
class FakeFilePicker final : public FilePickerService {
public:
    FakeFilePicker()
        : FilePickerService(Component::FilePicker)
    {
    }

    struct PickCall {
        QString title;
        bool several = false;
    };
    struct SaveCall {
        QString title;
        QString suggestedName;
    };

    QList<QStringList> pickAnswers;
    QStringList saveAnswers;
    QList<PickCall> pickCalls;
    QList<SaveCall> saveCalls;

    QCoro::Task<QStringList> pickFiles(QString title, bool several) override
    {
        pickCalls.append({title, several});
        co_return pickAnswers.isEmpty() ? QStringList{} : pickAnswers.takeFirst();
    }

    QCoro::Task<QString> pickSaveTarget(QString title, QString suggestedName) override
    {
        saveCalls.append({title, suggestedName});
        co_return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
};

} // namespace nimbrel::test
