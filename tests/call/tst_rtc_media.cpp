// Two real call engines in one process meet in the local server's room and send each other the
// test tone and picture over loopback: what a call's media does between its two ends.

#include "support/test_main.h"
#include "support/test_server.h"

#include "support/server/call_room.h"
#include "support/server/call_routes.h"

#include <gst_rtc_engine.h>

#include <core/utils/json.h>
#include <core/utils/log.h>

#include <QCoroTask>
#include <QDir>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::Json;
using nimbrel::RtcChannelOptions;
using nimbrel::RtcChannelProfile;
using nimbrel::RtcConnectionState;
using nimbrel::RtcEngine;
using nimbrel::RtcEventHandler;
using nimbrel::RtcRemoteVideoState;
using nimbrel::RtcResult;
using nimbrel::host::GstRtcEngine;
using nimbrel::host::RtcVideoView;
using nimbrel::server::CallDesk;
using nimbrel::test::TestServer;

namespace {

// Runs the event loop until the task is done, so a plain test slot can call the engine's
// coroutines one after another. Engine callbacks can be delivered inside that loop, which means an
// End's lists may already have grown when this returns.
template <typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Gives false when the time runs out, so callers wrap it in QVERIFY to stop the test there.
bool rtcMediaUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
{
    return TestServer::waitUntil(condition, timeout);
}

// Waits the whole time and says whether the condition held all along.
bool holds(const std::function<bool()> &condition, std::chrono::milliseconds time)
{
    // The wait is turned round: it waits for the condition to break, and a wait that times out
    // means it never was seen broken. A passing check therefore costs its full time, 500 ms for
    // holds(..., 500ms), while a broken one ends early.
    return !TestServer::waitUntil([&] { return !condition(); }, time);
}

// Used by both ends of a video call. A voice call joins with a default RtcChannelOptions instead.
RtcChannelOptions videoOptions()
{
    return {.publishCameraTrack = true, .autoSubscribeVideo = true};
}

// One end of the call: an engine and what its events said.
struct End {
    std::unique_ptr<GstRtcEngine> engine = std::make_unique<GstRtcEngine>();
    // Shared with the engine, so a test can replace a single callback after registration. A
    // replacement takes over the recording too: the list or counter of that callback stays still
    // unless the new one updates it.
    std::shared_ptr<RtcEventHandler> handler = std::make_shared<RtcEventHandler>();
    QString userId;
    QString token;
    QList<int> joined;
    QList<int> offline;
    // A history, not the current state. Entries stay for the life of the End, and failed() relies
    // on that.
    QList<RtcConnectionState> connection;
    // Also a history, without the uid since a call has one peer. A test that wants to see a fresh
    // sequence clears it first and then compares the whole list.
    QList<RtcRemoteVideoState> remoteVideo;
    int willExpire = 0;
    int requests = 0;
    QList<int> errors;

    // The callbacks capture `this`, so an End must stay at its address once built. That is why the
    // test class keeps its two behind unique_ptr.
    End()
    {
        handler->onUserJoined = [this](int uid) { joined.append(uid); };
        handler->onUserOffline = [this](int uid, int) { offline.append(uid); };
        handler->onConnectionStateChanged = [this](RtcConnectionState state, int) {
            connection.append(state);
        };
        handler->onRemoteVideoStateChanged = [this](int, RtcRemoteVideoState state) {
            remoteVideo.append(state);
        };
        handler->onTokenPrivilegeWillExpire = [this](const QString &) { ++willExpire; };
        handler->onRequestToken = [this] { ++requests; };
        handler->onError = [this](int code, const QString &) { errors.append(code); };
        engine->registerEventHandler(handler);
    }

    // Each step runs only if the one before it succeeded, and the result is that of the last step
    // that ran, so the first failure is what the caller sees. `preview` counts only together with
    // `video`.
    RtcResult start(const QString &appId, bool video, bool preview = true)
    {
        RtcResult result = await(engine->initialize(appId, RtcChannelProfile::Communication));
        if (result.ok()) {
            result = await(engine->enableAudio());
        }
        if (result.ok() && video) {
            result = await(engine->enableVideo());
            if (result.ok() && preview) {
                result = await(engine->startPreview());
            }
        }
        return result;
    }

    // Once a Failed state was reported this stays true, even if another state follows, so a short
    // failure cannot slip past a later check.
    bool failed() const { return connection.contains(RtcConnectionState::Failed); }
};

} // namespace

class TestRtcMedia : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestServer> m_server;
    // Plain pointers to the two Ends below, for shorter test code. They are set by placeCall() and
    // valid only until endCall().
    End *m_alice = nullptr;
    End *m_bob = nullptr;
    std::unique_ptr<End> m_aliceEnd;
    std::unique_ptr<End> m_bobEnd;
    qint64 m_callId = 0;
    QString m_channel;

    CallDesk &desk() { return CallDesk::of(m_server->backend()); }

    // Asks the desk for another token for the current call and takes data.token from the JSON
    // reply. A body that does not parse, or one without a token, gives an empty string. Callers
    // set the desk's token lifetime before they ask.
    QString freshToken(const QString &userId)
    {
        const std::optional<Json> reply =
            nimbrel::parseJson(desk().token(userId, QString::number(m_callId)).body());
        return reply ? QString::fromStdString((*reply)["data"].value("token", std::string())) : QString();
    }

    // A video call from alice to bob that bob has answered; both ends started, none joined.
    void placeCall(const QString &type = u"video"_s)
    {
        // Server and ends are new for each call, so no member, token or event carries over from an
        // earlier one. Settings on the desk or its room have to be made after this, as they belong
        // to this server.
        m_server = std::make_unique<TestServer>();
        m_aliceEnd = std::make_unique<End>();
        m_bobEnd = std::make_unique<End>();
        m_alice = m_aliceEnd.get();
        m_bob = m_bobEnd.get();
        m_server->signIn(u"alice"_s);
        m_server->signIn(u"bob"_s);
        m_alice->userId = m_server->userId(u"alice"_s);
        m_bob->userId = m_server->userId(u"bob"_s);
        desk().create(m_alice->userId, Json{{"target_user_id", m_bob->userId.toStdString()},
                                            {"call_type", type.toStdString()}});
        // Read right after create(), so the last call is the one just made. The channel name, both
        // tokens and freshToken() all hang on this id.
        m_callId = desk().lastCallId();
        m_channel = desk().call(m_callId)->channelName;
        // The tokens below are read only after bob has accepted.
        desk().accept(m_bob->userId, QString(), Json{{"call_id", m_callId}});
        m_alice->token = desk().call(m_callId)->tokens.value(m_alice->userId);
        m_bob->token = desk().call(m_callId)->tokens.value(m_bob->userId);
    }

    // Starts both ends, joins alice and then bob, and waits until each has been told of the other.
    // A join that succeeded says nothing yet about the peer, hence the wait. Any step that fails
    // gives false at once.
    bool connectBoth(bool bobPreviews = true)
    {
        // The call's own type decides whether the ends use video, so placeCall() is the one place
        // where a test chooses it.
        const bool video = desk().call(m_callId)->type == u"video";
        const RtcChannelOptions options = video ? videoOptions() : RtcChannelOptions{};
        if (!m_alice->start(desk().appId(), video).ok() ||
            !m_bob->start(desk().appId(), video, bobPreviews).ok()) {
            return false;
        }
        // Both join with 0 as their uid. The tests read the uid actually in use from localUid().
        if (!await(m_alice->engine->joinChannel(m_alice->token, m_channel, 0, options)).ok() ||
            !await(m_bob->engine->joinChannel(m_bob->token, m_channel, 0, options)).ok()) {
            return false;
        }
        return rtcMediaUntil([&] { return !m_alice->joined.isEmpty() && !m_bob->joined.isEmpty(); });
    }

    void endCall()
    {
        // Both engines go before the server, so they are torn down while the other side of their
        // connections is still there.
        m_aliceEnd.reset();
        m_bobEnd.reset();
        m_server.reset();
    }

private Q_SLOTS:
    // The tests need the tone and picture in place of real devices. The variable holds for the
    // whole process, so noDeviceWithoutTestSources() has to put it back after removing it.
    void initTestCase() { qputenv(GstRtcEngine::kTestMediaVariable, "1"); }
    // Runs after every data row, also when a QVERIFY returned early, so engines do not live on
    // into the next row. It does no harm before placeCall() ran, as resetting an empty pointer
    // does nothing.
    void cleanup() { endCall(); }

    void theTwoEndsSeeEachOther_data()
    {
        QTest::addColumn<bool>("bobPreviews");
        QTest::newRow("both show their own picture") << true;
        QTest::newRow("bob shows no picture of his own") << false;
    }

    // In the second row bob starts no preview, yet alice must still receive his picture: sending
    // does not depend on showing it locally. Alice previews in both rows, so her own view has
    // frames either way.
    void theTwoEndsSeeEachOther()
    {
        QFETCH(bool, bobPreviews);
        placeCall();
        QVERIFY(connectBoth(bobPreviews));
        // The whole list is compared, so a peer announced twice fails as well.
        QCOMPARE(m_alice->joined, QList<int>{m_bob->engine->localUid()});
        QCOMPARE(m_bob->joined, QList<int>{m_alice->engine->localUid()});
        QCOMPARE(desk().room()->members(m_channel).size(), 2);

        std::unique_ptr<QWidget> peer(
            m_alice->engine->createVideoView({.uid = m_bob->engine->localUid(), .channelId = m_channel}));
        // A uid of 0 with no channel asks for alice's own picture.
        std::unique_ptr<QWidget> self(m_alice->engine->createVideoView({.uid = 0, .channelId = {}}));
        auto *peerView = qobject_cast<RtcVideoView *>(peer.get());
        auto *selfView = qobject_cast<RtcVideoView *>(self.get());
        QVERIFY(peerView && selfView);
        QVERIFY(rtcMediaUntil(
            [&] { return !peerView->currentFrame().isNull() && !selfView->currentFrame().isNull(); }));
        QCOMPARE(peerView->currentFrame().size(), QSize(640, 480));
        QVERIFY(rtcMediaUntil([&] { return m_alice->remoteVideo.contains(RtcRemoteVideoState::Decoding); }));
        // Frames keep coming, and so does the sound.
        const qint64 frames = m_alice->engine->stats().videoFramesReceived;
        // Measured from a count taken just before: with 40 frames received so far, it takes more
        // than 50 to pass. A stream that stopped after its first frames would time out.
        QVERIFY(rtcMediaUntil([&] { return m_alice->engine->stats().videoFramesReceived > frames + 10; }));
        QVERIFY(rtcMediaUntil([&] { return m_bob->engine->stats().audioPacketsReceived > 10; }));
        QVERIFY(rtcMediaUntil([&] { return m_bob->engine->stats().videoFramesReceived > 10; }));
        // Needs no wait of its own: more than ten of alice's frames have been received by now.
        QVERIFY(m_bob->remoteVideo.contains(RtcRemoteVideoState::Decoding));
        QVERIFY(!m_alice->failed() && !m_bob->failed());
    }

    void turningThePictureOffTellsThePeer()
    {
        placeCall();
        QVERIFY(connectBoth());
        QVERIFY(rtcMediaUntil([&] { return m_bob->remoteVideo.contains(RtcRemoteVideoState::Decoding); }));
        // Drops the states from connecting, so the comparisons below see only what muting and
        // unmuting cause.
        m_bob->remoteVideo.clear();

        QVERIFY(await(m_alice->engine->muteLocalVideoStream(true)).ok());
        QVERIFY(rtcMediaUntil(
            [&] { return m_bob->remoteVideo == QList<RtcRemoteVideoState>{RtcRemoteVideoState::Stopped}; }));
        // Frames already on their way still land, however long a loaded machine takes to decode
        // them; then none come.
        qint64 frames = 0;
        // Each pass takes the count and then watches it for 500 ms. If it was 120 and a late frame
        // makes it 121, the pass fails and the next one starts from 121. `frames` ends up as the
        // count at which the stream was quiet.
        QVERIFY(rtcMediaUntil([&] {
            frames = m_bob->engine->stats().videoFramesReceived;
            return holds([&] { return m_bob->engine->stats().videoFramesReceived == frames; }, 500ms);
        }));

        QVERIFY(await(m_alice->engine->muteLocalVideoStream(false)).ok());
        // The list must be exactly these three in this order. A skipped Starting or a second
        // Stopped would never match, and the wait would time out.
        QVERIFY(rtcMediaUntil([&] {
            return m_bob->remoteVideo == QList<RtcRemoteVideoState>{RtcRemoteVideoState::Stopped,
                                                                    RtcRemoteVideoState::Starting,
                                                                    RtcRemoteVideoState::Decoding};
        }));
        QVERIFY(m_bob->engine->stats().videoFramesReceived > frames);
    }

    void mutingStopsTheSound()
    {
        placeCall(u"voice"_s);
        QVERIFY(connectBoth());
        QVERIFY(rtcMediaUntil([&] { return m_bob->engine->stats().audioPacketsReceived > 10; }));

        QVERIFY(await(m_alice->engine->muteLocalAudioStream(true)).ok());
        // What was on its way arrives; then nothing is sent or heard.
        qint64 heard = 0;
        // Both counts are taken at the start of the same pass, so `sent` belongs to the quiet
        // stretch that ends the loop.
        qint64 sent = 0;
        QVERIFY(rtcMediaUntil([&] {
            heard = m_bob->engine->stats().audioPacketsReceived;
            sent = m_alice->engine->stats().audioPacketsSent;
            return holds([&] { return m_bob->engine->stats().audioPacketsReceived == heard; }, 700ms);
        }));
        // Proves that alice stopped sending, not merely that bob stopped receiving: her counter
        // has not moved through the 700 ms in which his stood still.
        QCOMPARE(m_alice->engine->stats().audioPacketsSent, sent);
        // Bob's sound still reaches alice.
        const qint64 aliceHeard = m_alice->engine->stats().audioPacketsReceived;
        QVERIFY(
            rtcMediaUntil([&] { return m_alice->engine->stats().audioPacketsReceived > aliceHeard + 10; }));

        QVERIFY(await(m_alice->engine->muteLocalAudioStream(false)).ok());
        QVERIFY(rtcMediaUntil([&] { return m_bob->engine->stats().audioPacketsReceived > heard + 10; }));
    }

    void anExpiringTokenIsRenewed_data()
    {
        QTest::addColumn<bool>("renew");
        QTest::newRow("renewed: the call goes on") << true;
        QTest::newRow("not renewed: the member is put out") << false;
    }

    void anExpiringTokenIsRenewed()
    {
        QFETCH(bool, renew);
        placeCall(u"voice"_s);
        // Set before connectBoth(), so the short times are in force when the two ends join.
        desk().setTokenLifetime(4000ms);
        desk().room()->setWarning(2500ms);
        desk().room()->setGrace(300ms);
        if (renew) {
            // Replaces the End's own callback, so it has to count by itself for the check on
            // willExpire below. The lifetime is raised before the new token is asked for; with the
            // short one still set, a second warning could spoil the count of one.
            m_alice->handler->onTokenPrivilegeWillExpire = [this](const QString &) {
                ++m_alice->willExpire;
                desk().setTokenLifetime(24h);
                QVERIFY(await(m_alice->engine->renewToken(freshToken(m_alice->userId))).ok());
            };
        }
        QStringList lines;
        // Declared after `lines`, so the sink is gone before the list it writes to.
        nimbrel::ScopedLogSink sink([&](const QString &line) { lines.append(line); });
        QVERIFY(connectBoth());
        // Bob's token outlives the test either way.
        desk().setTokenLifetime(24h);
        QVERIFY(await(m_bob->engine->renewToken(freshToken(m_bob->userId))).ok());
        const QString bobRenewed = u"member %1 renewed its token"_s.arg(m_bob->engine->localUid());
        // renewToken() may report ok before the server has judged the token, as
        // aRenewalWithAWrongTokenIsRefused() shows. The log line tells that bob's renewal went
        // through, and only then may the lifetime drop again.
        QVERIFY(rtcMediaUntil([&] { return lines.filter(bobRenewed).size() == 1; }));
        desk().setTokenLifetime(4000ms);

        QVERIFY(rtcMediaUntil([&] { return m_alice->willExpire == 1; }));
        if (renew) {
            // The 3 s watched are longer than the warning and grace settings together, 2500 + 300
            // = 2800 ms.
            QVERIFY(holds([&] { return m_bob->offline.isEmpty() && !m_alice->failed(); }, 3s));
            QCOMPARE(m_alice->requests, 0);
            QCOMPARE(m_alice->errors, QList<int>());
            const qint64 heard = m_bob->engine->stats().audioPacketsReceived;
            QVERIFY(rtcMediaUntil([&] { return m_bob->engine->stats().audioPacketsReceived > heard + 10; }));
        } else {
            // Without a renewal three things follow: alice's engine asks for a token, bob is told
            // that she is gone, and her own connection ends as Failed.
            QVERIFY(rtcMediaUntil([&] { return m_alice->requests == 1; }));
            QVERIFY(rtcMediaUntil([&] { return m_bob->offline == QList<int>{m_alice->engine->localUid()}; }));
            QVERIFY(rtcMediaUntil([&] { return m_alice->failed(); }));
        }
    }

    void aRenewalWithAWrongTokenIsRefused()
    {
        placeCall(u"voice"_s);
        QVERIFY(connectBoth());
        // A token that belongs to bob is accepted for sending, and the refusal arrives later as an
        // error event. An empty one, below, is refused in the result itself.
        QVERIFY(await(m_alice->engine->renewToken(m_bob->token)).ok());
        QVERIFY(rtcMediaUntil([&] { return m_alice->errors == QList<int>{RtcEngine::kTokenRefused}; }));
        QCOMPARE(await(m_alice->engine->renewToken(QString())).code, RtcEngine::kTokenRefused);
        // A refused renewal does not put alice out of the call.
        QVERIFY(holds([&] { return m_bob->offline.isEmpty(); }, 300ms));
    }

    void leavingTellsTheOtherEnd()
    {
        placeCall(u"voice"_s);
        QVERIFY(connectBoth());
        // Taken before she leaves, while the engine is still in the channel, to compare with what
        // bob is told.
        const int aliceUid = m_alice->engine->localUid();
        QVERIFY(await(m_alice->engine->leaveChannel()).ok());
        QVERIFY(rtcMediaUntil([&] { return m_bob->offline == QList<int>{aliceUid}; }));
        QVERIFY(!m_bob->failed());
        QVERIFY(rtcMediaUntil([&] { return desk().room()->members(m_channel).size() == 1; }));
        // Alice may come back into the same call.
        QVERIFY(await(m_alice->engine->joinChannel(m_alice->token, m_channel, 0, {})).ok());
        // `joined` is never cleared, so two entries mean the join from connectBoth() and this
        // second one.
        QVERIFY(rtcMediaUntil([&] { return m_bob->joined.size() == 2; }));
    }

    void failuresCarryTheirCodes_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("code");
        QTest::newRow("before initialising") << u"uninitialised"_s << RtcEngine::kNotInitialized;
        QTest::newRow("joined twice") << u"twice"_s << RtcEngine::kJoinRejected;
        QTest::newRow("a token the channel does not take") << u"wrong token"_s << RtcEngine::kTokenRefused;
        QTest::newRow("a third member") << u"third"_s << RtcEngine::kJoinRejected;
    }

    // `what` picks the one thing that goes wrong. Except for the third member, which has its own
    // branch, the failing join is the shared one at the end.
    void failuresCarryTheirCodes()
    {
        QFETCH(QString, what);
        QFETCH(int, code);
        placeCall(u"voice"_s);
        End &alice = *m_alice;
        if (what != u"uninitialised"_s) {
            QVERIFY(alice.start(desk().appId(), false).ok());
        }
        QString token = alice.token;
        if (what == u"wrong token"_s) {
            token = m_bob->token + u"x"_s;
        } else if (what == u"twice"_s) {
            QVERIFY(await(alice.engine->joinChannel(token, m_channel, 0, {})).ok());
        } else if (what == u"third"_s) {
            // This starts alice's engine a second time, after the start above, so initialising
            // twice must succeed. The third end then tries the full channel with bob's token, and
            // the early return keeps alice from joining again.
            QVERIFY(connectBoth());
            End third;
            QVERIFY(third.start(desk().appId(), false).ok());
            const RtcResult refused = await(third.engine->joinChannel(m_bob->token, m_channel, 0, {}));
            QCOMPARE(refused.code, code);
            return;
        }
        // For "twice" this is the second join of the same engine; for "uninitialised" the engine
        // was never started.
        const RtcResult result = await(alice.engine->joinChannel(token, m_channel, 0, {}));
        QCOMPARE(result.code, code);
        QVERIFY(!result.message.isEmpty());
        if (what == u"wrong token"_s) {
            QCOMPARE(desk().room()->members(m_channel).size(), 0);
            // A refused join leaves the engine free for another.
            QVERIFY(await(alice.engine->joinChannel(alice.token, m_channel, 0, {})).ok());
        }
    }

    void anotherAppIdJoinsAlone_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::newRow("a name the server has no room for") << u"someone-elses-app"_s;
        QTest::newRow("an address on another host") << u"wss://elsewhere.example/rtc"_s;
        QTest::newRow("a path") << u"../ws"_s;
    }

    void anotherAppIdJoinsAlone()
    {
        QFETCH(QString, appId);
        placeCall(u"voice"_s);
        QList<QString> channels;
        m_alice->handler->onJoinChannelSuccess = [&](const QString &channel, int) {
            channels.append(channel);
        };
        QVERIFY(m_alice->start(appId, false).ok());
        QVERIFY(await(m_alice->engine->joinChannel(m_alice->token, m_channel, 0, {})).ok());
        // The join reports success for the channel asked for, although the local server's room
        // stays empty, as checked below.
        QVERIFY(rtcMediaUntil([&] { return channels == QList<QString>{m_channel}; }));
        QVERIFY(holds([&] { return m_alice->joined.isEmpty() && !m_alice->failed(); }, 300ms));
        QCOMPARE(desk().room()->members(m_channel).size(), 0);
    }

    void noDeviceWithoutTestSources()
    {
        if (!QDir(u"/dev"_s).entryList({u"video*"_s}, QDir::System).isEmpty()) {
            QSKIP("this machine has a camera");
        }
        placeCall();
        qunsetenv(GstRtcEngine::kTestMediaVariable);
        // Puts the variable back on every way out, including a QVERIFY that returns early.
        // Otherwise the tests after this one would look for real devices.
        const auto restore = qScopeGuard([] { qputenv(GstRtcEngine::kTestMediaVariable, "1"); });
        // Started without video so that the two steps can be checked apart: enabling video works
        // without a camera, and only the preview, or a join that publishes the camera, reports
        // that no device is there.
        QVERIFY(m_alice->start(desk().appId(), false).ok());
        QVERIFY(await(m_alice->engine->enableVideo()).ok());
        QCOMPARE(await(m_alice->engine->startPreview()).code, RtcEngine::kNoDevice);
        QCOMPARE(await(m_alice->engine->joinChannel(m_alice->token, m_channel, 0, videoOptions())).code,
                 RtcEngine::kNoDevice);
    }

    void noTokenInTheLog()
    {
        QStringList lines;
        // In place before placeCall(), so what is logged while signing in and setting up the call
        // is checked too.
        nimbrel::ScopedLogSink sink([&](const QString &line) { lines.append(line); });
        placeCall(u"voice"_s);
        QVERIFY(connectBoth());
        QVERIFY(await(m_alice->engine->leaveChannel()).ok());
        QVERIFY(rtcMediaUntil([&] { return !m_bob->offline.isEmpty(); }));
        // Without this the loop would pass on an empty log and prove nothing.
        QVERIFY(!lines.isEmpty());
        for (const QString &line : lines) {
            QVERIFY2(!line.contains(m_alice->token) && !line.contains(m_bob->token) &&
                         !line.contains(desk().appId()),
                     qPrintable(line));
        }
    }
};

NIMBREL_TEST_MAIN(TestRtcMedia)
#include "tst_rtc_media.moc"
