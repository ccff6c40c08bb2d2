// Rates of the local store against plain SQLite with a minimal schema, on 100,000 messages:
// putting them all in one transaction, reading the newest 30 of one conversation, and the
// case-insensitive content search (newest 50 matches). The program prints the ratio of each store
// operation to its plain-SQLite counterpart after the usual table.
//
// The "Direct" variants run the engine on the calling thread; the difference to the plain variants
// is what the store's own thread (the hop there and back) costs per call.

#include <core/services/storage/local_database.h>
#include <core/services/storage/sqlite_store.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>

using namespace nimbrel::storage;
using namespace Qt::StringLiterals;

namespace {

constexpr int kMessages = 100000;
constexpr int kConversations = 500;
constexpr int kNeedleEvery = 1000; // 100 of the 100,000 messages contain the searched word
constexpr int kPage = 30;
constexpr int kSearchLimit = 50;
const QString kReadChat = u"chat-250"_s;
const QString kNeedle = u"NEEDLE"_s;
const qint64 kBaseMs = 1704067200000; // 2024-01-01

template <typename T> T wait(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

const QList<MessageModel> &messages()
{
    static const QList<MessageModel> all = [] {
        QList<MessageModel> out;
        out.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            MessageModel m;
            m.id = u"msg-%1"_s.arg(i);
            m.chatId = u"chat-%1"_s.arg(i % kConversations);
            m.senderId = u"user-%1"_s.arg(i % 37);
            m.senderName = u"User %1"_s.arg(i % 37);
            m.content = i % kNeedleEvery == 0
                            ? u"found the needle in message %1"_s.arg(i)
                            : u"an ordinary line of chat, number %1, nothing to see"_s.arg(i);
            m.createdAt = QDateTime::fromMSecsSinceEpoch(kBaseMs + qint64(i) * 1000, Qt::UTC);
            m.seq = i + 1;
            m.status = MsgStatus::Sent;
            out.append(m);
        }
        return out;
    }();
    return all;
}

// Plain SQLite: key, the three columns the operations need, one index.
class PlainStore {
public:
    explicit PlainStore(const QString &path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("CREATE TABLE IF NOT EXISTS m (id INTEGER PRIMARY KEY, chatId TEXT, createdAt INTEGER, content "
             "TEXT)");
        exec("CREATE INDEX IF NOT EXISTS m_chat ON m (chatId, createdAt)");
    }
    ~PlainStore() { sqlite3_close_v2(m_db); }

    void putAll(const QList<MessageModel> &list)
    {
        exec("BEGIN IMMEDIATE");
        sqlite3_stmt *s = prepare("INSERT OR REPLACE INTO m VALUES (?1, ?2, ?3, ?4)");
        for (const MessageModel &m : list) {
            const QByteArray chat = m.chatId.toUtf8();
            const QByteArray content = m.content.toUtf8();
            sqlite3_bind_int64(s, 1, m.storeId());
            sqlite3_bind_text(s, 2, chat.constData(), int(chat.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s, 3, m.createdAt.toMSecsSinceEpoch() * 1000);
            sqlite3_bind_text(s, 4, content.constData(), int(content.size()), SQLITE_STATIC);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        exec("COMMIT");
    }

    struct Row {
        qint64 key;
        QString chatId;
        qint64 createdAt;
        QString content;
    };

    QList<Row> query(const char *sql, const QByteArray &param, int limit)
    {
        sqlite3_stmt *&s = m_statements[sql];
        if (!s)
            s = prepare(sql);
        sqlite3_bind_text(s, 1, param.constData(), int(param.size()), SQLITE_STATIC);
        sqlite3_bind_int(s, 2, limit);
        QList<Row> rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            rows.append({sqlite3_column_int64(s, 0),
                         QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1))),
                         sqlite3_column_int64(s, 2),
                         QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 3)))});
        }
        sqlite3_reset(s);
        return rows;
    }

    void release()
    {
        for (auto &[sql, s] : m_statements)
            sqlite3_finalize(s);
        m_statements.clear();
    }

private:
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
        return s;
    }

    sqlite3 *m_db = nullptr;
    std::map<const char *, sqlite3_stmt *> m_statements;
};

const char *kPlainNewest =
    "SELECT id, chatId, createdAt, content FROM m WHERE chatId = ?1 ORDER BY createdAt DESC LIMIT ?2";
const char *kPlainSearch = "SELECT id, chatId, createdAt, content FROM m WHERE content LIKE '%' || ?1 || '%' "
                           "ORDER BY createdAt DESC LIMIT ?2";

// Fixtures with the 100,000 messages, built once.
struct Fixtures {
    QTemporaryDir dir;
    LocalDatabase *store = nullptr;
    std::shared_ptr<SqliteStore> direct;
    std::unique_ptr<PlainStore> plain;

    Fixtures()
    {
        store = wait(LocalDatabase::open(dir.filePath(u"async"_s), u"bench"_s)).value();
        const QList<MessageModel> &all = messages();
        wait(store->writeTxn([&all](WriteTxn &txn) { txn.messageModels().putAll(all); }));

        direct = SqliteStore::open(dir.filePath(u"direct"_s), u"bench"_s, LocalDatabase::schemas()).value();
        WriteBatch batch;
        TxnCollection<MessageModel>(&batch).putAll(all);
        direct->execute(batch);

        plain = std::make_unique<PlainStore>(dir.filePath(u"plain.sqlite"_s));
        plain->putAll(all);
    }
};

Fixtures &fixtures()
{
    static Fixtures f;
    return f;
}

void BM_Put100k_Store(benchmark::State &state)
{
    const QList<MessageModel> &all = messages();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        LocalDatabase *db = wait(LocalDatabase::open(dir.path(), u"put%1"_s.arg(round++))).value();
        state.ResumeTiming();
        const StoreStatus written =
            wait(db->writeTxn([&all](WriteTxn &txn) { txn.messageModels().putAll(all); }));
        state.PauseTiming();
        if (!written.ok())
            state.SkipWithError(qPrintable(written.error()));
        wait(db->close());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_Put100k_Store)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Put100k_Sqlite(benchmark::State &state)
{
    const QList<MessageModel> &all = messages();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto plain = std::make_unique<PlainStore>(dir.filePath(u"plain.sqlite"_s));
        state.ResumeTiming();
        plain->putAll(all);
        state.PauseTiming();
        plain.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_Put100k_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Newest30_Store(benchmark::State &state)
{
    LocalDatabase *db = fixtures().store;
    for (auto _ : state) {
        auto page = wait(db->messageModels()
                             .query()
                             .chatIdEqualTo(kReadChat)
                             .sortByCreatedAtDesc()
                             .limit(kPage)
                             .findAll());
        if (page.value().size() != kPage)
            state.SkipWithError("wrong page size");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_Newest30_Store)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Newest30_Direct(benchmark::State &state)
{
    SqliteStore &store = *fixtures().direct;
    const QueryDefinition definition =
        MessageModelQuery().chatIdEqualTo(kReadChat).sortByCreatedAtDesc().limit(kPage).definition();
    for (auto _ : state) {
        QList<MessageModel> page;
        store.select(definition, [&page](qint64 key, QByteArrayView bytes) {
            page.append(decodeRecord<MessageModel>(key, bytes).value());
            return StoreStatus();
        });
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_Newest30_Direct)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Newest30_Sqlite(benchmark::State &state)
{
    PlainStore &plain = *fixtures().plain;
    const QByteArray chat = kReadChat.toUtf8();
    for (auto _ : state) {
        auto rows = plain.query(kPlainNewest, chat, kPage);
        if (rows.size() != kPage)
            state.SkipWithError("wrong page size");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_Newest30_Sqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ContentContains_Store(benchmark::State &state)
{
    LocalDatabase *db = fixtures().store;
    for (auto _ : state) {
        auto found = wait(db->messageModels()
                              .query()
                              .contentContains(kNeedle)
                              .sortByCreatedAtDesc()
                              .limit(kSearchLimit)
                              .findAll());
        if (found.value().size() != kSearchLimit)
            state.SkipWithError("wrong number of matches");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ContentContains_Store)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContentContains_Direct(benchmark::State &state)
{
    SqliteStore &store = *fixtures().direct;
    const QueryDefinition definition =
        MessageModelQuery().contentContains(kNeedle).sortByCreatedAtDesc().limit(kSearchLimit).definition();
    for (auto _ : state) {
        QList<MessageModel> found;
        store.select(definition, [&found](qint64 key, QByteArrayView bytes) {
            found.append(decodeRecord<MessageModel>(key, bytes).value());
            return StoreStatus();
        });
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ContentContains_Direct)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContentContains_Sqlite(benchmark::State &state)
{
    PlainStore &plain = *fixtures().plain;
    const QByteArray needle = kNeedle.toUtf8();
    for (auto _ : state) {
        auto rows = plain.query(kPlainSearch, needle, kSearchLimit);
        if (rows.size() != kSearchLimit)
            state.SkipWithError("wrong number of matches");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ContentContains_Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the usual table and keeps each benchmark's real time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_seconds[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        std::printf("\nStore / plain SQLite, real time per operation:\n");
        for (const std::string operation : {"Put100k", "Newest30", "ContentContains"}) {
            const auto plain = m_seconds.find("BM_" + operation + "_Sqlite");
            if (plain == m_seconds.end()) {
                continue;
            }
            for (const std::string variant : {"Store", "Direct"}) {
                const auto own = m_seconds.find("BM_" + operation + "_" + variant);
                if (own != m_seconds.end()) {
                    std::printf("  %-16s %-7s %7.2fx  (%.3f ms vs %.3f ms)\n", operation.c_str(),
                                variant.c_str(), own->second / plain->second, own->second * 1e3,
                                plain->second * 1e3);
                }
            }
        }
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
