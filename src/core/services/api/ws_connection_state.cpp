/*
 * Maps a link state to a fixed lowercase word through one switch.
 */
#include "core/services/api/ws_connection_state.h"

namespace nimbrel {

QString wsConnectionStateName(WSConnectionState state)
{
    switch (state) {
    case WSConnectionState::Disconnected:
        return QStringLiteral("disconnected");
    case WSConnectionState::Connecting:
        return QStringLiteral("connecting");
    case WSConnectionState::Connected:
        return QStringLiteral("connected");
    case WSConnectionState::Reconnecting:
        return QStringLiteral("reconnecting");
    }
    // Kept outside the switch instead of in a default label, so compilers can warn when an
    // enumerator has no case.
    return QStringLiteral("unknown");
}

} // namespace nimbrel
