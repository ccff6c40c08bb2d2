// A call between two engines of this process over loopback, through the local server's room, on
// the test sources (a tone clicking once a second, a 640×480 picture at 30 frames a second):
//
//   - accept → connected: from the answer (the callee's join) until both ends see the other;
//   - the first remote picture after connected, at each end;
//   - the frame rate received over 20 s;
//   - a click of the tone from the sender's microphone branch to the receiver's decoder;
//   - the processor time of both ends together over those 20 s.
//
// Each figure is printed with its budget; the program fails when one is over.
//
//   bench_call [--runs N] [--seconds S]

#include <gst_rtc_engine.h>

#include <core/services/api/api_config.h>
#include <core/utils/json.h>
#include <support/server/backend.h>
#include <support/server/call_routes.h>
#include <support/server/local_server.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <QCoroTask>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::Json;
using nimbrel::RtcChannelOptions;
using nimbrel::RtcEventHandler;
using nimbrel::host::GstRtcEngine;
using nimbrel::server::CallDesk;

namespace {

// Times calls between two engines that share this process, and its event loop, with the server.
// Several short calls give the connection and first picture times; one longer call then gives
// frame rate, click delay and processor load, as differences between readings taken at its start
// and end. World owns the server and the two users and hands out connected calls, each holding
// both ends. Waiting must go through the spin helpers or QCoro::waitFor, since callbacks arrive
// only while events are processed. The exit code is 0 only if each figure keeps its budget.
constexpr double kConnectBudgetMs = 1000;
constexpr double kFirstFrameBudgetMs = 500;
constexpr double kFrameRateBudget = 28;
constexpr double kClickBudgetMs = 150;
constexpr double kCpuBudgetCores = 1.5;

// The condition is tested before the clock, so one that already holds succeeds at once, and one
// that comes true during the last pass still counts. A slow event handler can stretch the wait
// beyond timeoutMs.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The condition never holds, so this runs for the full time and drops the result. A plain sleep
// would stop the event loop that the server and both ends depend on.
void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

// User plus system time of the whole process, all threads included, so it cannot be split between
// the two ends. Only the difference of two readings is of use.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct End {
    std::unique_ptr<GstRtcEngine> engine = std::make_unique<GstRtcEngine>();
    std::shared_ptr<RtcEventHandler> handler = std::make_shared<RtcEventHandler>();
    // Zero means that the other end has not been seen yet; connect() waits for both ends to leave
    // zero.
    qint64 joinedAt = 0;

    End()
    {
        // The callback keeps the address of this End, so an End must not be moved once built; Call
        // holds both through pointers for that reason.
        handler->onUserJoined = [this](int) { joinedAt = GstRtcEngine::mediaClockMs(); };
        engine->registerEventHandler(handler);
    }

    // The steps run in order and stop at the first that fails, so a false result can leave the
    // engine partly set up.
    bool start(const QString &appId)
    {
        return QCoro::waitFor(engine->initialize(appId, nimbrel::RtcChannelProfile::Communication)).ok() &&
               QCoro::waitFor(engine->enableAudio()).ok() && QCoro::waitFor(engine->enableVideo()).ok() &&
               QCoro::waitFor(engine->startPreview()).ok();
    }

    // Success means that this end is in the channel, not that it sees the other; joinedAt tells
    // that.
    bool join(const QString &token, const QString &channel)
    {
        return QCoro::waitFor(engine->joinChannel(
                                  token, channel, 0,
                                  RtcChannelOptions{.publishCameraTrack = true, .autoSubscribeVideo = true}))
            .ok();
    }
};

struct Call {
    std::unique_ptr<End> caller = std::make_unique<End>();
    std::unique_ptr<End> callee = std::make_unique<End>();
    qint64 acceptedAt = 0;
};

class World {
public:
    // The origin is read only after the server has started, and the users are added before their
    // ids are looked up, because the lookups are dereferenced unchecked.
    World()
    {
        m_backend.attach(m_server);
        m_server.setLogging(false);
        m_server.start();
        qputenv(nimbrel::ApiConfig::kApiHostVariable, m_server.origin().toUtf8());
        for (const QString &name : {u"alice"_s, u"bob"_s}) {
            m_backend.addUser({name, u"secret1"_s, name, {}, {}, {}});
        }
        m_alice = m_backend.userByUsername(u"alice"_s)->uuid;
        m_bob = m_backend.userByUsername(u"bob"_s)->uuid;
    }

    CallDesk &desk() { return CallDesk::of(m_backend); }

    // Alice calls, and joins, as the caller does when the call is placed; bob answers and joins.
    std::unique_ptr<Call> connect()
    {
        auto call = std::make_unique<Call>();
        desk().create(m_alice, Json{{"target_user_id", m_bob.toStdString()}, {"call_type", "video"}});
        const qint64 id = desk().lastCallId();
        const QString channel = desk().call(id)->channelName;
        // Both engines are started before the clock is read, so setting up audio, video and
        // preview is not part of the connection time.
        if (!call->caller->start(desk().appId()) || !call->callee->start(desk().appId()) ||
            !call->caller->join(desk().call(id)->tokens.value(m_alice), channel)) {
            return nullptr;
        }
        spinFor(300); // the caller waits in the channel while the call rings
        // Read just before the answer, so the span covers the desk's accept, the callee's join and
        // the wait until each end has seen the other. It is the same clock as joinedAt, so the two
        // can be subtracted.
        call->acceptedAt = GstRtcEngine::mediaClockMs();
        desk().accept(m_bob, QString(), Json{{"call_id", id}});
        if (!call->callee->join(desk().call(id)->tokens.value(m_bob), channel) ||
            !spinUntil([&] { return call->caller->joinedAt && call->callee->joinedAt; }, 10000)) {
            return nullptr;
        }
        return call;
    }

private:
    // Declared before the server and so destroyed after it, which keeps the backend alive as long
    // as the server it is attached to.
    nimbrel::server::Backend m_backend;
    nimbrel::server::LocalServer m_server;
    QString m_alice;
    QString m_bob;
};

// Works on a copy, so the caller's order is kept. With an even count it takes the upper of the two
// middle values: 10, 20, 30, 40 gives 30. An empty list gives 0.
double median(QList<double> values)
{
    if (values.isEmpty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A value equal to its budget passes, whichever way the limit points. The comparison uses the
// unrounded value, so 1000.04 against 1000 prints as 1000.0 and is still OVER.
bool report(const char *figure, double value, double budget, const char *unit, bool atLeast = false)
{
    const bool ok = atLeast ? value >= budget : value <= budget;
    std::printf("%-44s %8.1f %-6s budget %s %.1f %s  %s\n", figure, value, unit,
                atLeast ? ">=" : "<=", budget, unit, ok ? "ok" : "OVER");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before World or an engine exists, so every engine made below starts with it in place.
    qputenv(GstRtcEngine::kTestMediaVariable, "1");
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"runs"_s, u"Connections to time"_s, u"N"_s, u"5"_s});
    parser.addOption({u"seconds"_s, u"Length of the steady call"_s, u"S"_s, u"20"_s});
    parser.addHelpOption();
    parser.process(app);
    // Text that is not a number converts to 0 and is raised to 1. At least one run is needed, as
    // the slowest values below are read from lists that must not be empty.
    const int runs = std::max(1, parser.value(u"runs"_s).toInt());
    const int seconds = std::max(2, parser.value(u"seconds"_s).toInt());

    World world;
    QList<double> connects;
    QList<double> firstFrames;
    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<Call> call = world.connect();
        if (!call) {
            std::fprintf(stderr, "the call did not connect\n");
            return 1;
        }
        // The later end decides: accepted at 5000, seen at 5240 and 5310, the connection took 310
        // ms.
        connects.append(double(std::max(call->caller->joinedAt, call->callee->joinedAt) - call->acceptedAt));
        // Both stamps must be set before the subtraction below, since a stamp still at 0 would
        // give a large negative time.
        if (!spinUntil(
                [&] {
                    return call->caller->engine->stats().firstRemoteFrameAt &&
                           call->callee->engine->stats().firstRemoteFrameAt;
                },
                5000)) {
            std::fprintf(stderr, "no remote picture arrived\n");
            return 1;
        }
        for (const End *end : {call->caller.get(), call->callee.get()}) {
            const GstRtcEngine::Stats stats = end->engine->stats();
            firstFrames.append(double(stats.firstRemoteFrameAt - stats.peerConnectedAt));
        }
        // Both ends leave while events can still be processed, before the Call is destroyed and
        // the next run places a new one.
        QCoro::waitFor(call->callee->engine->leaveChannel());
        QCoro::waitFor(call->caller->engine->leaveChannel());
    }

    // The steady call.
    std::unique_ptr<Call> call = world.connect();
    if (!call) {
        std::fprintf(stderr, "the call did not connect\n");
        return 1;
    }
    spinFor(1000); // past the first key frame and the sound's start
    const GstRtcEngine::Stats before = call->callee->engine->stats();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    spinFor(seconds * 1000);
    // The measured time, not the requested one, is the divisor, because spinFor() can overrun.
    const double elapsed = double(wall.elapsed()) / 1000;
    // Processor seconds per second of wall time: 12 s used over 20 s is 0.6 cores.
    const double cores = (cpuSeconds() - cpuBefore) / elapsed;
    const GstRtcEngine::Stats after = call->callee->engine->stats();
    // The counter runs on from before the window, so the earlier reading is taken off: 600 more
    // frames in 20 s is 30 a second. Only the callee's reception is counted.
    const double fps = double(after.videoFramesReceived - before.videoFramesReceived) / elapsed;
    // Each click heard, against the last one sent before it.
    const QList<qint64> sent = call->caller->engine->stats().clicksSent;
    QList<double> clicks;
    for (qint64 heard : after.clicksHeard) {
        qint64 match = 0;
        // There is no early exit: the clicks are expected in sending order, so the last one that
        // fits is the latest. With clicks sent at 1000, 2000 and 3000, one heard at 2080 matches
        // 2000 and took 80 ms.
        for (qint64 s : sent) {
            if (s <= heard) {
                match = s;
            }
        }
        // A match of 0 means that no click was sent before this one was heard. The tone clicks
        // once a second, so a gap of 1000 ms or more has no believable source and is dropped.
        if (match && heard - match < 1000) {
            clicks.append(double(heard - match));
        }
    }
    // Has to come before the report, which dereferences the largest element of this list.
    if (clicks.isEmpty()) {
        std::fprintf(stderr, "no click was heard\n");
        return 1;
    }

    std::printf("bench_call: %d connections, then %.0f s of a 640x480 30 fps video call on loopback\n", runs,
                elapsed);
    bool ok = true;
    // The results are joined with &= and not &&, so the remaining figures are still measured
    // against their budgets and printed after one has failed.
    ok &= report("accept -> connected, median", median(connects), kConnectBudgetMs, "ms");
    ok &= report("accept -> connected, slowest", *std::max_element(connects.begin(), connects.end()),
                 kConnectBudgetMs, "ms");
    ok &= report("connected -> first remote frame, slowest",
                 *std::max_element(firstFrames.begin(), firstFrames.end()), kFirstFrameBudgetMs, "ms");
    ok &= report("frames received per second", fps, kFrameRateBudget, "fps", true);
    ok &= report("click heard at the other end, median", median(clicks), kClickBudgetMs, "ms");
    ok &= report("click heard at the other end, slowest", *std::max_element(clicks.begin(), clicks.end()),
                 kClickBudgetMs, "ms");
    ok &= report("processor, both ends", cores, kCpuBudgetCores, "cores");
    QCoro::waitFor(call->callee->engine->leaveChannel());
    QCoro::waitFor(call->caller->engine->leaveChannel());
    return ok ? 0 : 1;
}
