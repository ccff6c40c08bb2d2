// The call service against the local server, on a fake RTC engine and the manual clock: alice is
// the signed-in user here; bob's side is played through the server's call desk, whose pushes reach
// alice's real WebSocket.

#include "support/fake_rtc_engine.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include "support/server/backend.h"
#include "support/server/call_routes.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/platform/wake_lock.h>
#include <core/services/api/auth_service.h>
#include <core/services/api/websocket_provider.h>
#include <core/services/call_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/utils/log.h>

#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::CallFailure;
using nimbrel::CallService;
using nimbrel::CallServiceState;
using nimbrel::CallState;
using nimbrel::CallType;
using nimbrel::Json;
using nimbrel::RtcConnectionState;
using nimbrel::RtcRemoteVideoState;
using nimbrel::RtcResult;
using nimbrel::server::CallDesk;
using nimbrel::server::ServerReply;
using nimbrel::test::FakeRtcEngine;
using nimbrel::test::FakeRtcEngineService;
using nimbrel::test::SignedInAccount;
using nimbrel::test::TestServer;

// Makes CallFailure storable in a QVariant, which addColumn<CallFailure> and QFETCH in the
// classification test depend on. The macro specializes a Qt template, so it has to stay at global
// scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(nimbrel::CallFailure)

namespace {

// Stands in for the platform's wake lock with a plain flag. Both coroutines finish without
// suspending, so isEnabled() is already up to date when the caller of enable() or disable()
// resumes.
class FakeWakeLock final : public nimbrel::WakeLock {
public:
    FakeWakeLock()
        : WakeLock(nimbrel::Component::WakeLock)
    {
    }
    QCoro::Task<nimbrel::NativeResult> enable() override
    {
        m_enabled = true;
        ++enables;
        co_return nimbrel::NativeResult::success();
    }
    QCoro::Task<nimbrel::NativeResult> disable() override
    {
        m_enabled = false;
        co_return nimbrel::NativeResult::success();
    }
    bool isEnabled() const override { return m_enabled; }
    int enables = 0;

private:
    bool m_enabled = false;
};

// Runs a task to its end in the background and keeps what it gave.
template <typename T> struct Outcome {
    // Shared between the test and the background coroutine, so either side may go away first. An
    // empty optional means the task is still running, and copies of an Outcome watch the same
    // slot.
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    bool done() const { return value->has_value(); }
    // Dereferences the optional unchecked, so call it only after done() has turned true.
    T get() const { return **value; }
};

// Lets a test start a task, do something else while it is suspended, and look at the result later.
// Tasks start eagerly, so the part before the first suspension has already run when this returns.
template <typename T> Outcome<T> run(QCoro::Task<T> task)
{
    Outcome<T> out;
    // The lambda captures nothing and takes everything as parameters on purpose: parameters are
    // moved into the coroutine frame, while captures would live in the lambda object, which dies
    // when run() returns.
    auto body = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
        T value = co_await t;
        *into = value;
    };
    // The task is moved because it cannot be copied; the shared pointer is copied, so that the
    // returned Outcome still sees the slot.
    nimbrel::spawn(u"Test", body(std::move(task), out.value));
    return out;
}

// Overload for tasks without a result, as an optional of void cannot exist. The value true only
// means that the task has finished; it says nothing about whether the work succeeded.
Outcome<bool> run(QCoro::Task<> task)
{
    Outcome<bool> out;
    auto body = [](QCoro::Task<> t, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<> {
        co_await t;
        *into = true;
    };
    nimbrel::spawn(u"Test", body(std::move(task), out.value));
    return out;
}

bool endsWith(const QStringList &all, const QStringList &tail)
{
    // The size test comes first, so mid() is not given a negative start when the list is shorter
    // than the tail. Comparing only the tail lets a test ignore whatever was called earlier.
    return all.size() >= tail.size() && all.mid(all.size() - tail.size()) == tail;
}

bool callServiceUntil(const std::function<bool()> &condition)
{
    // One limit for the waits on server traffic. The result belongs in a QVERIFY or a return
    // value, otherwise a condition that was not met in time goes unnoticed.
    return TestServer::waitUntil(condition, 5000ms);
}

// Each test that needs the service builds its own fixture, so call ids, request counts and log
// lines start afresh. The sink captures this, so a fixture must not be copied or moved.
struct Fixture {
    // Declared first because the constructor body and the accessors below all go through it.
    SignedInAccount account{u"alice"_s};
    // Non-owning, like lock below: the platform registry takes ownership in the constructor, and
    // these pointers only let the tests look inside the fakes.
    FakeRtcEngineService *rtc = nullptr;
    FakeWakeLock *lock = nullptr;
    QString bob;
    QString bobToken;
    QStringList logLines;
    // Declared after logLines, so it is destroyed before the list that its lambda appends to.
    nimbrel::ScopedLogSink sink{[this](const QString &line) { logLines.append(line); }};

    // Registers both fakes before the first read of callServiceProvider, which happens in
    // connect() at the earliest, so the service finds them in place.
    Fixture()
    {
        auto service = std::make_unique<FakeRtcEngineService>();
        // Taken before the move, because the unique_ptr is null afterwards.
        rtc = service.get();
        nimbrel::platform().registerService(std::move(service));
        auto wake = std::make_unique<FakeWakeLock>();
        lock = wake.get();
        nimbrel::platform().registerService(std::move(wake));
        bobToken = account.server().signIn(u"bob"_s);
        bob = account.server().userId(u"bob"_s);
    }

    CallDesk &desk() { return CallDesk::of(account.server().backend()); }
    CallService &calls() { return account.container().read(nimbrel::callServiceProvider); }
    nimbrel::WebSocketService &ws() { return account.container().read(nimbrel::webSocketServiceProvider); }
    const CallServiceState &state() { return calls().state(); }

    bool connect()
    {
        // Read only so that the call service exists before the first frame can be pushed to alice;
        // the returned reference is not needed.
        calls();
        return callServiceUntil([this] { return ws().state() == nimbrel::WSConnectionState::Connected; });
    }

    // Bob calls alice through the server; true once alice's phone rings.
    qint64 bobCalls(const QString &type = u"voice"_s)
    {
        desk().create(bob, Json{{"target_user_id", account.uuid()}, {"call_type", type}});
        // Read right after create(), so it names the call just made. The id is then used to tell
        // this call's ringing from that of another one.
        const qint64 id = desk().lastCallId();
        if (!callServiceUntil(
                [&] { return state().state == CallState::Incoming && state().callInfo->callId == id; })) {
            // Zero stands for "did not ring", which is why the tests can check the returned id
            // with a bare QVERIFY.
            return 0;
        }
        return id;
    }

    bool startCall(CallType type = CallType::Voice)
    {
        Outcome<bool> started = run(calls().startCall(std::nullopt, u"Bob"_s, bob, type));
        // False covers both a refused start and one that did not finish in time, so tests that
        // expect a refusal also check the error message.
        return callServiceUntil([&] { return started.done(); }) && started.get();
    }

    // Bob answers alice's ringing call; with a peer number the peer then joins the channel too.
    bool bobAnswers(std::optional<int> peer = std::nullopt)
    {
        // Takes the id from alice's own state, so a call must be under way, normally after
        // startCall(). Without a call, callInfo is empty and the dereference is invalid.
        desk().accept(bob, bobToken, Json{{"call_id", state().callInfo->callId}});
        if (!callServiceUntil([this] { return state().state == CallState::Connecting; })) {
            return false;
        }
        // Without a peer the call stays in Connecting, the state that the connection timeout and
        // the "connecting" rows of the engine events need.
        if (!peer) {
            return true;
        }
        // The server's accept only brings the call to Connecting; it is the engine's report of a
        // joined peer that makes it Connected, so the two steps have to come in this order.
        engine()->fireUserJoined(*peer);
        return callServiceUntil([this] { return state().state == CallState::Connected; });
    }

    int requestsTo(QByteArrayView method, const QString &path)
    {
        // The count is cumulative over the whole fixture, so a test that wants only its own
        // requests has to note the count beforehand.
        return int(account.server()->requestsTo(method, path).size());
    }

    Json lastBody(QByteArrayView method, const QString &path)
    {
        const auto list = account.server()->requestsTo(method, path);
        // With no matching request the result is a null Json, which compares unequal to an
        // expected body, so the test fails on the comparison instead of reading from an empty
        // list.
        return list.isEmpty() ? Json() : Json::parse(list.last().body.toStdString());
    }

    // Null while the service holds no engine. Ending a call releases the engine, so a pointer kept
    // from one call must be fetched again for the next.
    FakeRtcEngine *engine() { return qobject_cast<FakeRtcEngine *>(calls().engine()); }

    // No log line carries the app id or a channel token.
    bool noSecretsLogged() const
    {
        // A channel token is recognised by its shape, "rtc-" followed by 32 lowercase hex digits,
        // so tokens are caught whichever user or call they belong to.
        static const QRegularExpression token(u"rtc-[0-9a-f]{32}"_s);
        for (const QString &line : logLines) {
            if (line.contains(u"nimbrel-local-rtc"_s) || token.match(line).hasMatch()) {
                qWarning() << "secret in" << line;
                return false;
            }
        }
        // An empty log counts as a failure: if the sink caught nothing, the absence of secrets
        // would prove nothing.
        return !logLines.isEmpty();
    }

    // The reset publishes one turn of the event loop later.
    void settle() { nimbrel::test::drainEvents(); }
};

} // namespace

// Qt Test runs a slot ending in _data once before its namesake and then repeats the namesake for
// each row, so the column names in the pair must match the QFETCH names exactly.
class TestCallService : public QObject {
    Q_OBJECT
private slots:
    void anOutgoingCallConnectsAndEndsWithItsDuration();
    void anAnsweredCallTurnsConnectingBeforeAnyWait();
    void startRefusals_data();
    void startRefusals();
    void startWaitsForTheWebSocket_data();
    void startWaitsForTheWebSocket();
    void aSecondIncomingCallIsRefusedAsBusy();
    void theRingingCallAnnouncedAgainIsIgnored();
    void answeringTwiceActsOnce();
    void aCancelDuringTheAnswerJoinsNothing();
    void answerRefusals_data();
    void answerRefusals();
    void timeouts_data();
    void timeouts();
    void anEarlierCallsTimeoutLeavesALaterOneAlone();
    void framesNamingAnotherCallAreDropped_data();
    void framesNamingAnotherCallAreDropped();
    void answeredElsewhere_data();
    void answeredElsewhere();
    void classification_data();
    void classification();
    void engineEvents_data();
    void engineEvents();
    void tokenRenewal_data();
    void tokenRenewal();
    void viewsAreCachedPerEngineAndPeer();
    void mediaToggles();
    void aDeferredResetSparesANewerCall();
    void aFailedEngineStartIsReleased();
    void aDeclineKeepsTheWarmedEngine();
    void signOutEndsTheCall();
    void aCopyDropsTheMessageAndKeepsTheRecord();
};

// Follows one video call through all its states: Outgoing after the start, Connecting when bob
// accepts, Connected when peer 4242 joins, and back to the default state one loop turn after the
// hangup.
void TestCallService::anOutgoingCallConnectsAndEndsWithItsDuration()
{
    Fixture f;
    QVERIFY(f.connect());
    QString ended;
    int connected = 0;
    f.calls().onCallEnded = [&](const QString &reason) { ended = reason; };
    f.calls().onCallConnected = [&] { ++connected; };

    QVERIFY(f.startCall(CallType::Video));
    QCOMPARE(f.state().state, CallState::Outgoing);
    const qint64 id = f.state().callInfo->callId;
    QVERIFY(f.state().isVideoEnabled);
    FakeRtcEngine *engine = f.engine();
    QVERIFY(engine);
    QCOMPARE(engine->appId, u"nimbrel-local-rtc"_s);
    QCOMPARE(engine->joinedChannel, f.desk().call(id)->channelName);
    // The desk keeps one token per user, so this checks that alice joined with her own.
    QCOMPARE(engine->joinedToken, f.desk().call(id)->tokens.value(f.account.uuid()));
    QVERIFY(engine->joinedOptions.publishCameraTrack && engine->joinedOptions.autoSubscribeVideo);
    QVERIFY(engine->calls.contains(u"startPreview"_s));
    QVERIFY(f.lock->isEnabled());
    QCOMPARE(f.lastBody("POST", u"/call/create"_s),
             (Json{{"target_user_id", f.bob}, {"call_type", "video"}}));

    QVERIFY(f.bobAnswers(4242));
    QCOMPARE(f.state().callInfo->remoteUid.value_or(0), 4242);
    // Exact equality works because nothing has advanced the manual clock since the peer joined.
    QCOMPARE(f.state().callInfo->connectTime.value_or(QDateTime()), f.account.clock().now());
    QCOMPARE(connected, 1);

    // These 75 seconds are traced to the end of the test: the end request carries duration 75, and
    // the record in the chat reads 01:15.
    f.account.clock().advance(75s);
    Outcome<bool> ending = run(f.calls().endCall());
    QVERIFY(callServiceUntil([&] { return ending.done(); }));
    QCOMPARE(f.lastBody("POST", u"/call/end"_s),
             (Json{{"call_id", id}, {"reason", "hangup"}, {"duration", 75}}));
    QCOMPARE(ended, u"hangup"_s);
    // The engine is already gone when endCall() finishes, while the call's record stays in the
    // state until the next loop turn. Screens may rely on that gap.
    QVERIFY(!f.calls().engine());
    // Read from the engine service's list, since the engine itself no longer exists. The channel
    // is left and the preview stopped before the release, because a released engine can do
    // neither.
    QVERIFY(endsWith(f.rtc->calls, QStringList{u"leaveChannel"_s, u"stopPreview"_s, u"release"_s}));
    QVERIFY(!f.lock->isEnabled());
    QVERIFY(f.state().callInfo); // kept for the screens until the next frame
    f.settle();
    // Compares the whole state with a default one, so a flag left over from the video call, such
    // as isVideoEnabled, would fail here.
    QCOMPARE(f.state(), CallServiceState{});

    // The server posted the call's record into the pair's conversation.
    const auto chats = f.account.server().backend().chatsOf(f.account.uuid());
    QVERIFY(!chats.isEmpty());
    const auto &messages = chats.first()->messages;
    QCOMPARE(messages.back().type, qint64(11));
    QCOMPARE(messages.back().content.value("text", std::string()), std::string("视频通话 通话时长 01:15"));
    QVERIFY(f.noSecretsLogged());
}

// Checks that an answered call reuses the engine prepared during ringing and that the state
// changes before the first suspension, so the screen reacts without waiting for the server.
void TestCallService::anAnsweredCallTurnsConnectingBeforeAnyWait()
{
    Fixture f;
    QVERIFY(f.connect());
    QList<nimbrel::CallInfo> announced;
    f.calls().onIncomingCall = [&](const nimbrel::CallInfo &call) { announced.append(call); };

    const qint64 id = f.bobCalls(u"video"_s);
    QVERIFY(id);
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.first().callerId, f.bob);
    QCOMPARE(announced.first().callType, CallType::Video);
    QVERIFY(!announced.first().isOutgoing);
    QVERIFY(callServiceUntil([&] { return f.calls().engine() != nullptr; })); // warmed up while it rings
    // Paired with the same check after the answer: the count stays at 1 only if the answer takes
    // over the warmed engine instead of building a second one.
    QCOMPARE(f.rtc->created, 1);

    QList<CallState> seen;
    // Connected after the ringing has been published, so the first entry in the list comes from
    // the answer.
    QObject::connect(&f.calls(), &CallService::changed, [&] { seen.append(f.state().state); });
    Outcome<bool> answer = run(f.calls().acceptCall());
    // No event loop turn lies between run() and this line, so the entry can only come from the
    // synchronous part of acceptCall(). Using value(0) gives a default state for an empty list,
    // where first() would be invalid.
    QCOMPARE(seen.value(0), CallState::Connecting); // published before the request left
    QVERIFY(callServiceUntil([&] { return answer.done(); }));
    QVERIFY(answer.get());
    QCOMPARE(f.rtc->created, 1);
    QCOMPARE(f.engine()->joinedToken, f.desk().call(id)->tokens.value(f.account.uuid()));
    QCOMPARE(f.desk().call(id)->state, CallDesk::State::Accepted);

    // Duration 0 while the peer has not joined.
    Outcome<bool> ending = run(f.calls().endCall(u"hangup"_s));
    QVERIFY(callServiceUntil([&] { return ending.done(); }));
    // The default of -1 tells a missing duration apart from a duration of 0.
    QCOMPARE(f.lastBody("POST", u"/call/end"_s).value("duration", -1), 0);
    QVERIFY(f.noSecretsLogged());
}

// The first three rows are refused before a create request goes out and show a translated text;
// the last is refused by the server, whose own words are shown.
void TestCallService::startRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("messageKey"); // empty: the server's message
    QTest::newRow("calls disabled") << u"disabled"_s << u"sv_rtc_not_enabled_configure"_s;
    QTest::newRow("no app id") << u"no app id"_s << u"sv_rtc_not_enabled_configure"_s;
    QTest::newRow("a call rings here") << u"ringing"_s << u"sv_already_in_call"_s;
    QTest::newRow("create refused") << u"create refused"_s << QString();
}

void TestCallService::startRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, messageKey);
    Fixture f;
    QVERIFY(f.connect());
    if (setup == u"disabled") {
        // Switching calls off after the connect still takes effect, because the start fetches the
        // configuration itself.
        f.desk().setEnabled(false);
    } else if (setup == u"no app id") {
        f.desk().setAppId(QString());
    } else if (setup == u"ringing") {
        QVERIFY(f.bobCalls());
    } else {
        f.account.server()->override("POST", u"/call/create"_s,
                                     ServerReply::failure(200, 4001, u"The user cannot take calls"_s));
    }
    // A baseline taken after the setup, so the later comparison covers only what the start under
    // test sends.
    const int creates = f.requestsTo("POST", u"/call/create"_s);
    QVERIFY(!f.startCall());
    QCOMPARE(f.calls().errorMessage().value_or(QString()),
             messageKey.isEmpty() ? u"The user cannot take calls"_s : nimbrel::tr(messageKey));
    QVERIFY(f.requestsTo("GET", u"/call/config"_s) >= 1); // every start loads it afresh
    if (!messageKey.isEmpty()) {
        // An unchanged count shows that the start gave up before asking the server to create a
        // call.
        QCOMPARE(f.requestsTo("POST", u"/call/create"_s), creates);
    }
    // Not a check for Idle, because in the ringing row bob's call is still Incoming after the
    // refused start.
    QVERIFY(f.state().state != CallState::Outgoing);
}

void TestCallService::startWaitsForTheWebSocket_data()
{
    QTest::addColumn<bool>("comesUp");
    QTest::newRow("stays down") << false;
    QTest::newRow("comes up during the wait") << true;
}

// Steps the start through its socket checks by hand: every check but the last finds the socket
// down, and the last one decides between success and the network error.
void TestCallService::startWaitsForTheWebSocket()
{
    QFETCH(bool, comesUp);
    Fixture f;
    QVERIFY(f.connect());
    // Connected first and then closed, so the service is set up as usual and only the socket is
    // down when the start begins.
    Outcome<bool> closing = run(f.ws().disconnect());
    QVERIFY(callServiceUntil([&] { return closing.done(); }));
    QVERIFY(f.ws().state() != nimbrel::WSConnectionState::Connected);

    Outcome<bool> started = run(f.calls().startCall(std::nullopt, u"Bob"_s, f.bob, CallType::Voice));
    QVERIFY(callServiceUntil([&] { return f.requestsTo("GET", u"/call/config"_s) == 1; }));
    // The configuration's reply lands; the start then waits on the clock.
    QVERIFY(
        callServiceUntil([&] { return f.account.clock().nextDue() == CallService::kSocketCheckInterval; }));
    // Uses up all checks but one. The start must still be pending after each of them, which shows
    // that it does not give up early.
    for (int check = 0; check < CallService::kSocketChecks - 1; ++check) {
        f.account.clock().advance(CallService::kSocketCheckInterval);
        QVERIFY(!started.done());
    }
    // The socket comes up between two checks. The start notices it only at the next check, which
    // the advance below triggers.
    if (comesUp) {
        Outcome<bool> opening = run(f.ws().connect());
        QVERIFY(callServiceUntil([&] { return f.ws().state() == nimbrel::WSConnectionState::Connected; }));
    }
    f.account.clock().advance(CallService::kSocketCheckInterval);
    QVERIFY(callServiceUntil([&] { return started.done(); }));
    QCOMPARE(started.get(), comesUp);
    if (!comesUp) {
        QCOMPARE(f.calls().errorMessage().value_or(QString()),
                 nimbrel::tr(u"sv_network_disconnected_retry"_s));
        // A start that gives up on the socket must not leave a call behind on the server.
        QCOMPARE(f.requestsTo("POST", u"/call/create"_s), 0);
    }
}

// While alice's own call is ringing out, a call from carol must be turned away on the server
// without touching the state of the first.
void TestCallService::aSecondIncomingCallIsRefusedAsBusy()
{
    Fixture f;
    QVERIFY(f.connect());
    QVERIFY(f.startCall());
    const qint64 mine = f.state().callInfo->callId;
    const QString carolToken = f.account.server().signIn(u"carol"_s);
    // Carol never answers anything, so her token has no use; the sign-in just has to come before
    // her id is looked up.
    Q_UNUSED(carolToken);
    f.desk().create(f.account.server().userId(u"carol"_s),
                    Json{{"target_user_id", f.account.uuid()}, {"call_type", "voice"}});
    const qint64 carols = f.desk().lastCallId();
    QVERIFY(callServiceUntil([&] { return f.requestsTo("POST", u"/call/reject"_s) == 1; }));
    QCOMPARE(f.lastBody("POST", u"/call/reject"_s), (Json{{"call_id", carols}, {"reason", "busy"}}));
    // The rejection names carol's call, and alice's state must still hold her own, with the same
    // id as before.
    QCOMPARE(f.state().state, CallState::Outgoing);
    QCOMPARE(f.state().callInfo->callId, mine);
}

// Feeds the handler the same call id a second time. A repeated announcement must be neither
// refused as busy nor announced again.
void TestCallService::theRingingCallAnnouncedAgainIsIgnored()
{
    Fixture f;
    QVERIFY(f.connect());
    const qint64 id = f.bobCalls();
    QVERIFY(id);
    // The callback is installed after the first ring, so the counter sees repeats only and has to
    // stay at 0.
    int announced = 0;
    f.calls().onIncomingCall = [&](const nimbrel::CallInfo &) { ++announced; };
    f.calls().handleIncomingCall(Json{{"call_id", id},
                                      {"channel_name", f.desk().call(id)->channelName},
                                      {"caller_id", f.bob},
                                      {"caller_name", "bob"},
                                      {"call_type", "voice"}});
    // There is no event to wait for when nothing should happen, so this gives a wrongly sent
    // reject time to reach the server before the count is read.
    QTest::qWait(50);
    QCOMPARE(f.requestsTo("POST", u"/call/reject"_s), 0);
    QCOMPARE(announced, 0);
    QCOMPARE(f.state().state, CallState::Incoming);
}

// Models a double tap on the answer button: only one accept request and one channel join may
// result.
void TestCallService::answeringTwiceActsOnce()
{
    Fixture f;
    QVERIFY(f.connect());
    QVERIFY(f.bobCalls());
    Outcome<bool> first = run(f.calls().acceptCall());
    // The first acceptCall() has already published Connecting before it suspended, so this one no
    // longer finds a ringing call and finishes at once with false, without a loop turn.
    Outcome<bool> second = run(f.calls().acceptCall());
    QVERIFY(second.done());
    QVERIFY(!second.get());
    QVERIFY(callServiceUntil([&] { return first.done(); }));
    QVERIFY(first.get());
    QCOMPARE(f.requestsTo("POST", u"/call/accept"_s), 1);
    QCOMPARE(f.engine()->calls.count(u"joinChannel"_s), 1);
}

// The call is cancelled while the accept request is still open. The reply that arrives afterwards
// is a success, and the answer must notice that its call is gone instead of joining with the late
// token.
void TestCallService::aCancelDuringTheAnswerJoinsNothing()
{
    Fixture f;
    QVERIFY(f.connect());
    const qint64 id = f.bobCalls();
    QVERIFY(id);
    // Waits for the warm-up, so that a null engine further down means it was released and not that
    // it was never built.
    QVERIFY(callServiceUntil([&] { return f.engine() != nullptr; }));
    f.account.server()->override("POST", u"/call/accept"_s, ServerReply::hang(), 1);
    Outcome<bool> answer = run(f.calls().acceptCall());
    // Holds the cancel back until the accept request is open at the server, which puts the cancel
    // in the middle of the answer.
    QVERIFY(callServiceUntil([&] { return f.account.server()->hangingCount() == 1; }));
    f.desk().cancel(f.bob, QString::number(id));
    // The cancel has to be fully handled before the reply is let go, otherwise the two would race
    // and the test could pass for the wrong reason.
    QVERIFY(callServiceUntil([&] { return f.calls().engine() == nullptr; }));
    f.account.server()->releaseHanging(ServerReply::ok({{"token", "late"}}));
    QVERIFY(callServiceUntil([&] { return answer.done(); }));
    QVERIFY(!answer.get());
    QVERIFY(!f.rtc->calls.contains(u"joinChannel"_s));
    // Still 1, so the resumed answer did not build a new engine for the dead call either.
    QCOMPARE(f.rtc->created, 1);
}

// Two server messages mean that the caller is gone and share one translated text; a message that
// is not recognised is shown as the server wrote it.
void TestCallService::answerRefusals_data()
{
    QTest::addColumn<QString>("serverMessage");
    QTest::addColumn<QString>("shown");
    QTest::newRow("cancelled") << u"call cancelled"_s << nimbrel::tr(u"sv_peer_cancelled_call"_s);
    QTest::newRow("not found") << u"call not found"_s << nimbrel::tr(u"sv_peer_cancelled_call"_s);
    QTest::newRow("other refusal") << u"Try later"_s << u"Try later"_s;
}

void TestCallService::answerRefusals()
{
    QFETCH(QString, serverMessage);
    QFETCH(QString, shown);
    Fixture f;
    QVERIFY(f.connect());
    const qint64 id = f.bobCalls();
    QVERIFY(id);
    f.account.server()->override("POST", u"/call/accept"_s, ServerReply::failure(409, 409, serverMessage));
    Outcome<bool> answer = run(f.calls().acceptCall());
    QVERIFY(callServiceUntil([&] { return answer.done(); }));
    QVERIFY(!answer.get());
    // A refused answer goes straight to Idle but keeps the error and the call record, so the
    // screen can still say which call failed and why.
    QCOMPARE(f.state().state, CallState::Idle);
    QCOMPARE(f.state().errorMessage.value_or(QString()), shown);
    QCOMPARE(f.state().callInfo->callId, id); // kept until the next reset
}

void TestCallService::timeouts_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("ring 35 s") << u"ring"_s;
    QTest::newRow("incoming 30 s") << u"incoming"_s;
    QTest::newRow("connection 20 s") << u"connection"_s;
}

// Each row ends the call with a different request: an unanswered incoming call is rejected, an
// unanswered outgoing one is deleted, and one that never connects is ended.
void TestCallService::timeouts()
{
    QFETCH(QString, which);
    Fixture f;
    QVERIFY(f.connect());
    qint64 id = 0;
    if (which == u"incoming") {
        id = f.bobCalls();
        QVERIFY(id);
        // Stops one millisecond short of the limit to pin the boundary: still ringing at 29.999 s,
        // timed out at 30 s.
        f.account.clock().advance(CallService::kIncomingCallTimeout - 1ms);
        QCOMPARE(f.state().state, CallState::Incoming);
        f.account.clock().advance(1ms);
        QVERIFY(callServiceUntil([&] { return f.requestsTo("POST", u"/call/reject"_s) == 1; }));
        QCOMPARE(f.lastBody("POST", u"/call/reject"_s), (Json{{"call_id", id}, {"reason", "timeout"}}));
    } else {
        QVERIFY(f.startCall());
        id = f.state().callInfo->callId;
        if (which == u"ring") {
            f.account.clock().advance(CallService::kOutgoingRingTimeout);
            QVERIFY(callServiceUntil([&] { return f.requestsTo("DELETE", u"/call/%1"_s.arg(id)) == 1; }));
        } else {
            // Called without a peer, so the call stays in Connecting and the connection timeout
            // can run out.
            QVERIFY(f.bobAnswers());
            f.account.clock().advance(CallService::kConnectionTimeout);
            QVERIFY(callServiceUntil([&] { return f.requestsTo("POST", u"/call/end"_s) == 1; }));
            QCOMPARE(f.lastBody("POST", u"/call/end"_s).value("reason", std::string()),
                     std::string("connection_timeout"));
        }
    }
    // Left out for the incoming row, where no engine release is expected: a call that was never
    // joined may leave its warmed engine in place.
    if (which != u"incoming") {
        QVERIFY(callServiceUntil([&] { return f.calls().engine() == nullptr; }));
    }
    // Settles inside the condition because the reset is published a loop turn later. Asking for an
    // empty callInfo as well tells a full reset from an Idle state that still holds its record.
    QVERIFY(callServiceUntil([&] {
        f.settle();
        return f.state().state == CallState::Idle && !f.state().callInfo;
    }));
}

// Timeline: the first call rings at 0 s and is cancelled at 20 s, when the second starts to ring.
// At 35 s the first call's limit of 30 s has passed but the second has rung for only 15 s; at 50 s
// the second reaches its own limit.
void TestCallService::anEarlierCallsTimeoutLeavesALaterOneAlone()
{
    Fixture f;
    QVERIFY(f.connect());
    const qint64 first = f.bobCalls();
    QVERIFY(first);
    f.account.clock().advance(20s);
    f.desk().cancel(f.bob, QString::number(first));
    QVERIFY(callServiceUntil([&] {
        f.settle();
        return f.state().state == CallState::Idle && !f.state().callInfo;
    }));
    const qint64 second = f.bobCalls();
    QVERIFY(second && second != first);
    f.account.clock().advance(15s); // the first call's 30 s have passed
    QCOMPARE(f.state().state, CallState::Incoming);
    QCOMPARE(f.requestsTo("POST", u"/call/reject"_s), 0);
    f.account.clock().advance(15s); // the second call's own timeout
    QVERIFY(callServiceUntil([&] { return f.requestsTo("POST", u"/call/reject"_s) == 1; }));
    // The id shows that the one rejection belongs to the second call and not to the cancelled one.
    QCOMPARE(f.lastBody("POST", u"/call/reject"_s).value("call_id", qint64(0)), second);
}

// A frame counts if it names the current call or, as in the last row, carries no id; a frame with
// a different id must leave the call alone.
void TestCallService::framesNamingAnotherCallAreDropped_data()
{
    QTest::addColumn<QString>("event");
    // True means that the frame applies to the current call. For call_cancelled this includes
    // sending no id at all, as the row's name says.
    QTest::addColumn<bool>("withOwnId");
    QTest::newRow("call_rejected, another id") << u"call_rejected"_s << false;
    QTest::newRow("call_cancelled, another id") << u"call_cancelled"_s << false;
    QTest::newRow("call_ended, another id") << u"call_ended"_s << false;
    QTest::newRow("call_rejected, its own id") << u"call_rejected"_s << true;
    QTest::newRow("call_cancelled, no id") << u"call_cancelled"_s << true;
}

void TestCallService::framesNamingAnotherCallAreDropped()
{
    QFETCH(QString, event);
    QFETCH(bool, withOwnId);
    Fixture f;
    QVERIFY(f.connect());
    QVERIFY(f.startCall());
    const qint64 id = f.state().callInfo->callId;
    QVERIFY(f.bobAnswers(7));

    Json data = Json::object();
    // Gives three shapes of payload: the call's own id, an id that belongs to no current call, or
    // an empty object for the call_cancelled row marked true.
    if (withOwnId && event == u"call_rejected") {
        data["call_id"] = id;
    } else if (!withOwnId) {
        data["call_id"] = id + 100;
    }
    // Dispatched into the registry directly instead of through the call desk, so the test can
    // choose an id that the server would not send.
    f.ws().registry().dispatch(Json{{"type", event}, {"data", data}});
    f.settle();
    if (withOwnId) {
        QVERIFY(callServiceUntil([&] {
            f.settle();
            return f.state().state == CallState::Idle;
        }));
    } else {
        // Gives a wrongly accepted frame time to end the call before the state is checked.
        QTest::qWait(50);
        QCOMPARE(f.state().state, CallState::Connected);
        QVERIFY(f.calls().engine());
    }
}

void TestCallService::answeredElsewhere_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("stopsRinging");
    QTest::newRow("no id") << u"none"_s << true;
    QTest::newRow("the ringing call") << u"same"_s << true;
    QTest::newRow("another call") << u"other"_s << false;
}

// Another device of alice's may take the call. The ringing must then stop here quietly, without a
// reject request that would end the call for that device.
void TestCallService::answeredElsewhere()
{
    QFETCH(QString, named);
    QFETCH(bool, stopsRinging);
    Fixture f;
    QVERIFY(f.connect());
    const qint64 id = f.bobCalls();
    QVERIFY(id);
    QVERIFY(callServiceUntil([&] { return f.calls().engine() != nullptr; }));
    Json data = Json::object();
    if (named == u"same") {
        data["call_id"] = id;
    } else if (named == u"other") {
        data["call_id"] = id + 1;
    }
    f.ws().registry().dispatch(Json{{"type", "call_answered_elsewhere"}, {"data", data}});
    f.settle();
    // Compares two booleans, so a single line covers both outcomes: still Incoming exactly when
    // the frame names another call.
    QCOMPARE(f.state().state == CallState::Incoming, !stopsRinging);
    QVERIFY(f.calls().engine()); // a warmed-up engine stays
    if (stopsRinging) {
        // Runs past the incoming timeout to show that its timer no longer acts; a timer left
        // running would send a reject for a call that was answered elsewhere.
        f.account.clock().advance(CallService::kIncomingCallTimeout);
        QTest::qWait(50);
        QCOMPARE(f.requestsTo("POST", u"/call/reject"_s), 0);
    }
}

// Covers the order of choice: a timeout first, then engine codes with a text of their own, then
// other codes with the number in the text, and finally failures judged by their message.
void TestCallService::classification_data()
{
    QTest::addColumn<CallFailure>("failure");
    QTest::addColumn<QString>("expected");
    const QString action = u"Starting the call"_s;
    using K = CallFailure::Kind;
    QTest::newRow("timeout") << CallFailure{K::Timeout, 0, {}}
                             << nimbrel::tr(u"sv_action_timeout"_s, {{u"action"_s, action}});
    QTest::newRow("-17") << CallFailure{K::Engine, -17, {}} << nimbrel::tr(u"sv_join_channel_rejected"_s);
    QTest::newRow("-7") << CallFailure{K::Engine, -7, {}} << nimbrel::tr(u"sv_rtc_not_initialized"_s);
    QTest::newRow("-2") << CallFailure{K::Engine, -2, {}} << nimbrel::tr(u"sv_macos_allow_camera_mic"_s);
    QTest::newRow("110") << CallFailure{K::Engine, 110, {}} << nimbrel::tr(u"sv_token_expired_recall"_s);
    // A code without a text of its own, here 3, ends up in the message, so the number can still be
    // reported by the user.
    QTest::newRow("other code") << CallFailure{K::Engine, 3, {}}
                                << nimbrel::tr(u"sv_action_failed_code"_s,
                                               {{u"action"_s, action}, {u"code"_s, 3}});
    QTest::newRow("socket") << CallFailure{K::Other, 0, u"Socket closed"_s}
                            << nimbrel::tr(u"sv_network_failed_retry"_s);
    // Upper case on purpose, as "Socket" above is capitalised: the words are found whatever their
    // case.
    QTest::newRow("connection") << CallFailure{K::Other, 0, u"CONNECTION reset"_s}
                                << nimbrel::tr(u"sv_network_failed_retry"_s);
    // Contains neither "socket" nor "connection", so it falls through to the general text.
    QTest::newRow("anything else") << CallFailure{K::Other, 0, u"App ID not configured"_s}
                                   << nimbrel::tr(u"sv_action_failed_retry_later"_s, {{u"action"_s, action}});
}

void TestCallService::classification()
{
    QFETCH(CallFailure, failure);
    QFETCH(QString, expected);
    QCOMPARE(nimbrel::classifyCallFailure(failure, u"Starting the call"_s), expected);
}

// The pairs with and without a connected peer matter: a peer leaving ends only a connected call,
// while a failed link ends it in either state.
void TestCallService::engineEvents_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("whileConnected");
    QTest::addColumn<QString>("endReason"); // empty: the call goes on
    QTest::newRow("peer left, connected") << u"offline"_s << true << u"remote_hangup"_s;
    QTest::newRow("peer left, connecting") << u"offline"_s << false << QString();
    QTest::newRow("link failed") << u"failed"_s << true << u"network_error"_s;
    QTest::newRow("link failed, connecting") << u"failed"_s << false << u"network_error"_s;
    QTest::newRow("link reconnecting") << u"reconnecting"_s << true << QString();
    QTest::newRow("fatal error 17") << u"error 17"_s << true << u"error"_s;
    QTest::newRow("fatal error 123") << u"error 123"_s << false << u"error"_s;
    QTest::newRow("other error") << u"error 3"_s << true << QString();
}

void TestCallService::engineEvents()
{
    QFETCH(QString, event);
    QFETCH(bool, whileConnected);
    QFETCH(QString, endReason);
    Fixture f;
    QVERIFY(f.connect());
    QVERIFY(f.startCall());
    // Peer 9 joins only in the connected rows; the others stay in Connecting, where a report that
    // peer 9 left must be ignored.
    QVERIFY(f.bobAnswers(whileConnected ? std::optional<int>(9) : std::nullopt));
    FakeRtcEngine *engine = f.engine();
    const CallState before = f.state().state;
    if (event == u"offline") {
        engine->fireUserOffline(9, 1);
    } else if (event == u"failed") {
        engine->fireConnectionStateChanged(RtcConnectionState::Failed);
    } else if (event == u"reconnecting") {
        engine->fireConnectionStateChanged(RtcConnectionState::Reconnecting);
    } else {
        // Cuts off "error " with its six characters, so "error 123" gives the code 123.
        engine->fireError(event.mid(6).toInt(), u"engine says no"_s);
    }
    if (endReason.isEmpty()) {
        QTest::qWait(50);
        QCOMPARE(f.state().state, before);
        QCOMPARE(f.requestsTo("POST", u"/call/end"_s), 0);
        if (event.startsWith(u"error"_s)) {
            // An error that does not end the call is still kept as a message, with the call state
            // unchanged.
            QCOMPARE(f.state().errorMessage.value_or(QString()), u"engine says no"_s);
        }
    } else {
        QVERIFY(callServiceUntil([&] { return f.requestsTo("POST", u"/call/end"_s) == 1; }));
        QCOMPARE(f.lastBody("POST", u"/call/end"_s).value("reason", std::string()), endReason.toStdString());
    }
}

void TestCallService::tokenRenewal_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("renewed");
    QTest::newRow("a fresh token") << u"fresh"_s << true;
    QTest::newRow("an empty token") << u"empty"_s << false;
    QTest::newRow("a refusal") << u"refused"_s << false;
}

// The engine warns that its token is about to expire, the service fetches a new one for the
// current call, and only a usable token is handed back to the engine.
void TestCallService::tokenRenewal()
{
    QFETCH(QString, reply);
    QFETCH(bool, renewed);
    Fixture f;
    QVERIFY(f.connect());
    QVERIFY(f.startCall());
    const qint64 id = f.state().callInfo->callId;
    if (reply == u"empty") {
        f.account.server()->override("GET", u"/call/token"_s, ServerReply::ok({{"token", ""}}));
    } else if (reply == u"refused") {
        f.account.server()->override("GET", u"/call/token"_s, ServerReply::failure(409, 409, u"over"_s));
    }
    f.engine()->fireTokenPrivilegeWillExpire(u"old"_s);
    QVERIFY(callServiceUntil([&] { return f.requestsTo("GET", u"/call/token"_s) == 1; }));
    QCOMPARE(f.account.server()->requestsTo("GET", u"/call/token"_s).first().queryValue(u"call_id"_s),
             QString::number(id));
    // The request count goes up when the request arrives, before its reply has been handled. This
    // leaves time for the reply, and in the failing rows for a wrong renewal to show up.
    QTest::qWait(50);
    QCOMPARE(f.engine()->renewedTokens.size(), renewed ? 1 : 0);
    if (renewed) {
        QCOMPARE(f.engine()->renewedTokens.first(), f.desk().call(id)->tokens.value(f.account.uuid()));
    }
    // A failed renewal must not end the call, since the old token may still be valid for a while.
    QCOMPARE(f.state().state, CallState::Outgoing);
    // The engine's second way of asking for a token has to lead to the same request, so the count
    // goes from 1 to 2.
    f.engine()->fireRequestToken();
    QVERIFY(callServiceUntil([&] { return f.requestsTo("GET", u"/call/token"_s) == 2; }));
}

// Views may be asked for on every repaint, so the same widget must come back until the engine or
// the peer changes.
void TestCallService::viewsAreCachedPerEngineAndPeer()
{
    Fixture f;
    QVERIFY(f.connect());
    // Before any call there is nothing to show. Callers still get a real widget and need no null
    // check; it has no size and serves both sides.
    QWidget *placeholder = f.calls().getRemoteView();
    QCOMPARE(placeholder->size(), QSize(0, 0));
    QCOMPARE(f.calls().getLocalView(), placeholder);

    QVERIFY(f.startCall(CallType::Video));
    QWidget *local = f.calls().getLocalView();
    QVERIFY(local != placeholder);
    QCOMPARE(f.calls().getLocalView(), local);
    QCOMPARE(f.calls().getRemoteView(), placeholder); // no peer yet

    QVERIFY(f.bobAnswers(31));
    QWidget *remote = f.calls().getRemoteView();
    QVERIFY(remote != placeholder);
    QCOMPARE(f.calls().getRemoteView(), remote);
    // The newest view belongs to the peer that joined, uid 31, and to the call's channel.
    QCOMPARE(f.engine()->views.last().uid, 31);
    QCOMPARE(f.engine()->views.last().channelId, f.state().callInfo->channelName);
    // One local and one remote view, although both getters were called repeatedly, so the repeats
    // came from the cache.
    QCOMPARE(f.engine()->views.size(), 2);

    // A QPointer turns null when its widget is deleted, so it can be checked after the call, where
    // the raw pointer would dangle.
    const QPointer<QWidget> gone(remote);
    Outcome<bool> ending = run(f.calls().endCall());
    QVERIFY(callServiceUntil([&] { return ending.done(); }));
    QVERIFY(!gone); // dropped at the leave: the next call gets fresh views
}

void TestCallService::mediaToggles()
{
    Fixture f;
    QVERIFY(f.connect());
    f.calls().toggleMute(); // no engine: the flag still flips
    QVERIFY(f.state().isMuted);
    // Flips the flag back, so that the call below starts unmuted and its one toggle ends at muted.
    f.calls().toggleMute();
    f.calls().toggleMinimize(); // in idle too
    QVERIFY(f.state().isMinimized);

    QVERIFY(f.startCall(CallType::Voice));
    FakeRtcEngine *engine = f.engine();
    // Compared after toggleVideo() to show that on a voice call not a single engine method is
    // called.
    const int before = int(engine->calls.size());
    f.calls().toggleVideo(); // a voice call has no camera
    QCOMPARE(int(engine->calls.size()), before);
    QVERIFY(!f.state().isVideoEnabled);
    f.calls().toggleMute();
    QVERIFY(f.state().isMuted);
    QCOMPARE(engine->calls.last(), u"muteLocalAudioStream(true)"_s);
    Outcome<bool> ending = run(f.calls().endCall());
    QVERIFY(callServiceUntil([&] { return ending.done(); }));
    // Lets the deferred reset of the voice call land before the next one starts.
    f.settle();

    QVERIFY(f.startCall(CallType::Video));
    // The first engine was released with its call, so the old pointer must not be used again.
    engine = f.engine();
    f.calls().toggleVideo();
    QVERIFY(!f.state().isVideoEnabled);
    // The order matters on both sides: switching off stops the preview before video is disabled,
    // and switching on enables video before the preview starts.
    QVERIFY(endsWith(engine->calls,
                     QStringList{u"stopPreview"_s, u"disableVideo"_s, u"muteLocalVideoStream(true)"_s}));
    f.calls().toggleVideo();
    QVERIFY(f.state().isVideoEnabled);
    QVERIFY(endsWith(engine->calls,
                     QStringList{u"enableVideo"_s, u"startPreview"_s, u"muteLocalVideoStream(false)"_s}));
}

void TestCallService::aDeferredResetSparesANewerCall()
{
    Fixture f;
    QVERIFY(f.connect());
    const qint64 first = f.bobCalls();
    QVERIFY(first);
    // A refused answer leaves the state idle with its record; a late cancel of that call resets one
    // frame later, and bob's next call rings before that frame.
    f.account.server()->override("POST", u"/call/accept"_s, ServerReply::failure(409, 409, u"busy line"_s));
    Outcome<bool> answer = run(f.calls().acceptCall());
    QVERIFY(callServiceUntil([&] { return answer.done(); }));
    QCOMPARE(f.state().state, CallState::Idle);
    // Carries no id, so it applies to the finished call whose record is still held, and it
    // schedules a reset that has not run yet.
    f.ws().registry().dispatch(Json{{"type", "call_cancelled"}, {"data", Json::object()}});
    // Passed to the handler directly, so that no loop turn comes between the cancel and the new
    // call; going through the server would let the reset run first.
    f.calls().handleIncomingCall(Json{{"call_id", first + 50},
                                      {"channel_name", "call_x"},
                                      {"caller_id", f.bob},
                                      {"caller_name", "bob"},
                                      {"call_type", "video"}});
    QCOMPARE(f.state().state, CallState::Incoming);
    f.settle();
    // The pending reset has had its turn by now and must have noticed that the state belongs to a
    // different call.
    QCOMPARE(f.state().state, CallState::Incoming);
    QCOMPARE(f.state().callInfo->callId, first + 50);
}

void TestCallService::aFailedEngineStartIsReleased()
{
    Fixture f;
    QVERIFY(f.connect());
    // Makes the engine fail in initialize with -7, the code that the classification turns into the
    // "not initialized" text checked below.
    f.rtc->results.insert(u"initialize"_s, RtcResult::failure(-7, u"cannot start"_s));
    QVERIFY(!f.startCall());
    QCOMPARE(f.calls().errorMessage().value_or(QString()), nimbrel::tr(u"sv_rtc_not_initialized"_s));
    QVERIFY(!f.calls().engine());
    // Retried because the object is deleted a little later than the service lets go of it.
    QTRY_VERIFY(f.rtc->engines.first().isNull());
    // The engine is started before the call is created, so a broken engine does not make bob's
    // phone ring.
    QCOMPARE(f.requestsTo("POST", u"/call/create"_s), 0);
    // The next start builds a new engine that works.
    f.rtc->results.clear();
    QVERIFY(f.startCall());
    // The failed engine counts too: one that was thrown away and one that works.
    QCOMPARE(f.rtc->created, 2);
}

// Unlike the end of a joined call, a decline leaves the engine alive, because it has not entered a
// channel and can serve the next call as it is.
void TestCallService::aDeclineKeepsTheWarmedEngine()
{
    Fixture f;
    QVERIFY(f.connect());
    const qint64 id = f.bobCalls();
    QVERIFY(callServiceUntil([&] { return f.calls().engine() != nullptr; }));
    Outcome<bool> declining = run(f.calls().rejectCall());
    QVERIFY(callServiceUntil([&] { return declining.done(); }));
    QCOMPARE(f.lastBody("POST", u"/call/reject"_s), (Json{{"call_id", id}, {"reason", "decline"}}));
    QVERIFY(f.calls().engine());
    f.settle();
    QCOMPARE(f.state(), CallServiceState{});
    QVERIFY(f.bobCalls());
    Outcome<bool> answer = run(f.calls().acceptCall());
    QVERIFY(callServiceUntil([&] { return answer.done(); }));
    QVERIFY(answer.get());
    // Both calls together used one engine: the second was answered on the one warmed up for the
    // first.
    QCOMPARE(f.rtc->created, 1);
}

// Signing out in the middle of a call has to tell the server first, while the session can still
// send the request.
void TestCallService::signOutEndsTheCall()
{
    Fixture f;
    QVERIFY(f.connect());
    QVERIFY(f.startCall());
    const qint64 id = f.state().callInfo->callId;
    // The logout may delete the service, so it is watched through a QPointer instead of the
    // reference.
    QPointer<CallService> service(&f.calls());
    Outcome<bool> leaving = run(f.account.container().read(nimbrel::authServiceProvider).logout());
    QVERIFY(callServiceUntil([&] { return leaving.done(); }));
    QVERIFY(f.requestsTo("POST", u"/call/end"_s) >= 1);
    QCOMPARE(f.lastBody("POST", u"/call/end"_s),
             (Json{{"call_id", id}, {"reason", "logout"}, {"duration", 0}}));
    // Either outcome is accepted, deleted or only disposed. The null test comes first, so a
    // deleted service is not called.
    QVERIFY(!service || service->isDisposed());
}

// An error message belongs to one state only: a copy that does not set it drops it, while the call
// record is carried along until it is replaced.
void TestCallService::aCopyDropsTheMessageAndKeepsTheRecord()
{
    const CallServiceState failed =
        CallServiceState{}
            .copyWith({.state = CallState::Outgoing, .callInfo = nimbrel::CallInfo{.callId = 5}})
            .copyWith({.state = CallState::Idle, .errorMessage = u"boom"_s});
    QCOMPARE(failed.errorMessage.value_or(QString()), u"boom"_s);
    QCOMPARE(failed.callInfo->callId, qint64(5));
    // Changes an unrelated flag; that alone is enough to clear the message.
    const CallServiceState next = failed.copyWith({.isMuted = true});
    QVERIFY(!next.errorMessage);
    QCOMPARE(next.callInfo->callId, qint64(5));
}

// The moc include after this is needed because a class with Q_OBJECT is declared in a .cpp file;
// without it the meta-object code would be missing at link time.
NIMBREL_TEST_MAIN(TestCallService)

#include "tst_call_service.moc"
