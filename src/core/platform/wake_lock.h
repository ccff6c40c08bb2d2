#pragma once

// Keeps the display awake while something the user watches goes on (a call):
//
//   if (auto *lock = platform().find<WakeLock>()) {
//       QCoro::Task<NativeResult> taking = lock->enable();
//       const NativeResult taken = co_await taking;   // a failure only means the screen may dim
//   }
//   ...
//   QCoro::Task<NativeResult> releasing = lock->disable();
//
// Both calls may be repeated: one lock is held at most, and a disable that comes while the enable
// still waits for the system lets the lock go as soon as it arrives.

#include "core/platform/native_result.h"
#include "core/platform/native_service.h"

#include <QCoroTask>

namespace nimbrel {

class WakeLock : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::WakeLock;
    using NativeService::NativeService;

    virtual QCoro::Task<NativeResult> enable() = 0;
    virtual QCoro::Task<NativeResult> disable() = 0;
    // Whether the lock is held and wanted.
    virtual bool isEnabled() const = 0;
};

} // namespace nimbrel
