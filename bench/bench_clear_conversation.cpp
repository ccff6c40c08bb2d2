// Clearing one conversation's stored messages, as a user's profile does after the server cleared the
// conversation: 50,000 messages of one conversation deleted in one write transaction from a store of
// 200,000 messages over 400 conversations (the text index kept in step). Each iteration puts the
// 50,000 back first, outside the measured time. Budget (checked by the reader): 300 ms.
//
// What is timed ("Time"): the wall time of the awaited deletion, from the call until the caller has
// its answer (the messages are gone from every read and search from then on). Not timed: the purge
// the store runs afterwards on its own thread, which removes the deleted records and their text
// index rows in short steps; its wall time, from the answer until nothing waits for a purge, is the
// counter "purge_ms" (per iteration), measured before the next iteration puts the messages back.

#include "bench_main.h"

#include <core/services/storage/local_database.h>
#include <core/services/storage/sqlite_store.h>
#include <features/contacts/utils/stored_messages.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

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

// Watches the store's file on a connection of its own for deleted messages waiting for their purge.
class PurgeWatch {
public:
    explicit PurgeWatch(const QString &file)
    {
        sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        // A store that purges nothing later has no such table: nothing is ever waiting.
        sqlite3_prepare_v2(m_db, "SELECT EXISTS (SELECT 1 FROM \"MessageModel_purge\")", -1, &m_waiting,
                           nullptr);
    }
    ~PurgeWatch()
    {
        sqlite3_finalize(m_waiting);
        sqlite3_close(m_db);
    }
    PurgeWatch(const PurgeWatch &) = delete;
    PurgeWatch &operator=(const PurgeWatch &) = delete;

    // Waits until nothing waits for a purge; the milliseconds that took.
    double waitForPurge()
    {
        QElapsedTimer timer;
        timer.start();
        while (m_waiting && sqlite3_step(m_waiting) == SQLITE_ROW && sqlite3_column_int(m_waiting, 0) != 0) {
            sqlite3_reset(m_waiting);
            QThread::msleep(1);
        }
        if (m_waiting) {
            sqlite3_reset(m_waiting);
        }
        return double(timer.nsecsElapsed()) / 1e6;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_waiting = nullptr;
};

void BM_ClearConversation(benchmark::State &state)
{
    QTemporaryDir dir;
    LocalDatabase *store = wait(LocalDatabase::open(dir.filePath(u"store"_s), u"bench"_s)).value();
    const QList<MessageModel> others = otherMessages();
    const QList<MessageModel> target = targetMessages();
    wait(store->writeTxn([&others](WriteTxn &txn) { txn.messageModels().putAll(others); }));
    PurgeWatch purge(QDir(store->directory()).filePath(SqliteStore::databaseFileName(store->name())));
    double purgeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        wait(store->writeTxn([&target](WriteTxn &txn) { txn.messageModels().putAll(target); }));
        state.ResumeTiming();
        const StoreStatus status = wait(deleteStoredMessages(*store, kTarget));
        state.PauseTiming();
        purgeMs += purge.waitForPurge();
        state.ResumeTiming();
        if (!status.ok()) {
            state.SkipWithError("the deletion failed");
            break;
        }
    }
    state.counters["purge_ms"] = benchmark::Counter(purgeMs, benchmark::Counter::kAvgIterations);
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
