/*
 * Takes one video call from the conversation page to its closing record, with two media engines in
 * one process: the application's own for alice and a bare one for bob, joined by the test server's
 * call desk. Setup signs alice in and waits for her socket; the single test then moves the call
 * through ringing, connected, muted and ended. At each stage it holds the client's call state
 * against the server's record and the engines' counters. The call's length comes from the manual
 * clock, while sound and picture flow in real time.
 */
#include "support/app_harness.h"
#include "support/manual_clock.h"
#include "support/server/call_routes.h"
#include "support/test_main.h"

#include <core/services/call_service.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <features/conversation/pages/chat_detail_conversation.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <shared/navigation/desktop_state.h>

#include <gst_rtc_engine.h>

#include <QCoroTask>
#include <QElapsedTimer>

using namespace nimbrel;
using namespace nimbrel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A video call of the whole application on the real engine: alice, signed in here, calls bob from
// her conversation with him; bob is an engine of this process that answers through the server as
// his client would. Both ends send the test tone and picture over loopback.
class TestAppCallMedia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void aVideoCallFromTheConversation();

private:
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 15s)
    {
        return settleApp(*m_clock, condition, timeout);
    }
    CallService &calls() const { return providerContainer().read(callServiceProvider); }
    server::CallDesk &desk() const { return server::CallDesk::of(m_app->server().backend()); }

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
    QString m_alice;
    QString m_bob;
    QString m_chat;
};

void TestAppCallMedia::initTestCase()
{
    // Set before the first engine exists, so alice's engine and bob's later one both find it in
    // the environment.
    qputenv(host::GstRtcEngine::kTestMediaVariable, "1");
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    m_app->platform().add<host::GstRtcEngineService>();
    m_app->storeSession(u"alice"_s);
    m_alice = m_app->server().userId(u"alice"_s);
    m_app->server().signIn(u"bob"_s);
    m_bob = m_app->server().userId(u"bob"_s);
    m_chat = m_app->server().backend().addPrivateChat(m_alice, m_bob);
    m_app->start();
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
    // Being on the home page does not prove that the server holds a socket for alice, so setup
    // also waits for a session with her user id.
    QVERIFY(settle([this] {
        const QList<server::WsSession *> open = m_app->server()->openSessions();
        return std::any_of(open.begin(), open.end(),
                           [this](server::WsSession *s) { return s->userId() == m_alice; });
    }));
}

void TestAppCallMedia::cleanupTestCase()
{
    // A failed check leaves the test function at once, possibly in mid-call; the call is then
    // ended here.
    if (calls().state().isInProgress()) {
        QCoro::waitFor(calls().endCall());
    }
}

void TestAppCallMedia::aVideoCallFromTheConversation()
{
    openDesktopChat(providerContainer(), m_chat, u"bob"_s, std::nullopt, ChatType::Private);
    ChatDetailPage *page = nullptr;
    // The page is looked up again on each poll, and the call waits until its conversation has
    // loaded its details once.
    QVERIFY(settle([&] {
        page = m_app->view().findChild<ChatDetailPage *>();
        return page && page->conversationParts() && page->conversationParts()->detailsLoadedOnce;
    }));
    page->startCall(true);

    // Ringing: alice waits in the channel.
    QVERIFY(settle([this] { return calls().state().state == CallState::Outgoing; }));
    // The id is kept because the server's record is looked up by it even after the client has
    // dropped the call.
    const qint64 id = calls().state().callInfo->callId;
    const QString channel = desk().call(id)->channelName;
    QCOMPARE(desk().call(id)->type, u"video"_s);
    QVERIFY(settle([&] { return desk().room()->members(channel).size() == 1; }));

    // Bob answers and his engine joins.
    host::GstRtcEngine bob;
    auto bobEvents = std::make_shared<RtcEventHandler>();
    QList<int> bobLost;
    // Collecting uids in a list, not setting a flag, lets the last check also catch a wrong or
    // repeated notice.
    bobEvents->onUserOffline = [&](int uid, int) { bobLost.append(uid); };
    bob.registerEventHandler(bobEvents);
    desk().accept(m_bob, QString(), Json{{"call_id", id}});
    QVERIFY(QCoro::waitFor(bob.initialize(desk().appId(), RtcChannelProfile::Communication)).ok());
    QVERIFY(QCoro::waitFor(bob.enableAudio()).ok());
    QVERIFY(QCoro::waitFor(bob.enableVideo()).ok());
    // Bob joins with uid 0; later checks ask localUid() for the uid he really has.
    QVERIFY(QCoro::waitFor(bob.joinChannel(desk().call(id)->tokens.value(m_bob), channel, 0,
                                           {.publishCameraTrack = true, .autoSubscribeVideo = true}))
                .ok());

    QVERIFY(settle([this] { return calls().state().state == CallState::Connected; }));
    QCOMPARE(calls().state().callInfo->remoteUid, std::optional<int>(bob.localUid()));
    QVERIFY(calls().state().callInfo->connectTime.has_value());

    // Each sees the other's picture.
    auto *remote = qobject_cast<host::RtcVideoView *>(calls().getRemoteView());
    auto *local = qobject_cast<host::RtcVideoView *>(calls().getLocalView());
    QVERIFY(remote && local);
    QVERIFY(settle([&] { return !remote->currentFrame().isNull() && !local->currentFrame().isNull(); }));
    QCOMPARE(remote->currentFrame().size(), QSize(640, 480));
    // Counts above one show a steady flow: at 20 ms a packet, eleven packets are about 220 ms of
    // sound.
    QVERIFY(
        settle([&] { return bob.stats().videoFramesReceived > 5 && bob.stats().audioPacketsReceived > 10; }));
    QVERIFY(calls().state().isRemoteVideoEnabled);

    // Alice mutes: bob hears nothing more. What was already on its way may still arrive, later on a
    // busy machine; then the sound stops (unmuted, a packet comes every 20 ms).
    calls().toggleMute();
    QVERIFY(calls().state().isMuted);
    qint64 heard = bob.stats().audioPacketsReceived;
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer waited;
    waited.start();
    // Each new packet restarts quiet but not waited. The loop ends after 600 ms of silence, the
    // room of 30 packets, or after 20 s if sound keeps coming; the check below tells the two
    // apart.
    while (quiet.elapsed() < 600 && waited.elapsed() < 20'000) {
        QTest::qWait(20);
        if (const qint64 now = bob.stats().audioPacketsReceived; now != heard) {
            heard = now;
            quiet.restart();
        }
    }
    QVERIFY2(quiet.elapsed() >= 600, "the sound went on after the mute");

    // A minute and five seconds later she hangs up.
    m_clock->advance(65s);
    // Alice's uid is read while she is still a member of the channel, as hanging up takes her out.
    // 0 means that no other member was found.
    const int aliceUid = [&] {
        for (int uid : desk().room()->members(channel)) {
            if (uid != bob.localUid()) {
                return uid;
            }
        }
        return 0;
    }();
    QCoro::waitFor(calls().endCall());
    QVERIFY(settle([this] { return calls().state().state == CallState::Idle; }));
    QCOMPARE(desk().call(id)->state, server::CallDesk::State::Ended);
    QVERIFY(settle([&] { return bobLost == QList<int>{aliceUid}; }));

    // The record is in the conversation, for both.
    const server::Backend::Chat *chat = m_app->server().backend().chat(m_chat);
    QVERIFY(chat && !chat->messages.empty());
    // The 65 s were added while the call was connected, hence 01:05. A last message without text
    // gives an empty string and fails the comparison.
    QCOMPARE(QString::fromStdString(chat->messages.back().content.value("text", std::string())),
             u"视频通话 通话时长 01:05"_s);
    QCoro::waitFor(bob.leaveChannel());
}

NIMBREL_TEST_MAIN(TestAppCallMedia)
#include "tst_app_call_media.moc"
