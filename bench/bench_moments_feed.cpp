// The moments feed holding 2,000 moments, with a structure watcher and 30 cards each following
// its moment, as the feed screen watches them:
//
//   Like          the optimistic step of a like: the new list, the structure hash, the one card
//                 notified, and the request handed to the network (the server holds it)
//   AppendPage    a further page of 20 with two moments already listed, de-duplicated and appended,
//                 with the new structure hash and index of ids
//
// Budgets (0.5 ms each) are checked by the reader; the program only measures.

#include "server_world.h"
#include "support/server/server_reply.h"

#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <features/moments/models/moment_json.h>
#include <features/moments/models/moment_list.h>
#include <features/moments/providers/moment_provider.h>

#include <QApplication>
#include <QElapsedTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kMoments = 2000;
constexpr int kCards = 30;
constexpr int kPageSize = 20;
constexpr qint64 kSettleLimitMs = 10000;
const QDateTime kNewest(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);

Json momentEntry(const QString &id, int i)
{
    Json media = Json::array();
    for (int k = 0; k < i % 4; ++k) {
        media.push_back(u"/uploads/image/%1-%2.png"_s.arg(i).arg(k));
    }
    return {{"id", id},
            {"user_id", u"user-%1"_s.arg(i % 50)},
            {"user_name", u"Person %1"_s.arg(i % 50)},
            {"user_avatar", u"/uploads/avatar/%1.png"_s.arg(i % 50)},
            {"content", u"Moment number %1 with a line or two of text about the day"_s.arg(i)},
            {"content_type", media.empty() ? 1 : 2},
            {"media_urls", media},
            {"topics", {"life"}},
            {"visibility", 1},
            {"created_at", formatIsoTime(kNewest.addSecs(-600 * i))},
            {"like_count", i % 17},
            {"comment_count", i % 5},
            {"is_liked", i % 3 == 0}};
}

struct World : bench::ServerWorld {
    World()
    {
        Json list = Json::array();
        for (int i = 0; i < kMoments; ++i) {
            list.push_back(momentEntry(u"m%1"_s.arg(i), i));
        }
        server.override("GET", u"/moment/list"_s, server::ServerReply::ok({{"list", list}}));
        server.override("POST", u"/moment/:id/like"_s, server::ServerReply::hang());
        server.override("POST", u"/moment/:id/unlike"_s, server::ServerReply::hang());
        MomentNotifier &feed = container.read(momentProvider);
        QCoro::Task<> loading = feed.loadMoments();
        QCoro::waitFor(loading);
        loaded = feed.state().moments.size() == kMoments;
        structure = container.listen(momentsStructureProvider, [this](quint64) { ++structureChanges; });
        for (int i = 0; i < kCards; ++i) {
            cards.push_back(container.listen(momentByIdProvider(u"m%1"_s.arg(i * 3)),
                                             [this](const std::optional<Moment> &) { ++cardChanges; }));
        }
    }

    bool loaded = false;
    Subscription structure;
    std::vector<Subscription> cards;
    int structureChanges = 0;
    int cardChanges = 0;
};

World &world()
{
    static World *w = new World();
    return *w;
}

// Answers the likes as they reach the server (the client sends a few at a time) until every task
// has ended.
void settleLikes(World &w, std::vector<QCoro::Task<>> &pending)
{
    QElapsedTimer waited;
    waited.start();
    const auto ended = [&pending] {
        return std::all_of(pending.begin(), pending.end(),
                           [](const QCoro::Task<> &task) { return task.isReady(); });
    };
    while (!ended() && waited.elapsed() < kSettleLimitMs) {
        w.server.releaseHanging(server::ServerReply::ok());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    pending.clear();
}

void BM_Like(benchmark::State &state)
{
    World &w = world();
    if (!w.loaded) {
        state.SkipWithError("the feed was not loaded");
        return;
    }
    MomentNotifier &feed = w.container.read(momentProvider);
    // Counted afresh for each run: the world outlives the repetitions.
    w.structureChanges = 0;
    w.cardChanges = 0;
    std::vector<QCoro::Task<>> pending;
    int next = 0;
    for (auto _ : state) {
        // Each like goes to a watched card the in-flight guard has not seen yet.
        const QString id = u"m%1"_s.arg((next++ % kCards) * 3);
        if (next % kCards == 0) {
            state.PauseTiming();
            settleLikes(w, pending);
            state.ResumeTiming();
        }
        QElapsedTimer timer;
        timer.start();
        pending.push_back(feed.toggleLike(id));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    settleLikes(w, pending);
    state.counters["structure_changes"] = w.structureChanges;
    state.counters["cards_notified_per_like"] = double(w.cardChanges) / double(state.iterations());
}
BENCHMARK(BM_Like)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);

void BM_AppendPage(benchmark::State &state)
{
    World &w = world();
    const QList<Moment> &list = w.container.read(momentProvider).state().moments;
    Json entries = Json::array();
    for (int i = 0; i < kPageSize; ++i) {
        // Two of them were listed already.
        entries.push_back(momentEntry(i < 2 ? u"m%1"_s.arg(kMoments - 1 - i) : u"n%1"_s.arg(i), i));
    }
    const QList<Moment> page = *momentsFromJson(entries);
    for (auto _ : state) {
        QList<Moment> next = appendUnlisted(list, page);
        benchmark::DoNotOptimize(next);
        benchmark::DoNotOptimize(momentIdsHash(next));
        benchmark::DoNotOptimize(firstIndexById(next));
    }
}
BENCHMARK(BM_AppendPage)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
