#include "core/services/api/reconnect_schedule.h"

#include <algorithm>

namespace nimbrel {

std::chrono::seconds ReconnectSchedule::delayBefore(int attempt)
{
    // Doubling from the base; past the cap the shift no longer matters (and must not overflow).
    constexpr int kLastDoubling = 6;
    const int doublings = std::clamp(attempt - 1, 0, kLastDoubling);
    return std::min(kBaseDelay * (1 << doublings), kMaxDelay);
}

std::optional<std::chrono::seconds> ReconnectSchedule::next()
{
    if (exhausted()) {
        return std::nullopt;
    }
    ++m_attempts;
    return delayBefore(m_attempts);
}

} // namespace nimbrel
