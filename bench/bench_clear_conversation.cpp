// Clearing one conversation's stored messages, as a user's profile does after the server cleared the
// conversation: 50,000 messages of one conversation deleted in one write transaction from a store of
// 200,000 messages over 400 conversations (the text index kept in step). Each iteration puts the
// 50,000 back first, outside the measured time. Budget (checked by the reader): 300 ms.

#include "bench_main.h"

#include <core/services/storage/local_database.h>
#include <features/contacts/utils/stored_messages.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace nimbrel;
using namespace nimbrel::storage;
using namespace Qt::StringLiterals;

namespace {

constexpr int kMessages = 200000;
constexpr int kCleared = 50000;
constexpr int kOtherConversations = 399;
constexpr qint64 kBaseMs = 1704067200000; // 2024-01-01
const QString kTarget = u"chat-target"_s;

template <typename T> T wait(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

MessageModel message(int i, const QString &chatId)
{
    MessageModel m;
    m.id = u"msg-%1"_s.arg(i);
    m.chatId = chatId;
    m.senderId = u"user-%1"_s.arg(i % 37);
    m.content = u"an ordinary line of chat, number %1, nothing to see"_s.arg(i);
    m.createdAt = QDateTime::fromMSecsSinceEpoch(kBaseMs + qint64(i) * 1000, Qt::UTC);
    m.seq = i + 1;
    m.status = MsgStatus::Sent;
    return m;
}

// Every fourth message is the target conversation's.
QList<MessageModel> targetMessages()
{
    QList<MessageModel> out;
    out.reserve(kCleared);
    for (int i = 0; i < kMessages; i += kMessages / kCleared) {
        out.append(message(i, kTarget));
    }
    return out;
}

QList<MessageModel> otherMessages()
{
    QList<MessageModel> out;
    out.reserve(kMessages - kCleared);
    for (int i = 0; i < kMessages; ++i) {
        if (i % (kMessages / kCleared) != 0) {
            out.append(message(i, u"chat-%1"_s.arg(i % kOtherConversations)));
        }
    }
    return out;
}

void BM_ClearConversation(benchmark::State &state)
{
    QTemporaryDir dir;
    LocalDatabase *store = wait(LocalDatabase::open(dir.filePath(u"store"_s), u"bench"_s)).value();
    const QList<MessageModel> others = otherMessages();
    const QList<MessageModel> target = targetMessages();
    wait(store->writeTxn([&others](WriteTxn &txn) { txn.messageModels().putAll(others); }));
    for (auto _ : state) {
        state.PauseTiming();
        wait(store->writeTxn([&target](WriteTxn &txn) { txn.messageModels().putAll(target); }));
        state.ResumeTiming();
        const StoreStatus status = wait(deleteStoredMessages(*store, kTarget));
        if (!status.ok()) {
            state.SkipWithError("the deletion failed");
            break;
        }
    }
    const auto left = wait(store->messageModels().query().chatIdEqualTo(kTarget).findAll());
    state.counters["left"] = left.ok() ? double(left.value().size()) : -1;
    wait(store->close());
}
BENCHMARK(BM_ClearConversation)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return bench::runMain(argc, argv, {.app = bench::App::Core});
}
