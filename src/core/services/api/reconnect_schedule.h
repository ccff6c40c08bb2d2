#pragma once

// When the realtime link tries again after a failure: 2, 4, 8, 16 and 32 seconds, then every 60
// seconds, for 20 attempts in all. After the last one the link stops counting and a monitor tries
// every 120 seconds (each of its tries starts the table again).
//
//   ReconnectSchedule schedule;
//   if (const auto delay = schedule.next()) { timer.start(*delay); }   // attempt schedule.attempts()
//   else { monitor.start(ReconnectSchedule::kMonitorInterval); }
//   schedule.reset();                                                  // connected

#include <chrono>
#include <optional>

namespace nimbrel {

using namespace std::chrono_literals;

class ReconnectSchedule {
public:
    static constexpr std::chrono::seconds kBaseDelay = 2s;
    static constexpr std::chrono::seconds kMaxDelay = 60s;
    static constexpr int kMaxAttempts = 20;
    static constexpr std::chrono::seconds kMonitorInterval = 120s;

    // The delay before attempt `attempt` (from 1).
    static std::chrono::seconds delayBefore(int attempt);

    // Counts the next attempt and gives its delay; none once every attempt is used.
    std::optional<std::chrono::seconds> next();
    // Attempts counted since the last reset.
    int attempts() const { return m_attempts; }
    bool exhausted() const { return m_attempts >= kMaxAttempts; }
    void reset() { m_attempts = 0; }

private:
    int m_attempts = 0;
};

} // namespace nimbrel
