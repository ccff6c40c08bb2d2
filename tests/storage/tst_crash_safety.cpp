#include "support/test_main.h"

#include <core/services/storage/local_database.h>
#include <core/services/storage/sqlite_store.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace nimbrel::storage;

namespace {

constexpr int kMessagesPerTransaction = 400;
constexpr int kRounds = 8;
constexpr int kFirstCommitTimeoutMs = 10000;
const QString kBatchChat = u"batch"_s;
const QString kCounterId = u"counter"_s;

template <typename T> T crashSafetyWait(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// Every transaction replaces the whole batch of messages and moves the counter on: a store that
// shows anything but one complete batch matching its counter was torn by the crash (or by a purge
// of the batches before it cut short).
WriteBatch transaction(qint64 round)
{
    QList<MessageModel> messages;
    for (int k = 0; k < kMessagesPerTransaction; ++k) {
        MessageModel m;
        m.id = u"r%1-%2"_s.arg(round).arg(k);
        m.chatId = kBatchChat;
        m.content = u"round %1"_s.arg(round);
        m.senderId = u"writer"_s;
        m.senderName = u"Writer"_s;
        messages.append(m);
    }
    ChatModel counter;
    counter.id = kCounterId;
    counter.name = u"Counter"_s;
    counter.unreadCount = round;

    WriteBatch batch;
    TxnCollection<MessageModel> messageModels(&batch);
    messageModels.deleteWhere(MessageModelQuery().chatIdEqualTo(kBatchChat));
    messageModels.putAll(messages);
    TxnCollection<ChatModel>(&batch).put(counter);
    return batch;
}

// Runs in the child: commits transactions as fast as it can, reporting each commit on the pipe.
[[noreturn]] void runWriter(const QString &directory, int committedFd)
{
    auto opened = SqliteStore::open(directory, u"default"_s, LocalDatabase::schemas());
    if (!opened.ok())
        _exit(2);
    qint64 round = 0;
    QueryDefinition counterQuery = ChatModelQuery().idEqualTo(kCounterId).definition();
    opened.value()->select(counterQuery, [&round](qint64 key, QByteArrayView bytes) {
        round = decodeRecord<ChatModel>(key, bytes).value().unreadCount;
        return StoreStatus();
    });
    for (;;) {
        ++round;
        if (!opened.value()->execute(transaction(round)).ok())
            _exit(3);
        if (::write(committedFd, &round, sizeof round) != sizeof round)
            _exit(4);
        // The batch the transaction replaced is purged in steps, which the kill may cut short too.
        if (!opened.value()->purgeStep().ok())
            _exit(5);
    }
}

} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedWriterLeavesTheLastCommittedState();
};

void TestCrashSafety::killedWriterLeavesTheLastCommittedState()
{
    QTemporaryDir dir;
    qint64 highest = 0;
    for (int round = 0; round < kRounds; ++round) {
        int committed[2];
        QVERIFY(pipe(committed) == 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(committed[0]);
            runWriter(dir.path(), committed[1]);
        }
        ::close(committed[1]);
        // The kill comes after the writer's first commit (a slow build, one under the sanitizers,
        // reaches it later), a little later in each round.
        qint64 first = -1;
        pollfd ready{committed[0], POLLIN, 0};
        if (poll(&ready, 1, kFirstCommitTimeoutMs) == 1 &&
            ::read(committed[0], &first, sizeof first) != sizeof first) {
            first = -1;
        }
        usleep(useconds_t(round * 23000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        QVERIFY2(WIFSIGNALED(status), "the writer stopped on its own");

        qint64 last = first;
        for (qint64 value = 0; ::read(committed[0], &value, sizeof value) == sizeof value;) {
            last = value;
        }
        ::close(committed[0]);

        const StoreResult<LocalDatabase *> opened = crashSafetyWait(LocalDatabase::open(dir.path()));
        QVERIFY2(opened.ok(), qPrintable(opened.error()));
        LocalDatabase *db = opened.value();
        const auto counter = crashSafetyWait(db->chatModels().query().idEqualTo(kCounterId).findAll());
        QVERIFY(counter.ok());
        const qint64 stored = counter.value().isEmpty() ? 0 : counter.value()[0].unreadCount;
        // The commit reported last is there; the one in flight at the kill is there whole or not at all.
        QVERIFY2(stored == last || stored == last + 1 || (last < 0 && stored <= highest + 1),
                 qPrintable(u"stored %1, last reported %2"_s.arg(stored).arg(last)));
        QVERIFY(stored >= highest);
        const auto batch = crashSafetyWait(db->messageModels().query().chatIdEqualTo(kBatchChat).findAll());
        QVERIFY(batch.ok());
        QCOMPARE(batch.value().size(), stored == 0 ? 0 : kMessagesPerTransaction);
        for (const MessageModel &m : batch.value()) {
            QCOMPARE(m.content, u"round %1"_s.arg(stored));
        }
        highest = stored;
        QVERIFY(crashSafetyWait(db->close()));
    }
    QVERIFY2(highest > 0, "the writer never committed: the kill came too early to test anything");
}

NIMBREL_TEST_MAIN(TestCrashSafety)
#include "tst_crash_safety.moc"
