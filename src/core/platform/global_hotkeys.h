#pragma once

#include "core/platform/native_result.h"
#include "core/platform/native_service.h"

#include <QCoroTask>
#include <QKeyCombination>
#include <QString>

#include <functional>

namespace nimbrel {

// One keyboard shortcut of the application.
struct Hotkey {
    QString identifier;
    // The key with its modifiers (Qt::ControlModifier is the Command key on macOS).
    QKeyCombination keys;
};

// The application's keyboard shortcuts. They act while a window of the application is active and
// never take keys away from other applications.
class GlobalHotkeys : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::GlobalHotkeys;
    using NativeService::NativeService;

    // Removes every shortcut the application registered here.
    virtual QCoro::Task<NativeResult> unregisterAll() = 0;
    // `onKeyDown` runs on every press.
    virtual QCoro::Task<NativeResult> registerHotkey(Hotkey hotkey, std::function<void()> onKeyDown) = 0;
};

} // namespace nimbrel
