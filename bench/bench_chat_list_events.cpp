// A burst of server events on a conversation list of 500 rows: 1,000 "new_message" frames spread over
// the 500 conversations, each frame decoded and handed to the event registry as the WebSocket does,
// timed on the GUI thread (budget 200 ms for the burst):
//
//   NewMessageBurst            the handlers alone: each row moves to the head of its section with
//                              its new preview and count, and its alert is decided
//   NewMessageBurstWithWrites  the same, until the deferred writes of the 1,000 rows have been handed
//                              to the local store
//   NewMessageBurstWatchedRows the handlers while a view watches every row by id, as the list screen
//                              does
//
// The alert sound is silenced and the desktop notifications are not set up, so nothing reaches the
// desktop; everything before that runs. Budgets are checked by the reader; the program only measures.

#include "bench_main.h"
#include "support/server/backend.h"
#include "support/server/local_server.h"

#include <core/platform/plugin_registry.h>
#include <core/services/alert_feedback.h>
#include <core/services/api/websocket_provider.h>
#include <core/services/storage/local_db.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <features/chat/providers/chat_list_provider.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <vector>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 500;
constexpr int kFrames = 1000;
const QDateTime kStart(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);

class SilentFeedback final : public AlertFeedback {
public:
    void playSystemSound() override {}
    void haptic(HapticKind) override {}
};

Json listEntry(int i)
{
    return {{"chat_id", u"chat-%1"_s.arg(i)},
            {"name", u"Conversation %1"_s.arg(i)},
            {"type", 1 + i % 3},
            {"is_pinned", i % 50 == 0},
            {"is_muted", i % 11 == 0},
            {"unread_count", i % 7},
            {"last_msg_text", u"an earlier line of conversation %1"_s.arg(i)},
            {"last_msg_time", formatIsoTime(kStart.addSecs(-60 * i))}};
}

// The frames as they come over the wire, in text, so each is decoded as the WebSocket decodes it.
QList<QByteArray> burst(int round)
{
    QList<QByteArray> frames;
    frames.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const int chat = (i * 7) % kRows;
        const Json message{{"msg_id", u"r%1-m%2"_s.arg(round).arg(i)},
                           {"chat_id", u"chat-%1"_s.arg(chat)},
                           {"seq", 100 + i},
                           {"sender_id", u"user-%1"_s.arg(i % 13)},
                           {"sender_name", u"Sender %1"_s.arg(i % 13)},
                           {"type", 1},
                           {"content", {{"text", u"a message of the burst, number %1"_s.arg(i)}}},
                           {"created_at", formatIsoTime(kStart.addSecs(round * kFrames + i))}};
        const Json frame{
            {"type", "new_message"}, {"seq", i}, {"chat_id", message["chat_id"]}, {"message", message}};
        frames.append(QByteArray::fromStdString(frame.dump()));
    }
    return frames;
}

// Lets the deferred writes of a round go before the next round.
void drain()
{
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// A local server answering the list with 500 rows, an open store and a container.
struct World {
    World()
    {
        backend.attach(server);
        server.setLogging(false);
        server.start();
        qputenv("NIMBREL_API_HOST", server.origin().toUtf8());
        Json list = Json::array();
        for (int i = 0; i < kRows; ++i) {
            list.push_back(listEntry(i));
        }
        server.override("GET", u"/chat/list"_s, server::ServerReply::ok({{"list", list}}));
        setPlatform(&platform);
        setProviderContainer(&container);
        setAlertFeedback(&feedback);
        QCoro::Task<storage::StoreResult<storage::LocalDatabase *>> opening =
            storage::openLocalDbWithRecovery(dir.path());
        opened = QCoro::waitFor(opening).ok();
    }

    // A list of 500 rows, freshly loaded.
    ChatListNotifier &freshList()
    {
        container.discard(chatListProvider);
        QCoreApplication::processEvents();
        ChatListNotifier &list = container.read(chatListProvider);
        QCoro::waitFor(list.loadFromServer());
        return list;
    }

    QTemporaryDir dir;
    server::Backend backend;
    server::LocalServer server;
    PluginRegistry platform;
    ProviderContainer container;
    SilentFeedback feedback;
    bool opened = false;
};

World &world()
{
    static World *w = new World();
    return *w;
}

// Decodes and dispatches the frames; the time it took.
double dispatchAll(World &w, const QList<QByteArray> &frames)
{
    WSHandlerRegistry &registry = w.container.read(webSocketServiceProvider).registry();
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray &text : frames) {
        if (const std::optional<Json> frame = parseJson(text)) {
            registry.dispatch(*frame);
        }
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// The newest row shows the burst's last message.
bool settled(const ChatListNotifier &list)
{
    const QList<ChatItem> &rows = list.state().regularChats;
    return !rows.isEmpty() && rows.first().lastMessage.value_or(QString()).contains(u"burst"_s);
}

void BM_NewMessageBurst(benchmark::State &state)
{
    World &w = world();
    int round = 0;
    for (auto _ : state) {
        ChatListNotifier &list = w.freshList();
        const QList<QByteArray> frames = burst(++round);
        state.SetIterationTime(dispatchAll(w, frames));
        if (list.state().allChats().size() != kRows || !settled(list)) {
            state.SkipWithError("the burst was not taken");
            break;
        }
        drain();
    }
}
BENCHMARK(BM_NewMessageBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NewMessageBurstWithWrites(benchmark::State &state)
{
    World &w = world();
    if (!w.opened) {
        state.SkipWithError("the local store could not be opened");
        return;
    }
    int round = 100;
    for (auto _ : state) {
        w.freshList();
        const QList<QByteArray> frames = burst(++round);
        QElapsedTimer timer;
        timer.start();
        dispatchAll(w, frames);
        // The deferred writes start on the next turns of the event loop, one after another.
        for (int i = 0; i < kFrames * 3; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_NewMessageBurstWithWrites)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NewMessageBurstWatchedRows(benchmark::State &state)
{
    World &w = world();
    int round = 200;
    for (auto _ : state) {
        ChatListNotifier &list = w.freshList();
        std::vector<Watch<ChatByIdNotifier>> rows;
        rows.reserve(kRows);
        for (const ChatItem &row : list.state().allChats()) {
            rows.push_back(w.container.watch(chatByIdProvider(row.id)));
        }
        const QList<QByteArray> frames = burst(++round);
        state.SetIterationTime(dispatchAll(w, frames));
        if (!settled(list)) {
            state.SkipWithError("the burst was not taken");
            break;
        }
        rows.clear();
        drain();
    }
}
BENCHMARK(BM_NewMessageBurstWatchedRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return nimbrel::bench::runMain(argc, argv);
}
