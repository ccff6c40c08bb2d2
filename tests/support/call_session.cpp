/*
 * Plays a call between two users in a test: alice is the client under test, and bob acts through
 * the server's call desk. The steps that return a value act first and then wait for the client to
 * catch up, so false or 0 can mean that the wait ran out. connect() comes before bob's steps,
 * since his pushes travel over alice's WebSocket.
 */
#include "support/call_session.h"

#include "support/manual_clock.h"

#include <core/platform/plugin_registry.h>
#include <core/services/api/websocket_provider.h>
#include <core/services/api/websocket_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>

#include <memory>

namespace nimbrel::test {

using namespace std::chrono_literals;

CallSession::CallSession()
{
    // The raw pointers are taken before the move, since the platform holds the service from then
    // on; tests steer the fakes through them.
    auto engines = std::make_unique<FakeRtcEngineService>();
    rtc = engines.get();
    platform().registerService(std::move(engines));
    auto player = std::make_unique<FakeAudioPlayer>();
    audio = player.get();
    platform().registerService(std::move(player));
    bobToken = account.server().signIn(QStringLiteral("bob"));
    bob = account.server().userId(QStringLiteral("bob"));
}

server::CallDesk &CallSession::desk()
{
    return server::CallDesk::of(account.server().backend());
}

CallService &CallSession::calls()
{
    return account.container().read(callServiceProvider);
}

const CallServiceState &CallSession::state()
{
    return calls().state();
}

FakeRtcEngine *CallSession::engine()
{
    return qobject_cast<FakeRtcEngine *>(calls().engine());
}

bool CallSession::until(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, 5000ms);
}

void CallSession::settle()
{
    drainEvents();
}

bool CallSession::connect()
{
    // Read only for its effect: the call service is in place before this waits for the socket.
    calls();
    return until([this] {
        return account.container().read(webSocketServiceProvider).state() == WSConnectionState::Connected;
    });
}

qint64 CallSession::bobCalls(const QString &type)
{
    desk().create(bob, Json{{"target_user_id", account.uuid()}, {"call_type", type}});
    const qint64 id = desk().lastCallId();
    // The id is compared as well, so a call that was already ringing does not pass for this one.
    if (!until([&] { return state().state == CallState::Incoming && state().callInfo->callId == id; })) {
        return 0;
    }
    return id;
}

void CallSession::bobCancels()
{
    desk().cancel(bob, QString::number(state().callInfo->callId));
}

bool CallSession::startCall(CallType type)
{
    // Shared with the coroutine, so a call that ends after the wait ran out still writes into live
    // memory.
    auto done = std::make_shared<std::optional<bool>>();
    // What the coroutine needs is passed as arguments, which its frame keeps; captures would die
    // with the temporary lambda.
    spawn(u"Test",
          [](CallService *service, QString peer, CallType kind,
             std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<> {
              QCoro::Task<bool> starting =
                  service->startCall(std::nullopt, QStringLiteral("Bob"), peer, kind);
              *into = co_await starting;
          }(&calls(), bob, type, done));
    return until([&] { return done->has_value(); }) && **done;
}

bool CallSession::bobAnswers(std::optional<int> peer)
{
    desk().accept(bob, bobToken, Json{{"call_id", state().callInfo->callId}});
    if (!until([this] { return state().state == CallState::Connecting; })) {
        return false;
    }
    if (!peer) {
        return true;
    }
    engine()->fireUserJoined(*peer);
    return until([this] { return state().state == CallState::Connected; });
}

bool CallSession::aliceAnswers(int peer)
{
    auto done = std::make_shared<std::optional<bool>>();
    spawn(u"Test", [](CallService *service, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<> {
        QCoro::Task<bool> answering = service->acceptCall();
        *into = co_await answering;
    }(&calls(), done));
    if (!until([&] { return done->has_value(); }) || !**done) {
        return false;
    }
    engine()->fireUserJoined(peer);
    return until([this] { return state().state == CallState::Connected; });
}

} // namespace nimbrel::test
