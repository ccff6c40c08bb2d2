/*
 * Fans engine events out to the registered handlers. Each emit function packs its arguments into a
 * closure that calls one optional callback, and deliver() queues that closure on the thread the
 * engine object lives in. The handler list is used by registration and delivery without a lock, so
 * registering and unregistering belong on that same thread.
 */
#include "core/platform/rtc_engine.h"

#include "core/utils/log.h"

#include <QMetaObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kRtcEngineArea = u"Rtc";

QString connectionStateName(RtcConnectionState state)
{
    switch (state) {
    case RtcConnectionState::Disconnected:
        return u"disconnected"_s;
    case RtcConnectionState::Connecting:
        return u"connecting"_s;
    case RtcConnectionState::Connected:
        return u"connected"_s;
    case RtcConnectionState::Reconnecting:
        return u"reconnecting"_s;
    case RtcConnectionState::Failed:
        return u"failed"_s;
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return u"unknown"_s;
}

} // namespace

RtcEngine::~RtcEngine() = default;

void RtcEngine::registerEventHandler(std::shared_ptr<RtcEventHandler> handler)
{
    // A null entry would be dereferenced in deliver(), and a duplicate would receive each event
    // twice.
    if (handler && !m_handlers.contains(handler)) {
        m_handlers.append(std::move(handler));
    }
}

void RtcEngine::unregisterEventHandler(const std::shared_ptr<RtcEventHandler> &handler)
{
    m_handlers.removeAll(handler);
}

void RtcEngine::deliver(const QString &what, std::function<void(const RtcEventHandler &)> call)
{
    const QPointer<RtcEngine> self(this);
    // Queued even when the caller is already on the engine's thread, so no handler runs inside the
    // emit call itself.
    QMetaObject::invokeMethod(
        this,
        [self, what, call = std::move(call)] {
            if (!self) {
                return;
            }
            log(kRtcEngineArea, what);
            // A handler may unregister itself or another one while it runs.
            const QList<std::shared_ptr<RtcEventHandler>> handlers = self->m_handlers;
            for (const std::shared_ptr<RtcEventHandler> &handler : handlers) {
                // A callback may destroy the engine, so self is tested again before m_handlers is
                // touched. The second test skips a handler unregistered earlier in this event; one
                // added meanwhile is not in the copy and starts with the next event. The copy's
                // shared pointers keep a handler alive while its callback runs, even after it
                // unregisters itself.
                if (self && self->m_handlers.contains(handler)) {
                    call(*handler);
                }
            }
        },
        Qt::QueuedConnection);
}

void RtcEngine::emitJoinChannelSuccess(const QString &channelId, int uid)
{
    deliver(u"joined the channel as %1"_s.arg(uid), [channelId, uid](const RtcEventHandler &h) {
        if (h.onJoinChannelSuccess) {
            h.onJoinChannelSuccess(channelId, uid);
        }
    });
}

void RtcEngine::emitUserJoined(int uid)
{
    deliver(u"user %1 joined"_s.arg(uid), [uid](const RtcEventHandler &h) {
        if (h.onUserJoined) {
            h.onUserJoined(uid);
        }
    });
}

void RtcEngine::emitUserOffline(int uid, int reason)
{
    deliver(u"user %1 left (reason %2)"_s.arg(uid).arg(reason), [uid, reason](const RtcEventHandler &h) {
        if (h.onUserOffline) {
            h.onUserOffline(uid, reason);
        }
    });
}

void RtcEngine::emitConnectionStateChanged(RtcConnectionState state, int reason)
{
    deliver(u"connection %1 (reason %2)"_s.arg(connectionStateName(state)).arg(reason),
            [state, reason](const RtcEventHandler &h) {
                if (h.onConnectionStateChanged) {
                    h.onConnectionStateChanged(state, reason);
                }
            });
}

void RtcEngine::emitRemoteVideoStateChanged(int uid, RtcRemoteVideoState state)
{
    // The state is logged as its number: uid 7 with a state of value 2 gives "remote video of 7 is
    // now 2".
    deliver(u"remote video of %1 is now %2"_s.arg(uid).arg(int(state)),
            [uid, state](const RtcEventHandler &h) {
                if (h.onRemoteVideoStateChanged) {
                    h.onRemoteVideoStateChanged(uid, state);
                }
            });
}

void RtcEngine::emitError(int code, const QString &message)
{
    // The message is filled in last, so a "%1" inside its text is not taken for a placeholder.
    deliver(u"error %1: %2"_s.arg(code).arg(message), [code, message](const RtcEventHandler &h) {
        if (h.onError) {
            h.onError(code, message);
        }
    });
}

void RtcEngine::emitTokenPrivilegeWillExpire(const QString &token)
{
    // The logged text leaves the token out; its value goes to the handlers only.
    deliver(u"the channel token expires soon"_s, [token](const RtcEventHandler &h) {
        if (h.onTokenPrivilegeWillExpire) {
            h.onTokenPrivilegeWillExpire(token);
        }
    });
}

void RtcEngine::emitRequestToken()
{
    deliver(u"the channel asks for a new token"_s, [](const RtcEventHandler &h) {
        if (h.onRequestToken) {
            h.onRequestToken();
        }
    });
}

} // namespace nimbrel
