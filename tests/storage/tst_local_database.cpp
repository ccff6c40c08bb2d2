/*
 * Runs the record store through its public handle, from single puts and queries to transactions,
 * wiping, closing and reopening. Before each test a database is opened in a fresh temporary
 * directory, and afterwards whatever is still open under the current name is closed. The tests
 * write through transactions, whose bodies queue operations on typed collections, and read back
 * through query builders, waiting for each coroutine on an event loop. They compare ids, whole
 * records or error kinds. A few go below the handle and use SQLite directly to prepare or inspect
 * the file.
 */
#include "support/test_main.h"

#include <core/services/storage/local_database.h>
#include <core/services/storage/local_db.h>
#include <core/services/storage/sqlite_store.h>

#include <sqlite3.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace nimbrel::storage;

namespace {

// The helpers give their times as minutes from this fixed moment, so expected orders and times can
// be worked out by hand.
const QDateTime kLocalDatabaseBase = QDateTime::fromMSecsSinceEpoch(1704164645000, Qt::UTC);

// Blocks the test on an event loop until the coroutine has finished and returns its result, which
// moves out of the task.
template <typename T> T localDatabaseWait(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

MessageModel localDatabaseMessage(const QString &id, const QString &chatId, int minute,
                                  const QString &content = u"hi"_s)
{
    MessageModel m;
    m.id = id;
    m.chatId = chatId;
    m.content = content;
    m.senderId = u"u1"_s;
    m.senderName = u"Ann"_s;
    // Minute 2 becomes 120 seconds after the base; a higher minute is a newer message.
    m.createdAt = kLocalDatabaseBase.addSecs(60 * minute);
    return m;
}

// Without a minute the chat keeps no last message time, which is the case the sort test needs.
// Negative minutes lie before the base.
ChatModel chat(const QString &id, std::optional<int> lastMinute)
{
    ChatModel c;
    c.id = id;
    c.name = id.toUpper();
    if (lastMinute) {
        c.lastMessageTime = kLocalDatabaseBase.addSecs(60 * *lastMinute);
    }
    return c;
}

UserModel user(const QString &id, bool isContact)
{
    UserModel u;
    u.id = id;
    u.username = id;
    u.isContact = isContact;
    return u;
}

// Keeps the order of the result, so comparing the ids also checks the sorting. It reads the value
// without looking at the status; tests that care about the error check it first.
template <typename Record> QStringList ids(const StoreResult<QList<Record>> &result)
{
    QStringList out;
    for (const Record &r : result.value()) {
        out.append(r.id);
    }
    return out;
}

// A query on a property that has no column: the engine refuses it, which fails its transaction.
class LocalDatabaseUnservableQuery : public MessageModelQuery {
public:
    // The failed-transaction test looks for this property's name in the error message.
    LocalDatabaseUnservableQuery() { where(u"senderName"_s, QueryCondition::Op::Equal, u"Ann"_s); }
};

} // namespace

// The tests share the two members below and no records: init() gives each one an empty store.
class TestLocalDatabase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void putReplacesTheRecordWithTheSameId();
    void emptyIdHasTheStartKey();
    void recordsSurviveAReopen();
    void messageFilters_data();
    void messageFilters();
    void conversationsSortNewestFirstWithoutTimeLast_data();
    void conversationsSortNewestFirstWithoutTimeLast();
    void contactReplacementKeepsOtherUsers();
    void deletesByKeysAndByFilter();
    void clearEmptiesOneCollection();
    void wipeEmptiesEveryCollectionAndKeepsTheFile();
    void failedTransactionLeavesTheStoreAsItWas();
    void nestedTransactionIsRefused();
    void everyFeatureQueryUsesAnIndex_data();
    void everyFeatureQueryUsesAnIndex();
    void closedInstanceFailsItsCalls();
    void secondOpenOfTheSameNameFails();
    void olderLayoutIsMadeAnew();
    void shortReadSeesEveryWriteHandedInBeforeIt();

private:
    // Looked up by name on each call rather than kept as a pointer, so it follows a close and
    // reopen within a test and is null while nothing is open under that name.
    LocalDatabase *db() const { return LocalDatabase::instance(m_name); }
    // Writes all messages in one transaction and waits for it. The body takes the list by
    // reference, which holds because the wait ends before this call returns.
    StoreStatus put(const QList<MessageModel> &messages)
    {
        return localDatabaseWait(
            db()->writeTxn([&](WriteTxn &txn) { txn.messageModels().putAll(messages); }));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // The wipe test changes this to the default name, and init() does not set it back. Tests that
    // run after it in the same process open under that name, so code here should use m_name rather
    // than spell the name out.
    QString m_name = u"test"_s;
};

void TestLocalDatabase::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const StoreResult<LocalDatabase *> opened = localDatabaseWait(LocalDatabase::open(m_dir->path(), m_name));
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
}

void TestLocalDatabase::cleanup()
{
    // Null when the test has closed the database itself or the open in init() failed.
    if (LocalDatabase *open = db()) {
        localDatabaseWait(open->close());
    }
}

void TestLocalDatabase::putReplacesTheRecordWithTheSameId()
{
    QVERIFY(put({localDatabaseMessage(u"m1"_s, u"c1"_s, 1, u"first"_s)}).ok());
    QVERIFY(put({localDatabaseMessage(u"m1"_s, u"c1"_s, 2, u"second"_s),
                 localDatabaseMessage(u"m2"_s, u"c1"_s, 3)})
                .ok());

    const auto all = localDatabaseWait(db()->messageModels().findAll());
    QVERIFY(all.ok());
    QCOMPARE(all.value().size(), 2);
    const auto one = localDatabaseWait(db()->messageModels().query().idEqualTo(u"m1"_s).findAll());
    // The second put has the same id, hence the same key, and replaces the record as a whole: both
    // the text and the time are the newer ones, and the total is two records, not three.
    QCOMPARE(one.value().size(), 1);
    QCOMPARE(one.value()[0].content, u"second"_s);
    QCOMPARE(one.value()[0].createdAt, kLocalDatabaseBase.addSecs(120));
}

void TestLocalDatabase::emptyIdHasTheStartKey()
{
    // Put in a different order than the one expected below, so that insertion order cannot pass
    // for key order.
    QVERIFY(put({localDatabaseMessage(u"a"_s, u"c1"_s, 1), localDatabaseMessage(u""_s, u"c1"_s, 1),
                 localDatabaseMessage(u"abc"_s, u"c1"_s, 1)})
                .ok());
    // All records come in key order: "" (-3750763034362895579), "abc" (-1983763625871892739), "a".
    const auto all = localDatabaseWait(db()->messageModels().findAll());
    QCOMPARE(ids(all), (QStringList{u""_s, u"abc"_s, u"a"_s}));
    // Keys are signed 64-bit numbers, so negative ones come first. An empty id is a valid id with
    // a fixed key of its own, not an error.
    QCOMPARE(all.value()[0].storeId(), -3750763034362895579LL);
    // Deleting by that key removes it.
    QVERIFY(localDatabaseWait(db()->writeTxn([](WriteTxn &txn) {
                // A delete by key needs no record in hand; the key alone is enough, and the other
                // two records stay.
                txn.messageModels().deleteAll({-3750763034362895579LL});
            })).ok());
    QCOMPARE(ids(localDatabaseWait(db()->messageModels().findAll())), (QStringList{u"abc"_s, u"a"_s}));
}

void TestLocalDatabase::recordsSurviveAReopen()
{
    // An umlaut, a sharp s and an emoji outside the basic plane check that text is stored and read
    // back without loss.
    MessageModel m = localDatabaseMessage(u"m1"_s, u"c1"_s, 1, QString::fromUtf8("Grüße 😀"));
    m.editedAt = kLocalDatabaseBase.addSecs(5);
    // Zero and false are set explicitly here and below. The comparison at the end covers whole
    // records, so a value lost on the way to the file would show.
    m.mediaSize = 0;
    m.status = MsgStatus::Delivered;
    ChatModel c = chat(u"c1"_s, 1);
    c.isDissolved = false;
    c.memberCount = 3;
    UserModel u = user(u"u1"_s, true);
    u.sortOrder = 0;
    QVERIFY(localDatabaseWait(db()->writeTxn([&](WriteTxn &txn) {
                txn.messageModels().put(m);
                txn.chatModels().put(c);
                txn.userModels().put(u);
            })).ok());
    // Closing reports true for a database that was open. After it the records can come from
    // nowhere but the file.
    QVERIFY(localDatabaseWait(db()->close()));

    const StoreResult<LocalDatabase *> reopened =
        localDatabaseWait(LocalDatabase::open(m_dir->path(), m_name));
    QVERIFY(reopened.ok());
    QCOMPARE(localDatabaseWait(db()->messageModels().findAll()).value(), QList<MessageModel>{m});
    QCOMPARE(localDatabaseWait(db()->chatModels().findAll()).value(), QList<ChatModel>{c});
    QCOMPARE(localDatabaseWait(db()->userModels().findAll()).value(), QList<UserModel>{u});
}

// Each row is one combination of filters over the same seven messages. A null string or -1 leaves
// a filter out, which is not the same as an empty search text.
void TestLocalDatabase::messageFilters_data()
{
    QTest::addColumn<QString>("chatId");   // none when null
    QTest::addColumn<int>("beforeMinute"); // createdAtLessThan, -1 for none
    QTest::addColumn<QString>("contains"); // none when null
    QTest::addColumn<int>("limit");        // -1 for none
    QTest::addColumn<QStringList>("expected");

    // Fixture (newest first): m6 c2 @6 "100% sure", m5 c1 @5 "ΑΘΗΝΑ by night", m4 c1 @4 "привет мир",
    // m3 c1 @3 "say hello world", m2 c1 @2 "a_b", m1 C1 @1 "HELLO", m0 c3 @0 "Straße 4 K" (a
    // kelvin sign)
    const QString none;
    QTest::newRow("one conversation, newest first")
        << u"c1"_s << -1 << none << -1 << QStringList{u"m5"_s, u"m4"_s, u"m3"_s, u"m2"_s};
    QTest::newRow("conversation ids are case-sensitive")
        << u"C1"_s << -1 << none << -1 << QStringList{u"m1"_s};
    QTest::newRow("unknown conversation") << u"c9"_s << -1 << none << -1 << QStringList{};
    QTest::newRow("newest page of 2") << u"c1"_s << -1 << none << 2 << QStringList{u"m5"_s, u"m4"_s};
    // m4 lies exactly at minute 4 and is left out. Paging by the time of the oldest message shown
    // therefore does not repeat that message.
    QTest::newRow("older page is strictly before")
        << u"c1"_s << 4 << none << 30 << QStringList{u"m3"_s, u"m2"_s};
    // m2 at minute 2 is the oldest of "c1". m1 is older but belongs to "C1", another conversation.
    QTest::newRow("nothing before the first") << u"c1"_s << 2 << none << -1 << QStringList{};
    QTest::newRow("search ignores case") << none << -1 << u"HELLO"_s << 50 << QStringList{u"m3"_s, u"m1"_s};
    QTest::newRow("search lower finds upper")
        << none << -1 << u"hello"_s << 50 << QStringList{u"m3"_s, u"m1"_s};
    QTest::newRow("search greek") << none << -1 << QString::fromUtf8("αθηνα") << 50 << QStringList{u"m5"_s};
    QTest::newRow("search cyrillic") << none << -1 << QString::fromUtf8("ПРИВЕТ") << 50
                                     << QStringList{u"m4"_s};
    // The percent sign and the underscore are wildcards in an SQL LIKE pattern. As wildcards they
    // would match nearly every message; taken literally, each is found in one.
    QTest::newRow("percent is literal") << none << -1 << u"%"_s << 50 << QStringList{u"m6"_s};
    QTest::newRow("underscore is literal") << none << -1 << u"_"_s << 50 << QStringList{u"m2"_s};
    // No message contains this text, so the result is empty. If it ended up in the SQL as code,
    // the condition would break the statement or match everything.
    QTest::newRow("quote is literal") << none << -1 << u"' OR 1=1 --"_s << 50 << QStringList{};
    // The text is empty but not null, so the search filter is applied and matches everything; the
    // limit then leaves the three newest.
    QTest::newRow("empty search matches all, limited")
        << none << -1 << u""_s << 3 << QStringList{u"m6"_s, u"m5"_s, u"m4"_s};
    // Both filters hold at once: m1 in "C1" has a capital O but is in the other conversation, and
    // within "c1" only "say hello world" has the letter.
    QTest::newRow("search within a conversation") << u"c1"_s << -1 << u"o"_s << -1 << QStringList{u"m3"_s};
    // Lower and upper case fold together, but the sharp s is not spelled out as "ss" on the way.
    QTest::newRow("sharp s stays itself")
        << none << -1 << QString::fromUtf8("STRAßE") << 50 << QStringList{u"m0"_s};
    // The message contains the kelvin sign U+212A and no plain k, so it is found only when the
    // stored text is folded as well as the needle.
    QTest::newRow("kelvin sign folds to k") << none << -1 << u"k"_s << 50 << QStringList{u"m0"_s};
    QTest::newRow("beyond ASCII is not in ASCII text")
        << u"c1"_s << -1 << QString::fromUtf8("é") << -1 << QStringList{};
}

void TestLocalDatabase::messageFilters()
{
    QFETCH(QString, chatId);
    QFETCH(int, beforeMinute);
    QFETCH(QString, contains);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);

    // Written with m0, the oldest, at the end, so the order of writing does not match the order
    // expected.
    QVERIFY(put({localDatabaseMessage(u"m1"_s, u"C1"_s, 1, u"HELLO"_s),
                 localDatabaseMessage(u"m2"_s, u"c1"_s, 2, u"a_b"_s),
                 localDatabaseMessage(u"m3"_s, u"c1"_s, 3, u"say hello world"_s),
                 localDatabaseMessage(u"m4"_s, u"c1"_s, 4, QString::fromUtf8("привет мир")),
                 localDatabaseMessage(u"m5"_s, u"c1"_s, 5, QString::fromUtf8("ΑΘΗΝΑ by night")),
                 localDatabaseMessage(u"m6"_s, u"c2"_s, 6, u"100% sure"_s),
                 localDatabaseMessage(u"m0"_s, u"c3"_s, 0, QString::fromUtf8("Straße 4 \u212A"))})
                .ok());

    MessageModelQuery query = db()->messageModels().query();
    // The test is for null, not for empty, so that the empty search reaches the query while an
    // unused column does not. The builder changes the query in place, so the filters add up.
    if (!chatId.isNull())
        query.chatIdEqualTo(chatId);
    if (beforeMinute >= 0)
        query.createdAtLessThan(kLocalDatabaseBase.addSecs(60 * beforeMinute));
    if (!contains.isNull())
        query.contentContains(contains);
    if (limit >= 0)
        query.limit(limit);
    const auto found = localDatabaseWait(query.sortByCreatedAtDesc().findAll());
    QVERIFY2(found.ok(), qPrintable(found.error()));
    QCOMPARE(ids(found), expected);
}

void TestLocalDatabase::conversationsSortNewestFirstWithoutTimeLast_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("all") << -1 << QStringList{u"b"_s, u"c"_s, u"a"_s, u"d"_s, u"e"_s};
    QTest::newRow("first three") << 3 << QStringList{u"b"_s, u"c"_s, u"a"_s};
    // A limit of 0 means no rows; it must not be read as no limit.
    QTest::newRow("zero") << 0 << QStringList{};
}

void TestLocalDatabase::conversationsSortNewestFirstWithoutTimeLast()
{
    QFETCH(int, limit);
    QFETCH(QStringList, expected);

    constexpr int kTimedRows = 3;
    // b is newest at minute 10, then c at 0 and a at -30; d and e have no time. They are put in a
    // mixed order.
    const QList<ChatModel> rows{chat(u"a"_s, -30), chat(u"d"_s, std::nullopt), chat(u"b"_s, 10),
                                chat(u"c"_s, 0), chat(u"e"_s, std::nullopt)};
    const StoreStatus written =
        localDatabaseWait(db()->writeTxn([&](WriteTxn &txn) { txn.chatModels().putAll(rows); }));
    QVERIFY2(written.ok(), qPrintable(written.error()));
    ChatModelQuery query = db()->chatModels().query().sortByLastMessageTimeDesc();
    if (limit >= 0)
        query.limit(limit);
    const auto found = localDatabaseWait(query.findAll());
    QVERIFY(found.ok());
    QStringList got = ids(found);
    // Rows without a time are last; their order among themselves is not part of the contract.
    if (got.size() > kTimedRows) {
        // Sorts just the part behind the three timed rows, so d and e may come in either order
        // while a timed row in the wrong place still fails. With a limit of 3 there is no such
        // part.
        std::sort(got.begin() + kTimedRows, got.end());
    }
    QCOMPARE(got, expected);
}

void TestLocalDatabase::contactReplacementKeepsOtherUsers()
{
    QVERIFY(localDatabaseWait(db()->writeTxn([](WriteTxn &txn) {
                txn.userModels().putAll(
                    {user(u"old-contact"_s, true), user(u"stranger"_s, false), user(u"both"_s, false)});
            })).ok());
    // The contact list replaces its cache: every contact goes, then the new list is put.
    QVERIFY(localDatabaseWait(db()->writeTxn([](WriteTxn &txn) {
                // The order within the transaction matters: deleting after the put would take the
                // new contacts as well. "both" is not a contact yet, so the delete passes it by,
                // and the put then replaces it as a contact.
                txn.userModels().deleteWhere(UserModelQuery().isContactEqualTo(true));
                txn.userModels().putAll({user(u"new-contact"_s, true), user(u"both"_s, true)});
            })).ok());

    const auto contacts = localDatabaseWait(db()->userModels().query().isContactEqualTo(true).findAll());
    QStringList got = ids(contacts);
    // The query asks for no order, so the ids are sorted before they are compared.
    got.sort();
    QCOMPARE(got, (QStringList{u"both"_s, u"new-contact"_s}));
    const auto others = localDatabaseWait(db()->userModels().query().isContactEqualTo(false).findAll());
    // The stranger is untouched, and "both" is no longer among the other users, since its record
    // was replaced and not added a second time.
    QCOMPARE(ids(others), QStringList{u"stranger"_s});
}

void TestLocalDatabase::deletesByKeysAndByFilter()
{
    QVERIFY(put({localDatabaseMessage(u"m1"_s, u"c1"_s, 1), localDatabaseMessage(u"m2"_s, u"c1"_s, 2),
                 localDatabaseMessage(u"m3"_s, u"c2"_s, 3), localDatabaseMessage(u"m4"_s, u"c2"_s, 4)})
                .ok());
    // Deleting a conversation: its messages by filter and its row by id, in one transaction.
    QVERIFY(localDatabaseWait(db()->writeTxn([](WriteTxn &txn) {
                txn.chatModels().put(chat(u"c1"_s, 1));
            })).ok());
    QVERIFY(localDatabaseWait(db()->writeTxn([](WriteTxn &txn) {
                txn.messageModels().deleteWhere(MessageModelQuery().chatIdEqualTo(u"c1"_s));
                txn.chatModels().deleteWhere(ChatModelQuery().idEqualTo(u"c1"_s));
                // The key depends on the id alone: this message has another conversation and time
                // than the stored m4 and still names it. 12345 is the key of no record here, and
                // such a key does not fail the transaction.
                txn.messageModels().deleteAll({localDatabaseMessage(u"m4"_s, u""_s, 0).storeId(), 12345});
            })).ok());
    QCOMPARE(ids(localDatabaseWait(db()->messageModels().findAll())), QStringList{u"m3"_s});
    QVERIFY(localDatabaseWait(db()->chatModels().findAll()).value().isEmpty());

    // With a limit, only the first matches in sort order go.
    QVERIFY(put({localDatabaseMessage(u"m5"_s, u"c2"_s, 5), localDatabaseMessage(u"m6"_s, u"c2"_s, 6)}).ok());
    QVERIFY(localDatabaseWait(db()->writeTxn([](WriteTxn &txn) {
                // "c2" now holds m3, m5 and m6. The two newest, m6 and m5, are deleted and m3
                // stays.
                txn.messageModels().deleteWhere(
                    MessageModelQuery().chatIdEqualTo(u"c2"_s).sortByCreatedAtDesc().limit(2));
            })).ok());
    QCOMPARE(ids(localDatabaseWait(db()->messageModels().findAll())), QStringList{u"m3"_s});
}

void TestLocalDatabase::clearEmptiesOneCollection()
{
    QVERIFY(put({localDatabaseMessage(u"m1"_s, u"c1"_s, 1)}).ok());
    QVERIFY(localDatabaseWait(db()->writeTxn([](WriteTxn &txn) {
                // Operations take effect in the order they are queued: the clear removes the two
                // chats put just before it in the same transaction, but not the one put after it.
                txn.chatModels().putAll({chat(u"c1"_s, 1), chat(u"c2"_s, 2)});
                txn.chatModels().clear();
                txn.chatModels().put(chat(u"c3"_s, 3));
            })).ok());
    QCOMPARE(ids(localDatabaseWait(db()->chatModels().findAll())), QStringList{u"c3"_s});
    // The message written before is still there, so clearing chats leaves the other collections
    // alone.
    QCOMPARE(localDatabaseWait(db()->messageModels().findAll()).value().size(), 1);
}

void TestLocalDatabase::wipeEmptiesEveryCollectionAndKeepsTheFile()
{
    // The sign-out wipe works on the application's handle.
    if (LocalDatabase *open = db()) {
        localDatabaseWait(open->close());
    }
    QVERIFY(!localDb());
    // With no application handle open there is nothing to wipe, and the call reports that as an
    // error instead of succeeding silently.
    QCOMPARE(localDatabaseWait(wipeLocalStore()).kind(), StoreErrorKind::Closed);
    // From here on db(), put() and cleanup() work on the store under the default name, the one
    // localDb() stands for.
    m_name = LocalDatabase::kDefaultName.toString();
    const StoreResult<LocalDatabase *> opened = localDatabaseWait(openLocalDbWithRecovery(m_dir->path()));
    QVERIFY(opened.ok());
    QCOMPARE(localDb(), opened.value());

    QVERIFY(localDatabaseWait(localDb()->writeTxn([](WriteTxn &txn) {
                txn.messageModels().put(localDatabaseMessage(u"m1"_s, u"c1"_s, 1));
                txn.chatModels().put(chat(u"c1"_s, 1));
                txn.userModels().put(user(u"u1"_s, true));
            })).ok());
    // The handle is not reopened after this; the reads and the put below use it as it is.
    QVERIFY(localDatabaseWait(wipeLocalStore()).ok());
    QVERIFY(localDatabaseWait(localDb()->messageModels().findAll()).value().isEmpty());
    QVERIFY(localDatabaseWait(localDb()->chatModels().findAll()).value().isEmpty());
    QVERIFY(localDatabaseWait(localDb()->userModels().findAll()).value().isEmpty());
    QVERIFY(QFile::exists(m_dir->filePath(u"default.sqlite"_s)));
    // The next user's data goes into the same, still open, store.
    QVERIFY(put({localDatabaseMessage(u"m2"_s, u"c1"_s, 1)}).ok());
    QCOMPARE(localDatabaseWait(localDb()->messageModels().findAll()).value().size(), 1);
}

void TestLocalDatabase::failedTransactionLeavesTheStoreAsItWas()
{
    QVERIFY(put({localDatabaseMessage(u"m1"_s, u"c1"_s, 1, u"kept"_s)}).ok());
    // The first three operations are valid and the last one is refused, so the test shows that
    // what came before it is undone too: m1 keeps its old text and m2 does not appear.
    const StoreStatus failed = localDatabaseWait(db()->writeTxn([](WriteTxn &txn) {
        txn.messageModels().put(localDatabaseMessage(u"m1"_s, u"c1"_s, 1, u"overwritten"_s));
        txn.messageModels().put(localDatabaseMessage(u"m2"_s, u"c1"_s, 2));
        txn.chatModels().clear();
        txn.messageModels().deleteWhere(LocalDatabaseUnservableQuery());
    }));
    QVERIFY(!failed.ok());
    // The error names the property that could not be served, which tells a caller which query was
    // at fault.
    QVERIFY(failed.error().contains(u"senderName"_s));
    const auto all = localDatabaseWait(db()->messageModels().findAll());
    QCOMPARE(all.value().size(), 1);
    QCOMPARE(all.value()[0].content, u"kept"_s);

    // A body that throws writes nothing either.
    const StoreStatus thrown = localDatabaseWait(db()->writeTxn([](WriteTxn &txn) {
        txn.messageModels().clear();
        // The exception does not reach the caller: it comes back as a failed status, and the clear
        // queued before it is dropped.
        throw std::runtime_error("boom");
    }));
    QVERIFY(!thrown.ok());
    QCOMPARE(localDatabaseWait(db()->messageModels().findAll()).value().size(), 1);
}

void TestLocalDatabase::nestedTransactionIsRefused()
{
    StoreStatus inner;
    const StoreStatus outer = localDatabaseWait(db()->writeTxn([&](WriteTxn &txn) {
        txn.messageModels().put(localDatabaseMessage(u"outer"_s, u"c1"_s, 1));
        // Starts a second transaction from within the body of the first and waits for it there. It
        // has to be refused at once; if it queued up behind the outer one, the two would wait for
        // each other.
        inner = QCoro::waitFor(db()->writeTxn([](WriteTxn &nested) {
            nested.messageModels().put(localDatabaseMessage(u"inner"_s, u"c1"_s, 2));
        }));
    }));
    QVERIFY(outer.ok());
    QCOMPARE(inner.kind(), StoreErrorKind::NestedTransaction);
    // The refusal costs the outer transaction nothing: its own record is committed, and the inner
    // one's is not.
    QCOMPARE(ids(localDatabaseWait(db()->messageModels().findAll())), QStringList{u"outer"_s});
}

// Rows carry just a name because Qt Test calls the data function before init(), when no database
// is open to build the queries on.
void TestLocalDatabase::everyFeatureQueryUsesAnIndex_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("message page") << u"page"_s;
    QTest::newRow("older message page") << u"older"_s;
    QTest::newRow("message by id") << u"id"_s;
    QTest::newRow("message search") << u"search"_s;
    QTest::newRow("conversation list") << u"chats"_s;
    QTest::newRow("conversation by id") << u"chat"_s;
    QTest::newRow("contacts") << u"contacts"_s;
}

void TestLocalDatabase::everyFeatureQueryUsesAnIndex()
{
    QFETCH(QString, name);
    const QDateTime t = kLocalDatabaseBase;
    // Stays empty when a row's name matches none of the branches below; the checks after them
    // would then fail rather than pass without testing anything.
    StoreResult<QStringList> plan;
    if (name == u"page"_s)
        plan = localDatabaseWait(
            db()->messageModels().query().chatIdEqualTo(u"c"_s).sortByCreatedAtDesc().limit(30).queryPlan());
    if (name == u"older"_s)
        plan = localDatabaseWait(db()->messageModels()
                                     .query()
                                     .chatIdEqualTo(u"c"_s)
                                     .createdAtLessThan(t)
                                     .sortByCreatedAtDesc()
                                     .limit(30)
                                     .queryPlan());
    if (name == u"id"_s)
        plan = localDatabaseWait(db()->messageModels().query().idEqualTo(u"m"_s).queryPlan());
    if (name == u"search"_s)
        plan = localDatabaseWait(db()->messageModels()
                                     .query()
                                     .contentContains(u"x"_s)
                                     .sortByCreatedAtDesc()
                                     .limit(50)
                                     .queryPlan());
    if (name == u"chats"_s)
        plan =
            localDatabaseWait(db()->chatModels().query().sortByLastMessageTimeDesc().limit(50).queryPlan());
    if (name == u"chat"_s)
        plan = localDatabaseWait(db()->chatModels().query().idEqualTo(u"c"_s).queryPlan());
    if (name == u"contacts"_s)
        plan = localDatabaseWait(db()->userModels().query().isContactEqualTo(true).queryPlan());
    QVERIFY2(plan.ok(), qPrintable(plan.error()));
    QVERIFY(!plan.value().isEmpty());
    for (const QString &step : plan.value()) {
        // Each step of SQLite's query plan must go through an index, be it a search or a walk in
        // index order. A plain scan of the table has neither phrase in its text.
        QVERIFY2(step.contains(u"USING INDEX"_s) || step.contains(u"USING COVERING INDEX"_s),
                 qPrintable(step));
        // SQLite reports a temporary B-tree when it has to sort the rows itself. Its absence means
        // that the index delivers them in the wanted order, so a limited page can stop early.
        QVERIFY2(!step.contains(u"TEMP B-TREE"_s), qPrintable(step));
    }
}

void TestLocalDatabase::closedInstanceFailsItsCalls()
{
    // Kept as a pointer because db() finds nothing once the database is closed. The object itself
    // can still be called afterwards and answers with errors.
    LocalDatabase *handle = db();
    // Built while the database is open and run after the close, so the check for a closed store
    // has to happen when the query runs, not just when it is made.
    MessageModelQuery query = handle->messageModels().query();
    QVERIFY(localDatabaseWait(handle->close()));
    QVERIFY(!LocalDatabase::instance(m_name));
    QVERIFY(!handle->isOpen());
    // A second close does no harm and returns false, as there was nothing left to close.
    QVERIFY(!localDatabaseWait(handle->close()));
    QCOMPARE(localDatabaseWait(handle->writeTxn([](WriteTxn &txn) { txn.messageModels().clear(); })).kind(),
             StoreErrorKind::Closed);
    QCOMPARE(localDatabaseWait(query.findAll()).kind(), StoreErrorKind::Closed);
    QCOMPARE(localDatabaseWait(handle->chatModels().findAll()).kind(), StoreErrorKind::Closed);
}

void TestLocalDatabase::secondOpenOfTheSameNameFails()
{
    // init() has already opened this name. The second open must fail without disturbing the first
    // handle, which the last check confirms.
    const StoreResult<LocalDatabase *> again = localDatabaseWait(LocalDatabase::open(m_dir->path(), m_name));
    QVERIFY(!again.ok());
    QVERIFY(again.error().contains(u"already open"_s));
    QVERIFY(db()->isOpen());
}

NIMBREL_TEST_MAIN(TestLocalDatabase)
void TestLocalDatabase::olderLayoutIsMadeAnew()
{
    // A file of the previous layout, tagged as ours, with a table the current layout does not have.
    localDatabaseWait(db()->close());
    const QString path = m_dir->filePath(SqliteStore::databaseFileName(m_name));
    // The file must be closed before it is replaced; the path is then free for one written by
    // hand.
    QVERIFY(QFile::remove(path));
    {
        sqlite3 *old = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &old), SQLITE_OK);
        // The row gives the old file something to lose: if it were carried over, the check for an
        // empty collection below would fail.
        const char *setup = "CREATE TABLE \"MessageModel\" (storeId INTEGER PRIMARY KEY, data BLOB, "
                            "\"contentFolded\" TEXT);"
                            "INSERT INTO \"MessageModel\" VALUES (1, x'0200', 'old');"
                            "PRAGMA application_id=1313686092; PRAGMA user_version=1;";
        QCOMPARE(sqlite3_exec(old, setup, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(old);
    }

    const StoreResult<LocalDatabase *> opened = localDatabaseWait(LocalDatabase::open(m_dir->path(), m_name));
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    // The old record is not migrated. This differs from a layout 3 file, whose records are kept
    // when it is opened.
    QVERIFY(localDatabaseWait(db()->messageModels().findAll()).value().isEmpty());
    QVERIFY(put({localDatabaseMessage(u"m1"_s, u"c1"_s, 1, u"again"_s)}).ok());
    // The search in another case shows that the new file has a working text search and not just a
    // table for the records.
    const auto found = localDatabaseWait(db()->messageModels().query().contentContains(u"AGAIN"_s).findAll());
    QCOMPARE(ids(found), QStringList{u"m1"_s});
    localDatabaseWait(db()->close());

    // Reads the version through a connection of its own after the close, so it is the value stored
    // in the file that is compared.
    sqlite3 *file = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &file), SQLITE_OK);
    sqlite3_stmt *version = nullptr;
    sqlite3_prepare_v2(file, "PRAGMA user_version", -1, &version, nullptr);
    QCOMPARE(sqlite3_step(version), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(version, 0), SqliteStore::layoutVersion());
    sqlite3_finalize(version);
    sqlite3_close(file);
}

void TestLocalDatabase::shortReadSeesEveryWriteHandedInBeforeIt()
{
    // A page read right behind a large write it did not wait for still finds the write's records.
    QList<MessageModel> many;
    for (int i = 0; i < 2000; ++i) {
        many.append(localDatabaseMessage(u"m%1"_s.arg(i), u"c1"_s, i));
    }
    // The task starts running when it is created and is not waited for yet. The body refers to the
    // list above, which stays alive until the wait further down.
    QCoro::Task<StoreStatus> writing =
        db()->writeTxn([&](WriteTxn &txn) { txn.messageModels().putAll(many); });
    // Handed in while the write may still be under way. It must not overtake the write, or the
    // page would come back empty or short.
    const auto page = localDatabaseWait(
        db()->messageModels().query().chatIdEqualTo(u"c1"_s).sortByCreatedAtDesc().limit(30).findAll());
    QVERIFY(localDatabaseWait(std::move(writing)).ok());
    QCOMPARE(page.value().size(), 30);
    // The last message put is the newest, so finding it on top shows that the page saw the write
    // to its end: m1999 down to m1970.
    QCOMPARE(page.value().first().id, u"m1999"_s);

    // With nothing waiting, the same read runs at once and reads the same.
    const auto again = localDatabaseWait(
        db()->messageModels().query().chatIdEqualTo(u"c1"_s).sortByCreatedAtDesc().limit(30).findAll());
    QCOMPARE(ids(again), ids(page));
    const auto byId = localDatabaseWait(db()->messageModels().query().idEqualTo(u"m7"_s).findAll());
    QCOMPARE(ids(byId), QStringList{u"m7"_s});
}

#include "tst_local_database.moc"
