#pragma once

#include <core/platform/image_picker.h>

#include <QStringList>

#include <deque>
#include <optional>

namespace nimbrel::test {

// The picture picker without a panel: each pick answers the next queued path (none when the queue
// is empty, as when the user cancels) and is recorded with its options.
class FakeImagePicker final : public ImagePickerService {
    Q_OBJECT
public:
    FakeImagePicker()
        : ImagePickerService(Component::OpenSavePanels)
    {
    }

    QCoro::Task<std::optional<QString>> pickImage(QWidget *, ImagePickOptions options) override
    {
        ++picks;
        lastOptions = options;
        if (answers.empty()) {
            co_return std::nullopt;
        }
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        co_return answer;
    }

    std::deque<std::optional<QString>> answers;
    int picks = 0;
    ImagePickOptions lastOptions;
};

} // namespace nimbrel::test
