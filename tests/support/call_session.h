#pragma once

// Alice signed in against the local server with a fake RTC engine and a fake audio player, and Bob
// signed in on the same server, for the call screens' tests: Bob's side is played through the
// server's call desk, whose pushes reach alice's real WebSocket; time runs on the manual clock.
//
//   CallSession s;
//   QVERIFY(s.connect());
//   QVERIFY(s.bobCalls(u"video"_s));          // alice's call service rings
//   QVERIFY(s.startCall(CallType::Voice));    // alice calls Bob: outgoing
//   QVERIFY(s.bobAnswers(7));                 // ... connected, the peer is 7 in the channel

#include "support/fake_audio_player.h"
#include "support/fake_rtc_engine.h"
#include "support/signed_in_account.h"

#include "support/server/call_routes.h"

#include <core/services/call_service.h>

#include <QString>

#include <optional>

namespace nimbrel::test {

class CallSession {
public:
    CallSession();

    SignedInAccount account{QStringLiteral("alice")};
    FakeRtcEngineService *rtc = nullptr;
    FakeAudioPlayer *audio = nullptr;
    QString bob;
    QString bobToken;

    server::CallDesk &desk();
    CallService &calls();
    const CallServiceState &state();
    FakeRtcEngine *engine();

    // The WebSocket is open (calls ring only then).
    bool connect();
    // Bob calls alice; the call's id once alice's service rings, else 0.
    qint64 bobCalls(const QString &type = QStringLiteral("voice"));
    void bobCancels();
    // Alice calls Bob; true once the call is placed (outgoing).
    bool startCall(CallType type);
    // Bob answers alice's call (connecting); with a peer number the peer joins too (connected).
    bool bobAnswers(std::optional<int> peer = std::nullopt);
    // Alice answers the ringing call and the peer joins: connected.
    bool aliceAnswers(int peer);
    bool until(const std::function<bool()> &condition);
    // Lets queued calls and zero-delay timers run.
    void settle();
};

} // namespace nimbrel::test
