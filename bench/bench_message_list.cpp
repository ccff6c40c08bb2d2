// The message list of one conversation under load:
//  - mergePageIntoLongList: a page of 30 (half of it copies of listed messages, half older ones)
//    merged into a list of 10,000 messages, as scrolling far back does (budget: 2 ms); the list
//    merges into its settled list (mergeIntoSettled); fullMergeOfLongList is the whole rule run
//    over the joined list, for comparison;
//  - newMessageBurst: 1,000 "new_message" frames dispatched into a shown list of 2,000 messages
//    with 20 rows watching their own message, each arrival stored and reported read as in the
//    application (budget: 250 ms of GUI-thread time for the burst).
//
// The burst reports the CPU time of the GUI thread (the benchmark's thread); the store writes run
// on the store's own thread and the read reports go to a closed port on loopback.

#include "bench_main.h"

#include <core/platform/plugin_registry.h>
#include <core/services/api/websocket_provider.h>
#include <core/services/storage/local_db.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <features/chat/providers/message_list_order.h>
#include <features/chat/providers/message_list_provider.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using nimbrel::Json;
using nimbrel::MessageItem;

constexpr int kLongList = 10000;
constexpr int kPage = 30;
constexpr int kOpenList = 2000;
constexpr int kBurst = 1000;
constexpr int kWatchedRows = 20;
const QString kChatId = u"c-bench"_s;
const QDateTime kStart(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);

MessageItem listed(qint64 seq)
{
    return MessageItem(
        {.id = u"m-%1"_s.arg(seq),
         .clientMsgId = seq % 3 == 0 ? std::optional<QString>(u"e-%1"_s.arg(seq)) : std::nullopt,
         .chatId = kChatId,
         .senderId = u"u-%1"_s.arg(seq % 5),
         .senderName = u"Member %1"_s.arg(seq % 5),
         .content = u"Message number %1 with a little text"_s.arg(seq),
         .createdAt = kStart.addSecs(seq * 30),
         .seq = seq});
}

struct LongListAndPage {
    QList<MessageItem> list;
    QList<MessageItem> page;

    LongListAndPage()
    {
        QList<MessageItem> items;
        items.reserve(kLongList);
        for (qint64 seq = kLongList + kPage; seq > kPage; --seq) {
            items.append(listed(seq));
        }
        list = nimbrel::reconcileMessages(items);
        for (qint64 seq = kPage + kPage / 2; seq > kPage / 2; --seq) {
            page.append(listed(seq));
        }
    }
};

void mergePageIntoLongList(benchmark::State &state)
{
    const LongListAndPage input;
    for (auto _ : state) {
        nimbrel::SettledMerge merged = nimbrel::mergeIntoSettled(input.list, input.page);
        benchmark::DoNotOptimize(merged);
        if (merged.items.size() != kLongList + kPage / 2 || !merged.settled) {
            state.SkipWithError("the page did not merge");
            break;
        }
    }
}
BENCHMARK(mergePageIntoLongList)->Unit(benchmark::kMillisecond);

void fullMergeOfLongList(benchmark::State &state)
{
    const LongListAndPage input;
    for (auto _ : state) {
        QList<MessageItem> merged = nimbrel::reconcileMessages(input.list + input.page);
        benchmark::DoNotOptimize(merged);
        if (merged.size() != kLongList + kPage / 2) {
            state.SkipWithError("the page did not merge");
            break;
        }
    }
}
BENCHMARK(fullMergeOfLongList)->Unit(benchmark::kMillisecond);

Json frame(qint64 seq)
{
    return Json{{"type", "new_message"},
                {"seq", seq},
                {"message",
                 {{"id", seq},
                  {"msg_id", "m-" + std::to_string(seq)},
                  {"chat_id", kChatId.toStdString()},
                  {"seq", seq},
                  {"sender_id", "u-" + std::to_string(seq % 5)},
                  {"sender_name", "Member " + std::to_string(seq % 5)},
                  {"sender_avatar", "/uploads/avatar/" + std::to_string(seq % 5) + ".jpg"},
                  {"type", 1},
                  {"content", {{"text", "Arriving message " + std::to_string(seq) + " 😀"}}},
                  {"reactions", Json::array()},
                  {"status", 1},
                  {"created_at", "2026-03-01T10:15:30.123Z"}}}};
}

// The application's pieces the list needs, for one run.
struct OpenConversation {
    nimbrel::PluginRegistry platform;
    QTemporaryDir directory;
    std::unique_ptr<nimbrel::ProviderContainer> container;
    nimbrel::Watch<nimbrel::MessageListNotifier> list;
    std::vector<nimbrel::Watch<nimbrel::MessageByIdNotifier>> rows;

    explicit OpenConversation(bool shown)
    {
        nimbrel::setPlatform(&platform);
        QCoro::waitFor(nimbrel::storage::openLocalDbWithRecovery(directory.path()));
        container = std::make_unique<nimbrel::ProviderContainer>();
        list = container->watch(nimbrel::messageListProvider(kChatId));
        nimbrel::WSHandlerRegistry &registry = container->read(nimbrel::webSocketServiceProvider).registry();
        for (qint64 seq = 1; seq <= kOpenList; ++seq) {
            registry.dispatch(frame(seq));
        }
        for (qint64 seq = kOpenList; seq > kOpenList - kWatchedRows; --seq) {
            rows.push_back(container->watch(nimbrel::messageByIdProvider({kChatId, u"m-%1"_s.arg(seq)})));
        }
        list->setActive(shown);
        QCoreApplication::processEvents();
    }

    ~OpenConversation()
    {
        rows.clear();
        list.reset();
        container.reset();
        QCoreApplication::processEvents();
        if (nimbrel::storage::LocalDatabase *db = nimbrel::storage::localDb()) {
            QCoro::waitFor(db->close());
        }
        nimbrel::setPlatform(nullptr);
    }
};

void newMessageBurst(benchmark::State &state)
{
    QList<Json> burst;
    for (qint64 seq = kOpenList + 1; seq <= kOpenList + kBurst; ++seq) {
        burst.append(frame(seq));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto open = std::make_unique<OpenConversation>(state.range(0) != 0);
        nimbrel::WSHandlerRegistry &registry =
            open->container->read(nimbrel::webSocketServiceProvider).registry();
        state.ResumeTiming();
        for (const Json &f : std::as_const(burst)) {
            registry.dispatch(f);
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (open->list->state().size() != kOpenList + kBurst) {
            state.SkipWithError("the burst did not arrive");
        }
        open.reset();
        state.ResumeTiming();
    }
}
// 1: shown (every arrival reported read), 0: left within the release delay (none reported).
BENCHMARK(newMessageBurst)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // Read reports go to a closed port: they fail at once, as the list never waits for them.
    return nimbrel::bench::runMain(
        argc, argv, {.app = nimbrel::bench::App::Core, .apiHost = nimbrel::bench::kClosedPort}, [] {
            QCoreApplication::setApplicationName(QStringLiteral("NimbrelBench"));
            benchmark::RunSpecifiedBenchmarks();
        });
}
