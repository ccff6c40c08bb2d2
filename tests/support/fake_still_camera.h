#pragma once

#include <core/platform/still_capture.h>

#include <deque>
#include <optional>

namespace nimbrel::test {

// A picture picker with a camera and no window: picks and captures answer the next queued path of
// their own queue (none when it is empty, as when the user cancels) and are counted with their options.
class FakeStillCamera final : public ImagePickerService, public StillCapture {
    Q_OBJECT
public:
    FakeStillCamera()
        : ImagePickerService(Component::OpenSavePanels)
    {
    }

    QCoro::Task<std::optional<QString>> pickImage(QWidget *, ImagePickOptions options) override
    {
        ++picks;
        lastOptions = options;
        co_return next(pickAnswers);
    }

    QCoro::Task<std::optional<QString>> captureStill(QWidget *, ImagePickOptions options) override
    {
        ++captures;
        lastOptions = options;
        co_return next(captureAnswers);
    }

    bool hasCamera() const override { return available; }

    std::deque<std::optional<QString>> pickAnswers;
    std::deque<std::optional<QString>> captureAnswers;
    int picks = 0;
    int captures = 0;
    bool available = true; // false: no camera is there
    ImagePickOptions lastOptions;

private:
    static std::optional<QString> next(std::deque<std::optional<QString>> &queue)
    {
        if (queue.empty()) {
            return std::nullopt;
        }
        std::optional<QString> answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

} // namespace nimbrel::test
