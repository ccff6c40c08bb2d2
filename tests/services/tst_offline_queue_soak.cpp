/*
 * Runs the offline queue, its send handler and the REST client against a test server that refuses
 * or drops some sends, and checks that 1000 texts are each stored once. The first texts are queued
 * while the network is off; the main loop then tops up the queue, runs the event loop and, once
 * traffic goes quiet, either restores the network or moves the manual clock to the next timer. The
 * server override, the send callback and the loop share local counters and the connectivity
 * object, so the loop can tell a pending reply from a queue waiting for time to pass.
 */
#include "support/fake_connectivity.h"
#include "support/manual_clock.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/platform/plugin_registry.h>
#include <core/services/api/api_client.h>
#include <core/services/offline_message_queue.h>
#include <core/services/offline_send_handler.h>
#include <core/utils/json.h>
#include <json_preference_store.h>

#include <QElapsedTimer>

#include <random>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::Json;
using nimbrel::OfflineMessage;
using nimbrel::OfflineMessageQueue;
using nimbrel::QueuedText;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;

namespace {

constexpr int kMessages = 1000;
constexpr int kQueuedBeforeStart = 100;
constexpr int kQueuedPerRound = 5;
// New texts join while fewer than this many wait (the whole queue is stored at every change).
constexpr int kQueueWindow = 100;
// Failures the server makes up per message; the queue gives up at its fifth.
constexpr int kMaxInjectedFailures = 2;
// Compared with a draw from 0 to 99, so 30 means rolls 0 to 29.
constexpr int kFailurePercent = 30;
constexpr int kNetworkLossPercent = 3;
// Rounds without a new request after which virtual time moves on to the next timer.
constexpr int kIdleRounds = 10;
constexpr auto kSoakLimit = 240s;

} // namespace

class TestOfflineQueueSoak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyTextIsDeliveredExactlyOnce();
};

void TestOfflineQueueSoak::everyTextIsDeliveredExactlyOnce()
{
    // Declared before the platform, so the directory is removed only after the store that keeps
    // its file there has been destroyed.
    QTemporaryDir dir;
    nimbrel::test::ScopedManualClock clock;
    nimbrel::PluginRegistry platform;
    auto prefs = std::make_unique<nimbrel::host::JsonPreferenceStore>(dir.path() + u"/prefs.json"_s);
    // The platform takes ownership on the next line; this pointer is kept to read the stored list
    // at the end.
    nimbrel::PreferenceStore *store = prefs.get();
    platform.registerService(std::move(prefs));
    auto connectivity = std::make_unique<nimbrel::test::FakeConnectivity>(false);
    nimbrel::test::FakeConnectivity *net = connectivity.get();
    platform.registerService(std::move(connectivity));
    nimbrel::setPlatform(&platform);

    nimbrel::test::TestServer server;
    server->setLogging(false);
    const QString token = server.signIn(u"alice"_s);
    server.signIn(u"bob"_s);
    const QString chatId =
        server.backend().addPrivateChat(server.userId(u"alice"_s), server.userId(u"bob"_s));

    // The server fails some sends in every way it can: an error status, a business code, a
    // connection dropped before the message is stored, and one dropped after it was stored.
    std::mt19937 random(20261216);
    // Both ends are included, giving 100 equally likely values. The fixed seed repeats the same
    // draws in each run, but which message gets which draw depends on the order in which requests
    // arrive.
    std::uniform_int_distribution<int> percent(0, 99);
    QHash<QString, int> injected;
    int injectedTotal = 0;
    int networkLosses = 0;
    server->override("POST", u"/message/send"_s, [&](const ServerRequest &request) -> ServerReply {
        const QString id =
            QString::fromStdString(request.json.value_or(Json::object()).value("client_msg_id", ""));
        if (percent(random) < kNetworkLossPercent) {
            // The network stays off until the main loop finds a quiet round and turns it back on.
            net->setOnline(false);
            ++networkLosses;
        }
        const int roll = percent(random);
        // Once a message has had its two made-up failures, even a low roll falls through to the
        // normal route, so it can still get delivered.
        if (roll < kFailurePercent && injected[id] < kMaxInjectedFailures) {
            ++injected[id];
            ++injectedTotal;
            // The remainder picks the kind of failure: roll 8 gives a 500, roll 9 a busy envelope,
            // roll 10 a plain drop and roll 11 a drop after storing.
            switch (roll % 4) {
            case 0:
                return ServerReply::failure(500, 500, u"Internal server error"_s);
            case 1:
                return ServerReply::envelope(50301, u"busy"_s);
            case 2:
                return ServerReply::drop();
            default:
                // The message is stored but the client sees a lost connection and sends it again.
                // The second send carries the same client_msg_id, and the final count of one per
                // id fails if it is stored twice.
                server->routes().dispatch(request);
                return ServerReply::drop();
            }
        }
        return server->routes().dispatch(request).value_or(ServerReply::failure(404, 404, u"Not found"_s));
    });

    nimbrel::ApiClient api;
    api.setToken(token);
    int inFlight = 0;
    OfflineMessageQueue queue;
    queue.onSend = nimbrel::makeOfflineSendHandler([&](QueuedText text) -> QCoro::Task<qint64> {
        const Json body = {{"chat_id", text.chatId},
                           {"type", 1},
                           {"content", {{"text", text.text}}},
                           {"client_msg_id", text.clientMsgId}};
        const QString path = u"/message/send"_s;
        // Counts requests still waiting for a reply, so that the main loop gives them time before
        // it moves the clock.
        ++inFlight;
        auto postTask = api.post(path, body);
        const auto reply = co_await postTask;
        --inFlight;
        co_return reply.code;
    });
    QCoro::waitFor(queue.initialize());
    queue.setOwner(server.userId(u"alice"_s));

    int queued = 0;
    const auto queueSome = [&](int count) {
        // The second condition stops at the total, so a batch can be cut short but never passes
        // 1000.
        for (int i = 0; i < count && queued < kMessages; ++i, ++queued) {
            OfflineMessage m;
            m.id = u"echo-%1"_s.arg(queued);
            m.chatId = chatId;
            m.content = u"text %1"_s.arg(queued);
            m.createdAt = nimbrel::clock().now();
            m.ownerId = server.userId(u"alice"_s);
            QCoro::waitFor(queue.enqueue(m));
        }
    };
    queueSome(kQueuedBeforeStart);
    net->setOnline(true);

    QElapsedTimer elapsed;
    elapsed.start();
    qsizetype lastRequests = 0;
    int idle = 0;
    // An empty queue is not enough to stop: texts may still have to be added, or a pass may still
    // be running.
    while (queued < kMessages || !queue.items().isEmpty() || queue.isProcessing()) {
        // This limit is real time, not the manual clock, so a stalled queue ends the test instead
        // of looping forever.
        QVERIFY2(elapsed.elapsed() < std::chrono::milliseconds(kSoakLimit).count(),
                 qPrintable(u"%1 items left"_s.arg(queue.items().size())));
        // With 99 waiting, five more make 104, and nothing is added again until the number falls
        // below 100.
        if (queue.items().size() < kQueueWindow) {
            queueSome(kQueuedPerRound);
        }
        QTest::qWait(2);
        if (server->requests().size() != lastRequests) {
            lastRequests = server->requests().size();
            idle = 0;
            continue;
        }
        // With nothing in flight the first quiet round moves on at once. With a request pending,
        // nine quiet rounds are waited out and the tenth moves on.
        if (++idle < kIdleRounds && inFlight > 0) {
            continue;
        }
        idle = 0;
        // Coming back online takes a round of its own; the clock moves only while the network is
        // already on.
        if (!net->isOnline()) {
            net->setOnline(true);
        } else if (const auto due = clock.nextDue()) {
            clock.advance(*due);
        }
    }

    // Guards against a run that hardly tested anything. With a 30% chance, about 300 first and 90
    // second failures are expected, far above the bound.
    QVERIFY(injectedTotal > 100);
    QVERIFY(networkLosses > 5);
    QHash<QString, int> stored;
    for (const auto &message : server.backend().chat(chatId)->messages) {
        ++stored[message.clientMsgId];
        // Cutting the five characters of "echo-" leaves the number, so echo-42 must hold "text
        // 42".
        QCOMPARE(QString::fromStdString(message.content.value("text", "")),
                 u"text "_s + message.clientMsgId.mid(5));
    }
    // The size rules out unknown ids, and the loop below rules out missing and doubled ones.
    QCOMPARE(stored.size(), kMessages);
    for (int i = 0; i < kMessages; ++i) {
        QCOMPARE(stored.value(u"echo-%1"_s.arg(i)), 1);
    }
    QVERIFY(queue.items().isEmpty());
    // The fallback is a non-empty list, so a value that cannot be read fails here instead of
    // passing as an empty queue.
    QCOMPARE(store->getStringList(QString::fromLatin1(OfflineMessageQueue::kPreferenceKey)).valueOr({u"x"_s}),
             QStringList());
    // The platform is a local object, so the global pointer to it is cleared before it is
    // destroyed.
    nimbrel::setPlatform(nullptr);
}

NIMBREL_TEST_MAIN(TestOfflineQueueSoak)
#include "tst_offline_queue_soak.moc"
