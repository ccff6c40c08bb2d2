// Deleting messages by query (clearing a conversation): the records are gone from every read and
// search at once, while the records themselves and their text index rows are purged in steps
// afterwards. Other conversations keep every record and hit; a purge cut short by a quit goes on
// at the next open; a record put again after its delete stays; a store of the layout before the
// purge opens and clears.

#include "support/test_main.h"

#include <core/services/storage/local_database.h>
#include <core/services/storage/record_writer.h>
#include <core/services/storage/sqlite_store.h>
#include <core/services/storage/store_sql.h>
#include <core/services/storage/text_index.h>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace nimbrel::storage;

namespace {

// Both conversations together need several purge steps.
constexpr int kDeletedRecordsMessages = 3000;
// Upper limit for the waits on a purge that runs by itself behind an open LocalDatabase. The tests
// poll the file and go on as soon as nothing is waiting, so a fast run does not spend this time.
constexpr int kDeletedRecordsPurgeTimeoutMs = 20000;
const QString kGone = u"gone"_s;
const QString kKept = u"kept"_s;
const QString kName = u"deleted"_s;
// A fixed base makes each message's time depend on its index alone, so the sort order is the same
// in every run.
const QDateTime kDeletedRecordsBase = QDateTime::fromMSecsSinceEpoch(1704164645000, Qt::UTC);

// Runs the event loop until the coroutine is done and hands back its result, so that a test slot
// can be written as plain sequential code.
template <typename T> T deletedRecordsWait(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// Every other message is the cleared conversation's; both share "lunch", each has its own word.
MessageModel deletedRecordsMessage(int i)
{
    MessageModel m;
    m.id = u"m%1"_s.arg(i);
    // Even indexes go to the cleared conversation and odd ones to the kept one: of 3000 messages
    // each gets 1500. The last one, m2999, is odd, so the newest message of all is a kept one.
    m.chatId = i % 2 == 0 ? kGone : kKept;
    // The spelling differs in case ("Lunch"/"lunch", "Kite"/"kettle"), so a search for "lunch" has
    // to ignore case to find both halves.
    m.content = (i % 2 == 0 ? u"Lunch with the Kite %1"_s : u"lunch with the kettle %1"_s).arg(i);
    m.senderId = u"u1"_s;
    // One second per index: a higher index is a newer message, which lets the tests name the
    // newest records by number.
    m.createdAt = kDeletedRecordsBase.addSecs(i);
    return m;
}

QList<MessageModel> messages()
{
    QList<MessageModel> out;
    for (int i = 0; i < kDeletedRecordsMessages; ++i) {
        out.append(deletedRecordsMessage(i));
    }
    return out;
}

// The collection is a temporary that records its operations into the batch; nothing reaches the
// store until the batch is handed to execute().
WriteBatch putting(const QList<MessageModel> &records)
{
    WriteBatch batch;
    TxnCollection<MessageModel>(&batch).putAll(records);
    return batch;
}

WriteBatch deleting(const MessageModelQuery &query)
{
    WriteBatch batch;
    TxnCollection<MessageModel>(&batch).deleteWhere(query);
    return batch;
}

// Runs the query through one of the engine's two read paths, read() or select(), and decodes each
// row it is handed. Both paths have to pass over deleted records, so the tests ask for the same
// query on each.
QList<MessageModel> found(SqliteStore &store, const QueryDefinition &query, bool onReader)
{
    QList<MessageModel> out;
    const auto sink = [&out](qint64 key, QByteArrayView bytes) {
        out.append(decodeRecord<MessageModel>(key, bytes).value());
        return StoreStatus();
    };
    const StoreStatus status = onReader ? store.read(query, sink) : store.select(query, sink);
    if (!status.ok()) {
        qWarning() << "the read failed:" << status.error();
        // One default message instead of an empty list: many tests expect no records at all, and a
        // failed read must not pass for that.
        return {{}};
    }
    return out;
}

// What the store's file holds, read on a connection of its own (-1 when it cannot be read).
class StoreFile {
public:
    explicit StoreFile(const QString &path)
    {
        // Opened without SQLITE_OPEN_CREATE, so a wrong path fails here instead of making an empty
        // database. The tokenizer belongs to the connection, and without it this connection could
        // not query the text index. SQLite may hand out a handle even when opening fails, so it is
        // closed on that path too.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
                SQLITE_OK ||
            !registerTextGramsTokenizer(m_db)) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~StoreFile() { sqlite3_close(m_db); }
    // The object owns the connection, and a copy would close it a second time.
    StoreFile(const StoreFile &) = delete;
    StoreFile &operator=(const StoreFile &) = delete;

    // Returns the first column of the first row. With no connection, a statement that does not
    // compile or no row, it returns -1, which no count can be, so a check for 0 fails on an
    // unreadable file. The parameter is bound to ?1 when it is not empty.
    qint64 value(const QString &sql, const QString &parameter = {}) const
    {
        sqlite3_stmt *statement = nullptr;
        if (!m_db ||
            sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
            return -1;
        }
        // Kept in a local until the statement has been stepped: SQLITE_STATIC tells SQLite to use
        // these bytes in place rather than copy them.
        const QByteArray bound = parameter.toUtf8();
        if (!parameter.isEmpty()) {
            sqlite3_bind_text(statement, 1, bound.constData(), int(bound.size()), SQLITE_STATIC);
        }
        const qint64 value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return value;
    }

    // Takes several statements separated by semicolons; it stops at the first one that fails and
    // returns false.
    bool exec(const char *sql) const
    {
        return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Counts rows of the table itself, so a record that is deleted but not yet purged is still
    // included.
    qint64 records() const { return value(u"SELECT count(*) FROM \"MessageModel\""_s); }
    // The deleted records whose purge is still to come: 1500 right after the cleared
    // conversation's delete, 0 once the purge is through.
    qint64 waiting() const { return value(u"SELECT count(*) FROM \"MessageModel_purge\""_s); }
    // Once the purge is through, the tests expect as many rows here as there are records left, so
    // a row that stays behind for a purged record shows up as a difference.
    qint64 numbered() const { return value(u"SELECT count(*) FROM \"MessageModel_content_docs\""_s); }
    // The rows of the content's text index that hold the needle, forgotten ones included.
    qint64 indexed(const QString &needle) const
    {
        const QString table = StoreSql::quoted(StoreSql::textIndexTable(messageModelSchema(), u"content"));
        // Naming the table on the left of MATCH searches the index as a whole. The needle is
        // case-folded first, so "kite" also counts the rows of messages that say "Kite".
        return value(u"SELECT count(*) FROM "_s + table + u" WHERE "_s + table + u" MATCH ?1"_s,
                     textIndexMatch(toStoredUtf8(needle.toCaseFolded())));
    }

private:
    // Null when the file could not be opened or the tokenizer not registered; value() and exec()
    // check for that.
    sqlite3 *m_db = nullptr;
};

} // namespace

// Each test starts with an empty directory. Tests that open the bare engine drive the purge
// themselves through purgeStep(), so they can look at the file between steps; those that go
// through LocalDatabase wait for the purge to happen on its own.
class TestDeletedRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void readsPassOverDeletedRecordsBeforeAndAfterThePurge_data();
    void readsPassOverDeletedRecordsBeforeAndAfterThePurge();
    void purgeLeftByAQuitGoesOnAtTheNextOpen();
    void recordPutAgainAfterItsDeleteStays();
    void deletesWithALimitPassOverDeletedRecords();
    void storeOfTheLayoutBeforeThePurgeOpensAndClears();

private:
    QString filePath() const { return m_dir->filePath(SqliteStore::databaseFileName(kName)); }
    // A failure is logged here, and the callers check the returned pointer before they use it.
    std::shared_ptr<SqliteStore> openEngine()
    {
        auto opened = SqliteStore::open(m_dir->path(), kName, LocalDatabase::schemas());
        if (!opened.ok()) {
            qWarning() << opened.error();
        }
        return opened.value();
    }
    // Runs the purge to its end; the steps it took, or -1 on a failure.
    static int purgeAll(SqliteStore &store);

    // Replaced in init(), which also removes the directory of the test before. By then cleanup()
    // has closed the database that lived in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDeletedRecords::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestDeletedRecords::cleanup()
{
    // Also runs when a check has ended the test early. A database left open would keep its name
    // taken, and the next test opens under the same name.
    if (LocalDatabase *open = LocalDatabase::instance(kName)) {
        deletedRecordsWait(open->close());
    }
}

int TestDeletedRecords::purgeAll(SqliteStore &store)
{
    int steps = 0;
    for (;;) {
        // The value says whether more is left. The step that reports nothing left counts too, so a
        // successful purge returns at least 1.
        const StoreResult<bool> left = store.purgeStep();
        if (!left.ok()) {
            qWarning() << "the purge failed:" << left.error();
            return -1;
        }
        ++steps;
        if (!left.value()) {
            // The last step and hasPendingPurge() must agree; if the store still reports work,
            // that counts as a failure.
            return store.hasPendingPurge() ? -1 : steps;
        }
    }
}

void TestDeletedRecords::readsPassOverDeletedRecordsBeforeAndAfterThePurge_data()
{
    QTest::addColumn<QueryDefinition>("query");
    QTest::addColumn<int>("expected"); // all of them the kept conversation's

    const int kept = kDeletedRecordsMessages / 2;
    QTest::newRow("the cleared conversation") << MessageModelQuery().chatIdEqualTo(kGone).definition() << 0;
    // Deleted records must not use up places in a page: the limit applies to what is left, which
    // is nothing here.
    QTest::newRow("its newest page")
        << MessageModelQuery().chatIdEqualTo(kGone).sortByCreatedAtDesc().limit(50).definition() << 0;
    QTest::newRow("the other conversation") << MessageModelQuery().chatIdEqualTo(kKept).definition() << kept;
    QTest::newRow("every message, newest first")
        << MessageModelQuery().sortByCreatedAtDesc().definition() << kept;
    // The newest messages alternate between the two conversations, so 20 kept ones (m2999, m2997,
    // down to m2961) are reached only by stepping over the 19 deleted ones between them.
    QTest::newRow("newest page of all")
        << MessageModelQuery().sortByCreatedAtDesc().limit(20).definition() << 20;
    // Found by fewer records than the search walks: read through the text index.
    QTest::newRow("a word of the cleared conversation only")
        << MessageModelQuery().contentContains(u"KITE"_s).definition() << 0;
    QTest::newRow("a word of both, a page")
        << MessageModelQuery().contentContains(u"lunch"_s).sortByCreatedAtDesc().limit(50).definition() << 50;
    QTest::newRow("a word of both, all")
        << MessageModelQuery().contentContains(u"lunch"_s).definition() << kept;
    QTest::newRow("a word of both in the cleared conversation")
        << MessageModelQuery().chatIdEqualTo(kGone).contentContains(u"lunch"_s).definition() << 0;
    // Both "Kite" and "kettle" contain the letter, so all 3000 messages match by text. The limit
    // equals that number and cuts nothing off, which leaves the 1500 kept ones.
    QTest::newRow("one character") << MessageModelQuery().contentContains(u"k"_s).limit(3000).definition()
                                   << kept;
}

// Runs each query four times: with the purge still pending and after it, and each time on both
// read paths. The answers have to be the same, since the purge may change what the file holds but
// not what a reader sees.
void TestDeletedRecords::readsPassOverDeletedRecordsBeforeAndAfterThePurge()
{
    QFETCH(QueryDefinition, query);
    QFETCH(int, expected);

    std::shared_ptr<SqliteStore> store = openEngine();
    QVERIFY(store);
    QVERIFY(store->execute(putting(messages())).ok());
    QVERIFY(store->execute(deleting(MessageModelQuery().chatIdEqualTo(kGone))).ok());
    QVERIFY(store->hasPendingPurge());

    const StoreFile file(filePath());
    QCOMPARE(file.waiting(), kDeletedRecordsMessages / 2);
    // The index still holds all 1500 rows of the deleted messages, so the searches below that find
    // none of them do so by passing over them, not because the rows are gone.
    QCOMPARE(file.indexed(u"kite"_s), kDeletedRecordsMessages / 2);
    for (const bool purged : {false, true}) {
        if (purged) {
            // More than one step shows that the work is really divided; a purge done in a single
            // step would fail here.
            QVERIFY(purgeAll(*store) > 1);
            QCOMPARE(file.records(), kDeletedRecordsMessages / 2);
            QCOMPARE(file.numbered(), kDeletedRecordsMessages / 2);
            QCOMPARE(file.waiting(), 0);
            QCOMPARE(file.indexed(u"kite"_s), 0);
            QCOMPARE(file.indexed(u"kettle"_s), kDeletedRecordsMessages / 2);
        }
        for (const bool onReader : {false, true}) {
            const QList<MessageModel> got = found(*store, query, onReader);
            QCOMPARE(got.size(), expected);
            for (const MessageModel &m : got) {
                QCOMPARE(m.chatId, kKept);
            }
        }
    }
}

void TestDeletedRecords::purgeLeftByAQuitGoesOnAtTheNextOpen()
{
    {
        std::shared_ptr<SqliteStore> store = openEngine();
        QVERIFY(store);
        QVERIFY(store->execute(putting(messages())).ok());
        QVERIFY(store->execute(deleting(MessageModelQuery().chatIdEqualTo(kGone))).ok());
        const StoreResult<bool> left = store->purgeStep();
        // A true value means that work is left. Without it the rest of the test would have nothing
        // to continue.
        QVERIFY(left.ok() && left.value());
    }
    {
        const StoreFile file(filePath());
        // Some of the 1500 records are purged and some are not, so the next open finds a purge
        // that is half done.
        QVERIFY(file.waiting() > 0 && file.waiting() < kDeletedRecordsMessages / 2);
        QVERIFY(file.indexed(u"kite"_s) > 0);
    }

    const StoreResult<LocalDatabase *> opened = deletedRecordsWait(LocalDatabase::open(m_dir->path(), kName));
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    LocalDatabase *db = opened.value();
    // Asked right after the open, when the purge may still be running: the deleted records must
    // stay hidden in the meantime.
    QVERIFY(deletedRecordsWait(db->messageModels().query().chatIdEqualTo(kGone).findAll()).value().isEmpty());
    QVERIFY(deletedRecordsWait(db->messageModels().query().contentContains(u"kite"_s).findAll())
                .value()
                .isEmpty());

    const StoreFile file(filePath());
    // Nothing here calls purgeStep(); the opened database has to take up the rest by itself. The
    // macro keeps the event loop running while it polls.
    QTRY_COMPARE_WITH_TIMEOUT(file.waiting(), 0, kDeletedRecordsPurgeTimeoutMs);
    QCOMPARE(file.records(), kDeletedRecordsMessages / 2);
    QCOMPARE(file.indexed(u"kite"_s), 0);
    QCOMPARE(
        deletedRecordsWait(db->messageModels().query().contentContains(u"kettle"_s).findAll()).value().size(),
        kDeletedRecordsMessages / 2);
}

void TestDeletedRecords::recordPutAgainAfterItsDeleteStays()
{
    std::shared_ptr<SqliteStore> store = openEngine();
    QVERIFY(store);
    QVERIFY(store->execute(putting(messages())).ok());
    QVERIFY(store->execute(deleting(MessageModelQuery().chatIdEqualTo(kGone))).ok());

    // In one transaction: a deleted message comes back with a new text, another is deleted by key.
    MessageModel back = deletedRecordsMessage(0);
    back.content = u"a fresh start"_s;
    WriteBatch batch = putting({back});
    // m2 was already deleted by the query above, so this deletes by key a record that is still
    // waiting for its purge.
    TxnCollection<MessageModel>(&batch).deleteAll({deletedRecordsMessage(2).storeId()});
    QVERIFY(store->execute(batch).ok());

    for (const bool purged : {false, true}) {
        if (purged) {
            // If the purge still counted m0 among its records, it would take the new version away
            // here, and the checks below would fail in the second round.
            QVERIFY(purgeAll(*store) > 0);
        }
        const QList<MessageModel> inGone =
            found(*store, MessageModelQuery().chatIdEqualTo(kGone).definition(), true);
        QCOMPARE(inGone.size(), 1);
        QCOMPARE(inGone[0].content, back.content);
        QCOMPARE(found(*store, MessageModelQuery().contentContains(u"fresh"_s).definition(), false).size(),
                 1);
        // m0 is visible again under the same id, but its old text said "Kite": an index row of the
        // old version must not lead to the new one.
        QVERIFY(found(*store, MessageModelQuery().contentContains(u"kite"_s).definition(), false).isEmpty());
    }
    const StoreFile file(filePath());
    // The 1500 kept messages and the one put back; m2 is gone for good.
    QCOMPARE(file.records(), kDeletedRecordsMessages / 2 + 1);
    QCOMPARE(file.numbered(), kDeletedRecordsMessages / 2 + 1);
    QCOMPARE(file.indexed(u"fresh"_s), 1);
    QCOMPARE(file.indexed(u"kite"_s), 0);
}

void TestDeletedRecords::deletesWithALimitPassOverDeletedRecords()
{
    std::shared_ptr<SqliteStore> store = openEngine();
    QVERIFY(store);
    QVERIFY(store->execute(putting(messages())).ok());
    // Twice the three newest: the second delete takes the three after the first's.
    for (int round = 0; round < 2; ++round) {
        // The kept conversation has the odd indexes, so the first round takes m2999, m2997 and
        // m2995 and the second m2993, m2991 and m2989.
        QVERIFY(
            store->execute(deleting(MessageModelQuery().chatIdEqualTo(kKept).sortByCreatedAtDesc().limit(3)))
                .ok());
    }
    const QList<MessageModel> newest = found(
        *store, MessageModelQuery().chatIdEqualTo(kKept).sortByCreatedAtDesc().limit(1).definition(), false);
    QCOMPARE(newest.size(), 1);
    // Six deleted messages at two indexes apart: 2999 - 12 = 2987. Had the second delete picked
    // the first one's records again, m2993 would still be the newest.
    QCOMPARE(newest[0].id, deletedRecordsMessage(kDeletedRecordsMessages - 1 - 2 * 6).id);
    QVERIFY(purgeAll(*store) > 0);
    QCOMPARE(StoreFile(filePath()).records(), kDeletedRecordsMessages - 6);
    QCOMPARE(found(*store, MessageModelQuery().chatIdEqualTo(kKept).definition(), false).size(),
             kDeletedRecordsMessages / 2 - 6);
}

void TestDeletedRecords::storeOfTheLayoutBeforeThePurgeOpensAndClears()
{
    // Layout 3 is today's layout without the table of records waiting for their purge.
    {
        std::shared_ptr<SqliteStore> store = openEngine();
        QVERIFY(store);
        QVERIFY(store->execute(putting(messages())).ok());
    }
    {
        const StoreFile file(filePath());
        // Done after the engine has let go of the file. Both parts are needed: the version makes
        // the store take the file for the older layout, and the dropped table makes it really lack
        // what that layout lacks.
        QVERIFY(file.exec("DROP TABLE \"MessageModel_purge\"; PRAGMA user_version=3;"));
    }

    const StoreResult<LocalDatabase *> opened = deletedRecordsWait(LocalDatabase::open(m_dir->path(), kName));
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    LocalDatabase *db = opened.value();
    // All 3000 messages are still there, so this older layout is brought up to date in place
    // rather than made anew.
    QCOMPARE(deletedRecordsWait(db->messageModels().findAll()).value().size(), kDeletedRecordsMessages);
    QCOMPARE(
        deletedRecordsWait(db->messageModels().query().contentContains(u"kite"_s).findAll()).value().size(),
        kDeletedRecordsMessages / 2);

    // The delete needs the table that was dropped above, so it works only if the open has created
    // it again.
    QVERIFY(deletedRecordsWait(db->writeTxn([](WriteTxn &txn) {
                txn.messageModels().deleteWhere(MessageModelQuery().chatIdEqualTo(kGone));
            })).ok());
    QVERIFY(deletedRecordsWait(db->messageModels().query().chatIdEqualTo(kGone).findAll()).value().isEmpty());
    QVERIFY(deletedRecordsWait(db->messageModels().query().contentContains(u"kite"_s).findAll())
                .value()
                .isEmpty());
    QCOMPARE(
        deletedRecordsWait(db->messageModels().query().contentContains(u"kettle"_s).findAll()).value().size(),
        kDeletedRecordsMessages / 2);

    const StoreFile file(filePath());
    // The file must carry the current version afterwards.
    QCOMPARE(file.value(u"PRAGMA user_version"_s), qint64(SqliteStore::layoutVersion()));
    QTRY_COMPARE_WITH_TIMEOUT(file.waiting(), 0, kDeletedRecordsPurgeTimeoutMs);
    QCOMPARE(file.records(), kDeletedRecordsMessages / 2);
    QCOMPARE(file.indexed(u"kite"_s), 0);
}

NIMBREL_TEST_MAIN(TestDeletedRecords)
#include "tst_deleted_records.moc"
