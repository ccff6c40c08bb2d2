// The message search through the content's text index agrees with a plain look at every stored
// message: on a store of random texts (Chinese, Latin of both cases with letters whose folding is
// special, emoji), for needles of one to three characters and for pieces of stored texts, after
// edits, deletes by key and by filter, and a wipe. A store of the layout before the index gets the
// index when it is opened.

#include "support/test_main.h"

#include <core/services/storage/local_database.h>
#include <core/services/storage/record_writer.h>
#include <core/services/storage/sqlite_store.h>
#include <core/services/storage/store_sql.h>
#include <core/services/storage/text_index.h>

#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace nimbrel::storage;

namespace {

// More messages than the search walks before it turns to the index, so that needles rare among
// the newest messages are answered through the index.
constexpr int kTextIndexMessages = 5000;
constexpr int kConversations = 7;
constexpr int kSearchLimit = 50;
constexpr int kSpreadSeconds = 3000; // fewer seconds than messages: many share their time
constexpr int kLongestText = 14;
constexpr int kRarePerMille = 6;
constexpr int kEdits = 400;
constexpr int kDeletes = 300;
constexpr int kTextIndexPurgeTimeoutMs = 20000;
const QDateTime kTextIndexBase = QDateTime::fromMSecsSinceEpoch(1704164645000, Qt::UTC);

// Characters most texts hold, a few texts hold (a quote among them, which the index's query must
// escape), and none holds.
const QStringList kCommon = {u"a"_s, u"B"_s, u"c"_s, u"E"_s, u"s"_s, u" "_s, u"我"_s, u"们"_s, u"的"_s};
const QStringList kRare = {u"Q"_s,  u"ß"_s, u"Σ"_s, u"ς"_s, u"\u212A"_s /* Kelvin sign */, u"🎉"_s, u"車"_s,
                           u"站"_s, u"Ω"_s, u"k"_s, u"\""_s};
const QStringList kTextIndexAbsent = {u"ж"_s, u"🦊"_s, u"z"_s};

template <typename T> T textIndexWait(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// A query on a property that has no column: the engine refuses it, which fails its transaction.
class TextIndexUnservableQuery : public MessageModelQuery {
public:
    TextIndexUnservableQuery() { where(u"senderName"_s, QueryCondition::Op::Equal, u"Ann"_s); }
};

struct Search {
    QString needle;
    QString chatId;    // none: every conversation
    QDateTime before;  // invalid: any time
    qint64 limit = -1; // below zero: no limit
};

class Fixture {
public:
    explicit Fixture(quint32 seed)
        : m_random(seed)
    {
    }

    QString character()
    {
        const int roll = int(m_random.bounded(1000));
        if (roll < kRarePerMille) {
            return kRare[int(m_random.bounded(kRare.size()))];
        }
        return kCommon[int(m_random.bounded(kCommon.size()))];
    }

    QString text()
    {
        QString out;
        const int length = int(m_random.bounded(kLongestText + 1));
        for (int i = 0; i < length; ++i) {
            out += character();
        }
        return out;
    }

    MessageModel message(const QString &id)
    {
        MessageModel m;
        m.id = id;
        m.chatId = u"chat-%1"_s.arg(m_random.bounded(kConversations));
        m.content = text();
        m.senderId = u"u1"_s;
        m.senderName = u"Ann"_s;
        m.createdAt = kTextIndexBase.addSecs(m_random.bounded(kSpreadSeconds));
        return m;
    }

    int bounded(int n) { return int(m_random.bounded(n)); }

private:
    QRandomGenerator m_random;
};

// The answer worked out record by record: folded containment, newest first, ties by key.
QStringList expectedIds(const QHash<QString, MessageModel> &stored, const Search &search)
{
    const QString needle = search.needle.toCaseFolded();
    QList<const MessageModel *> found;
    for (const MessageModel &m : stored) {
        if ((search.chatId.isEmpty() || m.chatId == search.chatId) &&
            (!search.before.isValid() || m.createdAt < search.before) &&
            m.content.toCaseFolded().contains(needle)) {
            found.append(&m);
        }
    }
    std::sort(found.begin(), found.end(), [](const MessageModel *a, const MessageModel *b) {
        return a->createdAt != b->createdAt ? a->createdAt > b->createdAt : a->storeId() > b->storeId();
    });
    if (search.limit >= 0 && found.size() > search.limit) {
        found.resize(search.limit);
    }
    QStringList ids;
    for (const MessageModel *m : std::as_const(found)) {
        ids.append(m->id);
    }
    return ids;
}

QList<qint64> expectedKeys(const QHash<QString, MessageModel> &stored, const QString &needle)
{
    QList<qint64> keys;
    for (const MessageModel &m : stored) {
        if (m.content.toCaseFolded().contains(needle.toCaseFolded())) {
            keys.append(m.storeId());
        }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

struct Indexed {
    QList<qint64> keys; // of the records the index gives
    qint64 rows = 0;    // of the index itself, a record's row once it is forgotten included
};

// What the content's text index itself gives for the needle, read on a connection of its own.
Indexed indexedFor(const QString &file, const QString &needle)
{
    Indexed out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK ||
        !registerTextGramsTokenizer(db)) {
        sqlite3_close(db);
        return {{-1}, -1};
    }
    const CollectionSchema &schema = messageModelSchema();
    const QString table = StoreSql::quoted(StoreSql::textIndexTable(schema, u"content"));
    const QString docs = StoreSql::quoted(StoreSql::textIndexDocsTable(schema, u"content"));
    const QByteArray sql = (u"SELECT storeId FROM "_s + docs + u" WHERE docId IN (SELECT rowid FROM "_s +
                            table + u" WHERE "_s + table + u" MATCH ?1) ORDER BY storeId"_s)
                               .toUtf8();
    const QByteArray match = textIndexMatch(toStoredUtf8(needle.toCaseFolded())).toUtf8();
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, match.constData(), int(match.size()), SQLITE_STATIC);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        out.keys.append(sqlite3_column_int64(statement, 0));
    }
    sqlite3_finalize(statement);
    const QByteArray count =
        (u"SELECT count(*) FROM "_s + table + u" WHERE "_s + table + u" MATCH ?1"_s).toUtf8();
    sqlite3_prepare_v2(db, count.constData(), -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, match.constData(), int(match.size()), SQLITE_STATIC);
    out.rows = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

// One value read from the store's file on a connection of its own.
qint64 fileValue(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    const qint64 value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// A file of layout 2, which has the tables and indexes of today's layout and no text index, holding
// the messages.
bool writeLayoutTwoFile(const QString &path, const QList<MessageModel> &messages)
{
    sqlite3 *old = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &old) != SQLITE_OK) {
        return false;
    }
    bool ok = true;
    for (const QString &statement : StoreSql::createStatements(messageModelSchema())) {
        ok = ok && sqlite3_exec(old, statement.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    const EncodedRecords encoded = encodeRecords<MessageModel>(messages);
    sqlite3_stmt *put = nullptr;
    ok = ok && encoded.status.ok() &&
         sqlite3_prepare_v2(old, StoreSql::putStatement(messageModelSchema()).toUtf8().constData(), -1, &put,
                            nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < messages.size(); ++i) {
        const auto &entry = encoded.entries[i];
        const QByteArray id = messages[i].id.toUtf8();
        const QByteArray chatId = messages[i].chatId.toUtf8();
        sqlite3_bind_int64(put, 1, entry.key);
        sqlite3_bind_blob(put, 2, encoded.buffer.constData() + entry.offset, int(entry.size), SQLITE_STATIC);
        sqlite3_bind_text(put, 3, id.constData(), int(id.size()), SQLITE_STATIC);
        sqlite3_bind_text(put, 4, chatId.constData(), int(chatId.size()), SQLITE_STATIC);
        sqlite3_bind_int64(put, 5, messages[i].createdAt.toMSecsSinceEpoch() * 1000);
        ok = sqlite3_step(put) == SQLITE_DONE;
        sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    ok = ok && sqlite3_exec(old, "PRAGMA application_id=1313686092; PRAGMA user_version=2;", nullptr, nullptr,
                            nullptr) == SQLITE_OK;
    sqlite3_close(old);
    return ok;
}

} // namespace

class TestTextIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void searchesAgreeWithAPlainLookThroughEdits();
    void storeOfTheLayoutBeforeTheIndexIsIndexedAtOpen();
    void clearingAConversationForgetsOnlyItsMessagesAndTheirHits();
    void storeOfTheLayoutBeforeTheIndexClearsAConversation();

private:
    LocalDatabase *db() const { return LocalDatabase::instance(m_name); }
    StoreStatus write(const std::function<void(WriteTxn &)> &step)
    {
        return textIndexWait(db()->writeTxn(step));
    }
    // Every search of the needles agrees with the plain look; false with the first that does not.
    bool searchesAgree(const QList<Search> &searches);
    QList<Search> searches(Fixture &fixture) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_name = u"text"_s;
    QHash<QString, MessageModel> m_stored;
};

void TestTextIndex::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_stored.clear();
    const StoreResult<LocalDatabase *> opened = textIndexWait(LocalDatabase::open(m_dir->path(), m_name));
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
}

void TestTextIndex::cleanup()
{
    if (LocalDatabase *open = db()) {
        textIndexWait(open->close());
    }
}

bool TestTextIndex::searchesAgree(const QList<Search> &searches)
{
    for (const Search &search : searches) {
        MessageModelQuery query = db()->messageModels().query();
        if (!search.chatId.isEmpty())
            query.chatIdEqualTo(search.chatId);
        if (search.before.isValid())
            query.createdAtLessThan(search.before);
        query.contentContains(search.needle).sortByCreatedAtDesc();
        if (search.limit >= 0)
            query.limit(search.limit);
        const StoreResult<QList<MessageModel>> found = textIndexWait(query.findAll());
        if (!found.ok()) {
            qWarning() << "search for" << search.needle << "failed:" << found.error();
            return false;
        }
        QStringList ids;
        for (const MessageModel &m : found.value()) {
            ids.append(m.id);
        }
        const QStringList expected = expectedIds(m_stored, search);
        if (ids != expected) {
            qWarning() << "search for" << search.needle << "in" << search.chatId << "before" << search.before
                       << "limit" << search.limit << "found" << ids.size() << "messages," << expected.size()
                       << "expected; first difference at"
                       << std::distance(
                              ids.begin(),
                              std::mismatch(ids.begin(), ids.end(), expected.begin(), expected.end()).first);
            return false;
        }
    }
    // The index gives every text that holds the needle, and for a needle of one or two characters
    // no other: nothing stale from an edit or a delete, once the deleted records are purged (which
    // the store does on its own, after the delete).
    const QString file = m_dir->filePath(SqliteStore::databaseFileName(m_name));
    if (!QTest::qWaitFor([&file] { return fileValue(file, "SELECT count(*) FROM MessageModel_purge") == 0; },
                         kTextIndexPurgeTimeoutMs)) {
        qWarning() << "the deleted records were not purged";
        return false;
    }
    for (const Search &search : searches) {
        if (search.limit >= 0 && search.chatId.isEmpty() && !search.before.isValid() &&
            !search.needle.contains(QChar(0))) {
            const Indexed indexed = indexedFor(file, search.needle);
            const QList<qint64> holding = expectedKeys(m_stored, search.needle);
            const bool exact = !textIndexUsesWholePieces(toStoredUtf8(search.needle.toCaseFolded()));
            if (exact ? indexed.keys != holding || indexed.rows != holding.size()
                      : !std::includes(indexed.keys.begin(), indexed.keys.end(), holding.begin(),
                                       holding.end())) {
                qWarning() << "the index gives other texts for" << search.needle;
                return false;
            }
        }
    }
    return true;
}

QList<Search> TestTextIndex::searches(Fixture &fixture) const
{
    QStringList needles = kCommon + kRare + kTextIndexAbsent;
    // Folding specials, a needle quoted for the index's query, and one it cannot be asked for.
    needles += {u"SS"_s, u"σ"_s, u"K"_s, u"Ж"_s, u"a\"b"_s, u"\""_s, u"a"_s + QChar(0)};
    for (int i = 0; i < 12; ++i) {
        needles.append(fixture.character() + fixture.character());
        needles.append(fixture.character() + kRare[fixture.bounded(kRare.size())]);
        needles.append(fixture.character() + fixture.character() + fixture.character());
        needles.append(kRare[fixture.bounded(kRare.size())] + fixture.character() + fixture.character());
    }
    const QList<MessageModel> stored = m_stored.values();
    for (int i = 0; i < 12 && !stored.isEmpty(); ++i) {
        const QString text = stored[fixture.bounded(int(stored.size()))].content;
        if (!text.isEmpty()) {
            const int from = fixture.bounded(int(text.size()));
            needles.append(text.mid(from, 1 + fixture.bounded(6)).toUpper());
        }
    }
    QList<Search> out;
    for (int i = 0; i < needles.size(); ++i) {
        // A piece cut inside an emoji is no text a user types.
        if (needles[i].isEmpty() || needles[i].front().isLowSurrogate() ||
            needles[i].back().isHighSurrogate()) {
            continue;
        }
        out.append({needles[i], {}, {}, kSearchLimit});
        // Every fourth needle is also searched without a limit, in one conversation and before a time.
        if (i % 4 == 0) {
            out.append({needles[i], {}, {}, -1});
            out.append({needles[i], u"chat-%1"_s.arg(i % kConversations), {}, kSearchLimit});
            out.append({needles[i], {}, kTextIndexBase.addSecs(kSpreadSeconds / 3), kSearchLimit});
        }
    }
    return out;
}

void TestTextIndex::searchesAgreeWithAPlainLookThroughEdits()
{
    Fixture fixture(20241217);
    QList<MessageModel> messages;
    for (int i = 0; i < kTextIndexMessages; ++i) {
        messages.append(fixture.message(u"m%1"_s.arg(i)));
        m_stored.insert(messages.last().id, messages.last());
    }
    // Two transactions: the index is kept across them as within one.
    QVERIFY(write([&](WriteTxn &txn) {
                txn.messageModels().putAll(messages.mid(0, kTextIndexMessages / 2));
            }).ok());
    QVERIFY(
        write([&](WriteTxn &txn) { txn.messageModels().putAll(messages.mid(kTextIndexMessages / 2)); }).ok());
    QVERIFY(searchesAgree(searches(fixture)));

    // Edits of stored messages (new texts, some twice in one transaction), and deletes by key.
    QList<MessageModel> edits;
    for (int i = 0; i < kEdits; ++i) {
        MessageModel edited = m_stored.value(u"m%1"_s.arg(fixture.bounded(kTextIndexMessages)));
        edited.content = fixture.text();
        edited.createdAt = kTextIndexBase.addSecs(fixture.bounded(kSpreadSeconds));
        edits.append(edited);
        m_stored.insert(edited.id, edited);
    }
    QList<qint64> deleted;
    for (int i = 0; i < kDeletes; ++i) {
        const QString id = u"m%1"_s.arg(fixture.bounded(kTextIndexMessages));
        MessageModel key(Qt::Uninitialized);
        key.id = id;
        deleted.append(key.storeId());
        m_stored.remove(id);
    }
    QVERIFY(write([&](WriteTxn &txn) {
                txn.messageModels().putAll(edits);
                txn.messageModels().deleteAll(deleted);
            }).ok());
    QVERIFY(searchesAgree(searches(fixture)));

    // Deletes by filter: one conversation, and the messages that hold a rare character.
    const QString rare = kRare.first();
    QVERIFY(write([&](WriteTxn &txn) {
                txn.messageModels().deleteWhere(MessageModelQuery().chatIdEqualTo(u"chat-3"_s));
                txn.messageModels().deleteWhere(MessageModelQuery().contentContains(rare));
            }).ok());
    m_stored.removeIf([&rare](QHash<QString, MessageModel>::iterator entry) {
        return entry.value().chatId == u"chat-3"_s ||
               entry.value().content.toCaseFolded().contains(rare.toCaseFolded());
    });
    QVERIFY(searchesAgree(searches(fixture)));

    // A wipe at sign-out, then the next account's messages, and a reopen.
    QVERIFY(write([](WriteTxn &txn) { txn.clearAll(); }).ok());
    m_stored.clear();
    QVERIFY(searchesAgree(searches(fixture)));
    messages.clear();
    for (int i = 0; i < kTextIndexMessages / 2; ++i) {
        messages.append(fixture.message(u"n%1"_s.arg(i)));
        m_stored.insert(messages.last().id, messages.last());
    }
    QVERIFY(write([&](WriteTxn &txn) { txn.messageModels().putAll(messages); }).ok());
    QVERIFY(textIndexWait(db()->close()));
    QVERIFY(textIndexWait(LocalDatabase::open(m_dir->path(), m_name)).ok());
    QVERIFY(searchesAgree(searches(fixture)));
}

void TestTextIndex::storeOfTheLayoutBeforeTheIndexIsIndexedAtOpen()
{
    QVERIFY(textIndexWait(db()->close()));
    const QString path = m_dir->filePath(SqliteStore::databaseFileName(m_name));
    QVERIFY(QFile::remove(path));

    // Layout 2: the same tables and indexes, no text index.
    Fixture fixture(7);
    QList<MessageModel> messages;
    for (int i = 0; i < 300; ++i) {
        MessageModel m = fixture.message(u"m%1"_s.arg(i));
        if (i % 100 == 7) {
            m.content = u"an old Needle"_s;
        }
        messages.append(m);
        m_stored.insert(m.id, m);
    }
    QVERIFY(writeLayoutTwoFile(path, messages));

    const StoreResult<LocalDatabase *> opened = textIndexWait(LocalDatabase::open(m_dir->path(), m_name));
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    QCOMPARE(textIndexWait(db()->messageModels().findAll()).value().size(), messages.size());
    // "needle" is read through the index, which must hold the three messages stored before it.
    QVERIFY(searchesAgree({{u"NEEDLE"_s, {}, {}, kSearchLimit}, {u"old n"_s, {}, {}, -1}}));
    QCOMPARE(expectedIds(m_stored, {u"needle"_s, {}, {}, -1}).size(), 3);
    QVERIFY(searchesAgree(searches(fixture)));
    QVERIFY(textIndexWait(db()->close()));

    QCOMPARE(fileValue(path, "PRAGMA user_version"), qint64(SqliteStore::layoutVersion()));
    QCOMPARE(fileValue(path, "SELECT count(*) FROM sqlite_master WHERE name = 'MessageModel_content_text'"),
             1);
}

void TestTextIndex::clearingAConversationForgetsOnlyItsMessagesAndTheirHits()
{
    // Two conversations whose texts share words, each with words of its own.
    QList<MessageModel> messages;
    for (int i = 0; i < 40; ++i) {
        const bool cleared = i % 2 == 0;
        MessageModel m;
        m.id = u"m%1"_s.arg(i);
        m.chatId = cleared ? u"gone"_s : u"kept"_s;
        m.content =
            (cleared ? u"Lunch at noon, bring the Kite %1"_s : u"lunch at one, bring the kettle %1"_s).arg(i);
        m.senderId = u"u1"_s;
        m.senderName = u"Ann"_s;
        m.createdAt = kTextIndexBase.addSecs(i);
        messages.append(m);
        m_stored.insert(m.id, m);
    }
    QVERIFY(write([&](WriteTxn &txn) { txn.messageModels().putAll(messages); }).ok());
    const QList<Search> checks = {
        {u"lunch"_s, {}, {}, kSearchLimit}, {u"KITE"_s, {}, {}, kSearchLimit}, {u"kettle"_s, {}, {}, -1},
        {u"ki"_s, {}, {}, kSearchLimit},    {u"n"_s, {}, {}, kSearchLimit},    {u"noon"_s, u"gone"_s, {}, -1},
    };
    QVERIFY(searchesAgree(checks));

    // A transaction that fails after the clear leaves both conversations and their hits.
    QVERIFY(!write([](WriteTxn &txn) {
                 txn.messageModels().deleteWhere(MessageModelQuery().chatIdEqualTo(u"gone"_s));
                 txn.messageModels().deleteWhere(TextIndexUnservableQuery());
             }).ok());
    QCOMPARE(textIndexWait(db()->messageModels().findAll()).value().size(), messages.size());
    QVERIFY(searchesAgree(checks));

    QVERIFY(write([](WriteTxn &txn) {
                txn.messageModels().deleteWhere(MessageModelQuery().chatIdEqualTo(u"gone"_s));
            }).ok());
    m_stored.removeIf(
        [](QHash<QString, MessageModel>::iterator entry) { return entry.value().chatId == u"gone"_s; });
    QCOMPARE(textIndexWait(db()->messageModels().findAll()).value().size(), m_stored.size());
    QVERIFY(
        textIndexWait(db()->messageModels().query().contentContains(u"kite"_s).findAll()).value().isEmpty());
    QVERIFY(searchesAgree(checks));

    // With a limit, the first matches in sort order go, and only their rows leave the index.
    QVERIFY(write([](WriteTxn &txn) {
                txn.messageModels().deleteWhere(
                    MessageModelQuery().chatIdEqualTo(u"kept"_s).sortByCreatedAtDesc().limit(5));
            }).ok());
    for (int i = 39; i >= 31; i -= 2) {
        m_stored.remove(u"m%1"_s.arg(i));
    }
    QCOMPARE(textIndexWait(db()->messageModels().findAll()).value().size(), m_stored.size());
    QVERIFY(searchesAgree(checks));
}

void TestTextIndex::storeOfTheLayoutBeforeTheIndexClearsAConversation()
{
    QVERIFY(textIndexWait(db()->close()));
    const QString path = m_dir->filePath(SqliteStore::databaseFileName(m_name));
    QVERIFY(QFile::remove(path));
    Fixture fixture(11);
    QList<MessageModel> messages;
    for (int i = 0; i < kTextIndexMessages / 2; ++i) {
        messages.append(fixture.message(u"m%1"_s.arg(i)));
        m_stored.insert(messages.last().id, messages.last());
    }
    QVERIFY(writeLayoutTwoFile(path, messages));
    QVERIFY(textIndexWait(LocalDatabase::open(m_dir->path(), m_name)).ok());

    QVERIFY(write([](WriteTxn &txn) {
                txn.messageModels().deleteWhere(MessageModelQuery().chatIdEqualTo(u"chat-2"_s));
            }).ok());
    const qsizetype before = m_stored.size();
    m_stored.removeIf(
        [](QHash<QString, MessageModel>::iterator entry) { return entry.value().chatId == u"chat-2"_s; });
    QVERIFY(m_stored.size() < before);
    QCOMPARE(textIndexWait(db()->messageModels().findAll()).value().size(), m_stored.size());
    QVERIFY(searchesAgree(searches(fixture)));
}

NIMBREL_TEST_MAIN(TestTextIndex)
#include "tst_text_index.moc"
