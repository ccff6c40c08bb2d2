// The conversation list with 2,000 conversations, each timed from the call to the published state:
//
//   FirstPaintFromStore   2,000 stored rows, the server's answer held back: the newest 200 painted
//                         from the local store (budget 50 ms)
//   ServerReply           a 2,000-row reply of the local server on loopback taken in whole: HTTP,
//                         JSON, the wire records, the rows, sorting and publishing (budget 30 ms);
//                         the store stays open as in the application, its conversation rows
//                         emptied before each iteration so that none is painted first
//   ProcessRows           the rows part of that alone: 2,000 wire records to rows, de-duplicated,
//                         sorted and compared with the published list
//
// Budgets are checked by the reader; the program only measures.

#include "bench_main.h"
#include "server_world.h"

#include <core/platform/plugin_registry.h>
#include <core/services/api/models/user_chat.h>
#include <core/services/storage/local_db.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/chat/providers/chat_row_mapping.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <functional>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 2000;
constexpr int kPinnedEvery = 50;
// As the server sends and the store keeps times: instants in UTC.
const QDateTime kNewest(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);

Json replyEntry(int i)
{
    return {{"id", 1000 + i},
            {"chat_id", u"chat-%1"_s.arg(i)},
            {"target_id", i % 3 == 0 ? Json(2000 + i) : Json()},
            {"target_uuid", i % 3 == 0 ? Json(u"user-%1"_s.arg(i)) : Json()},
            {"last_msg_text", u"the last line of conversation %1, as the list previews it"_s.arg(i)},
            {"last_msg_time", formatIsoTime(kNewest.addSecs(-37 * i))},
            {"last_msg_type", 1 + i % 13},
            {"last_msg_sender", u"Sender %1"_s.arg(i % 97)},
            {"last_msg_sender_id", 2000 + i % 97},
            {"unread_count", i % 7},
            {"is_pinned", i % kPinnedEvery == 0},
            {"is_muted", i % 11 == 0},
            {"name", u"Conversation %1"_s.arg(i)},
            {"avatar", ""},
            {"type", 1 + i % 3},
            {"member_count", i % 3 == 0 ? 2 : 40},
            {"status", 0},
            {"emoji_avatar", nullptr},
            {"nickname_color", i % 5 == 0 ? Json("name:3") : Json()}};
}

Json replyOfAllRows()
{
    Json list = Json::array();
    for (int i = 0; i < kRows; ++i) {
        list.push_back(replyEntry(i));
    }
    return list;
}

storage::ChatModel storedRow(int i)
{
    storage::ChatModel row;
    row.id = u"stored-%1"_s.arg(i);
    row.name = u"Stored conversation %1"_s.arg(i);
    row.lastMessage = u"a stored preview line %1"_s.arg(i);
    row.lastMessageTime = kNewest.addSecs(-53 * i);
    row.isPinned = i % kPinnedEvery == 0;
    row.unreadCount = i % 4;
    row.type = ChatType(i % 3);
    row.memberCount = 12;
    return row;
}

bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A local server, an open store and a container, as the application has them.
struct World : bench::ServerWorld {
    World()
    {
        QCoro::Task<storage::StoreResult<storage::LocalDatabase *>> opening =
            storage::openLocalDbWithRecovery(dir.path());
        opened = QCoro::waitFor(opening).ok();
    }

    // The benchmarks share the store and may run in any order (random interleaving): none closes
    // it, each sets up the rows it needs.
    bool fillStore()
    {
        QList<storage::ChatModel> rows;
        for (int i = 0; i < kRows; ++i) {
            rows.append(storedRow(i));
        }
        return write([&rows](storage::WriteTxn &txn) {
            txn.chatModels().clear();
            txn.chatModels().putAll(rows);
        });
    }

    bool emptyStore()
    {
        return write([](storage::WriteTxn &txn) { txn.chatModels().clear(); });
    }

    static bool write(const std::function<void(storage::WriteTxn &)> &body)
    {
        storage::LocalDatabase *db = storage::localDb();
        if (!db) {
            return false;
        }
        QCoro::Task<storage::StoreStatus> writing = db->writeTxn(body);
        return QCoro::waitFor(writing).ok();
    }

    QTemporaryDir dir;
    bool opened = false;
};

World &world()
{
    static World *w = new World();
    return *w;
}

void BM_FirstPaintFromStore(benchmark::State &state)
{
    World &w = world();
    if (!w.opened || !w.fillStore()) {
        state.SkipWithError("the local store could not be filled");
        return;
    }
    const int held = w.server.override("GET", u"/chat/list"_s, server::ServerReply::hang());
    for (auto _ : state) {
        ChatListNotifier &list = w.container.read(chatListProvider);
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<> loading = list.loadFromServer();
        if (!spinUntil([&] { return list.state().isInitialized; })) {
            state.SkipWithError("the stored rows were not painted");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(list.state().regularChats.size());
        spinUntil([&] { return w.server.hangingCount() > 0; });
        w.server.releaseHanging(server::ServerReply::envelope(5001, u"held"_s));
        QCoro::waitFor(loading);
        w.container.discard(chatListProvider);
        QCoreApplication::processEvents();
    }
    w.server.removeOverride(held);
}
BENCHMARK(BM_FirstPaintFromStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ServerReply(benchmark::State &state)
{
    World &w = world();
    const int reply =
        w.server.override("GET", u"/chat/list"_s, server::ServerReply::ok({{"list", replyOfAllRows()}}));
    for (auto _ : state) {
        // The mirror of the previous reply goes first, untimed.
        if (!w.opened || !w.emptyStore()) {
            state.SkipWithError("the local store could not be emptied");
            break;
        }
        ChatListNotifier &list = w.container.read(chatListProvider);
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<> loading = list.loadFromServer();
        QCoro::waitFor(loading);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (list.state().pinnedChats.size() + list.state().regularChats.size() != kRows) {
            state.SkipWithError("the reply was not taken in whole");
            break;
        }
        w.container.discard(chatListProvider);
        QCoreApplication::processEvents();
    }
    w.server.removeOverride(reply);
}
BENCHMARK(BM_ServerReply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ProcessRows(benchmark::State &state)
{
    const Json list = replyOfAllRows();
    QList<wire::UserChat> entries;
    for (const Json &e : list) {
        entries.append(*wire::UserChat::fromJson(e));
    }
    const std::optional<QString> me = u"2005"_s;
    QList<ChatItem> published;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        QList<ChatItem> pinned;
        QList<ChatItem> regular;
        QSet<QString> seen;
        for (const wire::UserChat &entry : entries) {
            if (seen.contains(entry.chatId)) {
                continue;
            }
            seen.insert(entry.chatId);
            ChatItem row = chatItemFromUserChat(entry, me, now);
            (row.isPinned ? pinned : regular).append(std::move(row));
        }
        sortNewestFirst(pinned);
        sortNewestFirst(regular);
        const bool changed = regular != published;
        benchmark::DoNotOptimize(changed);
        published = regular;
    }
}
BENCHMARK(BM_ProcessRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return nimbrel::bench::runMain(argc, argv);
}
