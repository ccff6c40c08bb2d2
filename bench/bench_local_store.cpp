// Rates of the local store against plain SQLite with the same indexes, on 100,000 messages:
// putting them all in one transaction, reading the newest 30 of one conversation, and the
// case-insensitive content search (newest 50 matches); and a conversation list of 2,000 read in
// list order. The program prints the ratio of each store operation to its plain-SQLite counterpart
// after the usual table, and the memory a decoded message takes in a cache.
//
// What each side holds for a message:
// - The store: the encoded record (every field, the content once) keyed by the hash of the id,
//   the columns its queries filter or sort on with their B-tree indexes (id, conversation and
//   time, time), and the content's text index: a contentless FTS5 table of the case-folded text
//   cut into three-character pieces, with a side table from record key to index row.
// - Plain SQLite: the same key, the id, conversation, time and content as columns, the same three
//   B-tree indexes, and a contentless FTS5 table over the content with SQLite's own trigram
//   tokenizer (case-insensitive), without places or row sizes as in the store, keyed by the row
//   itself, written in the same transaction as the rows.
// Both searches use their text index: the pieces of the needle narrow the rows down, and a test of
// the text itself (the store's folded comparison, LIKE on the plain side) keeps the answer exact.
//
// The "Direct" variants run the engine's writing connection on the calling thread, without the
// store's own thread; "Store" is what a screen awaits.

#include "bench_main.h"

#include <core/services/storage/local_database.h>
#include <core/services/storage/sqlite_store.h>
#include <core/services/storage/store_sql.h>
#include <core/services/storage/text_index.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <map>

using namespace nimbrel::storage;
using namespace Qt::StringLiterals;

namespace {

constexpr int kMessages = 100000;
constexpr int kConversations = 500;
constexpr int kNeedleEvery = 1000; // 100 of the 100,000 messages contain the searched word
constexpr int kPage = 30;
constexpr int kSearchLimit = 50;
constexpr int kListedChats = 2000;
constexpr int kCachedMessages = 10000;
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

const QList<ChatModel> &chats()
{
    static const QList<ChatModel> all = [] {
        QList<ChatModel> out;
        out.reserve(kListedChats);
        for (int i = 0; i < kListedChats; ++i) {
            ChatModel c;
            c.id = u"chat-%1"_s.arg(i);
            c.name = u"Conversation %1"_s.arg(i);
            c.lastMessage = u"the last line of conversation %1"_s.arg(i);
            c.lastMessageSender = u"User %1"_s.arg(i % 37);
            c.lastMessageTime =
                QDateTime::fromMSecsSinceEpoch(kBaseMs + qint64(i) * 7919 % 100000 * 1000, Qt::UTC);
            c.unreadCount = i % 5;
            out.append(c);
        }
        return out;
    }();
    return all;
}

// Plain SQLite: key, the columns the operations read, the store's indexes of messages (id,
// conversation and time, time) and a text index over the content.
class PlainStore {
public:
    explicit PlainStore(const QString &path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("CREATE TABLE IF NOT EXISTS m (id INTEGER PRIMARY KEY, msgId TEXT, chatId TEXT, createdAt "
             "INTEGER, "
             "content TEXT)");
        exec("CREATE UNIQUE INDEX IF NOT EXISTS m_id ON m (msgId)");
        exec("CREATE INDEX IF NOT EXISTS m_chat ON m (chatId, createdAt)");
        exec("CREATE INDEX IF NOT EXISTS m_time ON m (createdAt)");
        // Contentless (the text is in m), without places or sizes: a needle is looked up as all of
        // its trigrams and LIKE on m decides, as the store does with its own index.
        exec("CREATE VIRTUAL TABLE IF NOT EXISTS m_text USING fts5(content, content='', columnsize=0, "
             "detail=none, tokenize='trigram case_sensitive 0')");
        exec(
            "CREATE TABLE IF NOT EXISTS c (id INTEGER PRIMARY KEY, chatId TEXT, name TEXT, lastMessage TEXT, "
            "lastMessageTime INTEGER)");
        exec("CREATE UNIQUE INDEX IF NOT EXISTS c_id ON c (chatId)");
        exec("CREATE INDEX IF NOT EXISTS c_time ON c (lastMessageTime)");
    }
    ~PlainStore() { sqlite3_close_v2(m_db); }

    // Fills an empty table (a contentless FTS5 table forgets a row only when given its old text,
    // which this benchmark never needs). The rows go in key order, like the store's: FTS5 writes
    // out what it holds whenever a row comes below the one before, and at each statement's
    // savepoint, so its rows follow the table's rows in one pass.
    void putAll(const QList<MessageModel> &list)
    {
        exec("BEGIN IMMEDIATE");
        QList<std::pair<qint64, const MessageModel *>> sorted;
        sorted.reserve(list.size());
        for (const MessageModel &m : list)
            sorted.append({m.storeId(), &m});
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        sqlite3_stmt *s = prepare("INSERT OR REPLACE INTO m VALUES (?1, ?2, ?3, ?4, ?5)");
        for (const auto &[key, m] : std::as_const(sorted)) {
            const QByteArray id = m->id.toUtf8();
            const QByteArray chat = m->chatId.toUtf8();
            const QByteArray content = m->content.toUtf8();
            sqlite3_bind_int64(s, 1, key);
            sqlite3_bind_text(s, 2, id.constData(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 3, chat.constData(), int(chat.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s, 4, m->createdAt.toMSecsSinceEpoch() * 1000);
            sqlite3_bind_text(s, 5, content.constData(), int(content.size()), SQLITE_STATIC);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        s = prepare("INSERT INTO m_text (rowid, content) VALUES (?1, ?2)");
        for (const auto &[key, m] : std::as_const(sorted)) {
            const QByteArray content = m->content.toUtf8();
            sqlite3_bind_int64(s, 1, key);
            sqlite3_bind_text(s, 2, content.constData(), int(content.size()), SQLITE_STATIC);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        exec("COMMIT");
    }

    void putChats(const QList<ChatModel> &list)
    {
        exec("BEGIN IMMEDIATE");
        sqlite3_stmt *s = prepare("INSERT OR REPLACE INTO c VALUES (?1, ?2, ?3, ?4, ?5)");
        for (const ChatModel &c : list) {
            const QByteArray id = c.id.toUtf8();
            const QByteArray name = c.name.toUtf8();
            const QByteArray last = c.lastMessage.value_or(QString()).toUtf8();
            sqlite3_bind_int64(s, 1, c.storeId());
            sqlite3_bind_text(s, 2, id.constData(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 3, name.constData(), int(name.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 4, last.constData(), int(last.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s, 5, c.lastMessageTime->toMSecsSinceEpoch() * 1000);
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

    QList<Row> query(const char *sql, const QByteArray &param, int limit, const QByteArray &extra = {})
    {
        sqlite3_stmt *&s = m_statements[sql];
        if (!s)
            s = prepare(sql);
        if (!param.isNull()) {
            sqlite3_bind_text(s, 1, param.constData(), int(param.size()), SQLITE_STATIC);
            sqlite3_bind_int(s, 2, limit);
        }
        if (!extra.isNull())
            sqlite3_bind_text(s, 3, extra.constData(), int(extra.size()), SQLITE_STATIC);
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

double g_bytesPerMessage = 0;
double g_diskBytesPerMessage = 0;

const char *kPlainNewest =
    "SELECT id, chatId, createdAt, content FROM m WHERE chatId = ?1 ORDER BY createdAt DESC LIMIT ?2";
const char *kPlainChatList =
    "SELECT id, name, lastMessageTime, lastMessage FROM c ORDER BY lastMessageTime DESC";
// ?1 the trigrams of the needle, all required; ?3 the needle itself.
const char *kPlainSearch =
    "SELECT id, chatId, createdAt, content FROM m WHERE id IN (SELECT rowid FROM m_text "
    "WHERE m_text MATCH ?1) AND content LIKE '%' || ?3 || '%' "
    "ORDER BY createdAt DESC LIMIT ?2";

// The FTS5 query of a needle of three or more characters: each of its trigrams.
QByteArray trigramsOf(const QString &needle)
{
    QStringList pieces;
    for (qsizetype i = 0; i + 3 <= needle.size(); ++i) {
        const QString piece = u'"' + needle.mid(i, 3) + u'"';
        if (!pieces.contains(piece))
            pieces.append(piece);
    }
    return pieces.join(u" AND "_s).toUtf8();
}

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
        wait(store->writeTxn([&all](WriteTxn &txn) {
            txn.messageModels().putAll(all);
            txn.chatModels().putAll(chats());
        }));

        direct = SqliteStore::open(dir.filePath(u"direct"_s), u"bench"_s, LocalDatabase::schemas()).value();
        WriteBatch batch;
        TxnCollection<MessageModel>(&batch).putAll(all);
        direct->execute(batch);
        // Only messages went into this store: its file and its log over their number.
        const QDir directDir(dir.filePath(u"direct"_s));
        const qint64 bytes = QFileInfo(directDir.filePath(u"bench.sqlite"_s)).size() +
                             QFileInfo(directDir.filePath(u"bench.sqlite-wal"_s)).size();
        g_diskBytesPerMessage = double(bytes) / kMessages;

        plain = std::make_unique<PlainStore>(dir.filePath(u"plain.sqlite"_s));
        plain->putAll(all);
        plain->putChats(chats());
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

// The first open of a store of the layout before the text index, holding the 100,000 messages: the
// open indexes them all.
void BM_OpenIndexes100k_Store(benchmark::State &state)
{
    const QList<MessageModel> &all = messages();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        {
            auto store = SqliteStore::open(dir.path(), u"old"_s, LocalDatabase::schemas()).value();
            WriteBatch batch;
            TxnCollection<MessageModel>(&batch).putAll(all);
            store->execute(batch);
        }
        sqlite3 *db = nullptr;
        sqlite3_open(
            QFile::encodeName(QDir(dir.path()).filePath(SqliteStore::databaseFileName(u"old"_s))).constData(),
            &db);
        registerTextGramsTokenizer(db);
        const CollectionSchema &schema = messageModelSchema();
        const QString drop =
            u"DROP TABLE "_s + StoreSql::quoted(StoreSql::textIndexTable(schema, u"content")) +
            u"; DROP TABLE "_s + StoreSql::quoted(StoreSql::textIndexDocsTable(schema, u"content")) +
            u"; PRAGMA user_version=2;"_s;
        sqlite3_exec(db, drop.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        state.ResumeTiming();
        auto opened = SqliteStore::open(dir.path(), u"old"_s, LocalDatabase::schemas());
        state.PauseTiming();
        if (!opened.ok())
            state.SkipWithError(qPrintable(opened.error()));
        opened = StoreStatus();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_OpenIndexes100k_Store)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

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
        page.reserve(kPage);
        store.select(definition, [&page](qint64 key, QByteArrayView bytes) {
            return decodeRecordInto(page.emplace_back(Qt::Uninitialized), key, bytes);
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
        auto rows = plain.query(kPlainSearch, trigramsOf(kNeedle), kSearchLimit, needle);
        if (rows.size() != kSearchLimit)
            state.SkipWithError("wrong number of matches");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ContentContains_Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChatList2000_Store(benchmark::State &state)
{
    LocalDatabase *db = fixtures().store;
    for (auto _ : state) {
        auto list = wait(db->chatModels().query().sortByLastMessageTimeDesc().findAll());
        if (list.value().size() != kListedChats)
            state.SkipWithError("wrong list size");
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_ChatList2000_Store)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChatList2000_Sqlite(benchmark::State &state)
{
    PlainStore &plain = *fixtures().plain;
    for (auto _ : state) {
        auto rows = plain.query(kPlainChatList, QByteArray(), 0);
        if (rows.size() != kListedChats)
            state.SkipWithError("wrong list size");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ChatList2000_Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The heap a decoded message holds in a cache of 10,000 (the list's own slots included), by the
// allocator's count of bytes in use before and after.
void BM_MemoryPerCachedMessage(benchmark::State &state)
{
    SqliteStore &store = *fixtures().direct;
    const QueryDefinition definition =
        MessageModelQuery().sortByCreatedAtDesc().limit(kCachedMessages).definition();
    double perMessage = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        auto cache = std::make_unique<QList<MessageModel>>();
        store.select(definition, [&cache](qint64 key, QByteArrayView bytes) {
            cache->append(decodeRecord<MessageModel>(key, bytes).value());
            return StoreStatus();
        });
        cache->squeeze();
        const size_t after = mallinfo2().uordblks;
        perMessage = double(after - before) / double(cache->size());
        benchmark::DoNotOptimize(cache);
    }
    state.counters["bytes_per_message"] = perMessage;
    g_bytesPerMessage = perMessage;
}
BENCHMARK(BM_MemoryPerCachedMessage)->Unit(benchmark::kMillisecond)->Iterations(1);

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
        for (const std::string operation : {"Put100k", "Newest30", "ContentContains", "ChatList2000"}) {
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
    return nimbrel::bench::runMain(argc, argv, {.app = nimbrel::bench::App::Core}, [] {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.printRatios();
        if (g_diskBytesPerMessage > 0) {
            std::printf("  %-16s %.0f bytes on disk per stored message (file and log)\n", "Disk",
                        g_diskBytesPerMessage);
        }
        if (g_bytesPerMessage > 0) {
            std::printf("  %-16s %.0f bytes per decoded message in a cache of %d\n", "Memory",
                        g_bytesPerMessage, kCachedMessages);
        }
    });
}
