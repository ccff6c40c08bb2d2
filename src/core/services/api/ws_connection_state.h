#pragma once

#include <QString>

namespace nimbrel {

// The realtime link's phase: Reconnecting means a reconnect timer is pending.
enum class WSConnectionState { Disconnected, Connecting, Connected, Reconnecting };

// "disconnected", "connecting", "connected", "reconnecting" (for log lines).
QString wsConnectionStateName(WSConnectionState state);

} // namespace nimbrel
