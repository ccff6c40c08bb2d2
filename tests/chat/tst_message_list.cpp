/*
 * Runs one conversation's message list against a local test server, with a fake platform, a
 * temporary database and a clock that moves when a test moves it. init() signs ann in and makes a
 * chat with bob; a test then watches the list, drives it through loads, pushed socket frames or
 * replaced server answers, and waits with settle() until the result shows. Outcomes are read from
 * three sides: the list's state, the requests the server recorded and the rows in the database.
 * Delays are checked by advancing to just before the limit and then over it, while a short real
 * wait is used where nothing should happen.
 */
#include "support/app_harness.h"
#include "support/fake_credential_store.h"
#include "support/fake_platform.h"
#include "support/full_disk.h"
#include "support/manual_clock.h"
#include "support/scoped_container.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/services/api/auth_service.h>
#include <core/services/api/websocket_provider.h>
#include <core/services/chat_image_cache_manager.h>
#include <core/services/storage/local_db.h>
#include <core/services/storage/models/message_model.h>
#include <core/services/user_notices.h>
#include <core/state/account_session.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <features/chat/providers/message_list_order.h>
#include <features/chat/providers/message_list_provider.h>
#include <features/chat/providers/message_store_mapping.h>
#include <features/chat/providers/wallet_bubble_refresh_notifier.h>

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::Json;
using nimbrel::MessageItem;
using nimbrel::MessageListNotifier;
using nimbrel::messageListProvider;
using nimbrel::MessageStatus;
using nimbrel::server::ServerReply;
using nimbrel::server::WsSession;
using nimbrel::test::TestServer;

namespace nimbrel {
// What the send operations will do to the list: put a local copy of an own message at its head.
struct MessageListTestAccess {
    // Puts the copy in front and passes the result through reconcileMessages, so the list keeps
    // the order and the merging that function gives. The echo has to be an unsent message with its
    // temporary id, which a later server copy names as its client id.
    static void addLocalCopy(MessageListNotifier &list, const MessageItem &echo)
    {
        list.setList(reconcileMessages(QList<MessageItem>{echo} + list.state()));
    }
    // Tests wait for this to turn false before they hold or count sync requests, because a
    // catch-up started when the connection opened may still be running.
    static bool isResynchronising(const MessageListNotifier &list) { return list.m_isDeltaSyncing; }
};
} // namespace nimbrel

namespace {

// Base of the fixture times. Message i is usually stamped i minutes later, so order by time and
// order by sequence number agree.
const QDateTime kStart(QDate(2026, 1, 10), QTime(9, 0), Qt::UTC);

// Where a task left running by a test puts its result; shared, so that a task that ends after the
// test has given up (a failed check) writes into something that still exists.
template <typename T> struct Outcome {
    // Empty until the task has ended, so finish() returns an empty optional for a task that ran
    // out of time.
    std::optional<T> value;
    bool done = false;
};

// The outcome is passed by value on purpose: the coroutine then owns a share of it for as long as
// it is suspended. A reference would dangle once the caller has returned, since a coroutine copies
// the reference and not the thing behind it.
template <typename T> QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    T value = co_await task;
    // Set before the flag, so whoever sees done also finds the value.
    out->value = std::move(value);
    out->done = true;
}

QCoro::Task<> keepVoid(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await task;
    *done = true;
}

QList<qint64> seqsOf(const QList<MessageItem> &items)
{
    QList<qint64> seqs;
    for (const MessageItem &item : items) {
        seqs << item->seq;
    }
    return seqs;
}

// total, total - 1, ..., 1
QList<qint64> countdown(int total)
{
    QList<qint64> seqs;
    for (int s = total; s >= 1; --s) {
        seqs << s;
    }
    return seqs;
}

// The first place where the list (newest first) jumps over a number, as "131 -> 60"; empty when
// none does.
QString firstHole(const QList<MessageItem> &items)
{
    for (qsizetype i = 1; i < items.size(); ++i) {
        // The step must be exactly 1, so repeats and wrong order are reported as well as gaps: 60
        // followed by 60 gives "60 -> 60".
        if (items[i - 1]->seq - items[i]->seq != 1) {
            return u"%1 -> %2"_s.arg(items[i - 1]->seq).arg(items[i]->seq);
        }
    }
    return {};
}

QStringList messageListIdsOf(const QList<MessageItem> &items)
{
    QStringList ids;
    for (const MessageItem &item : items) {
        ids << item->id;
    }
    return ids;
}

} // namespace

// One conversation's message list against the local server: first load, paging, finding a message,
// deleting for oneself, server events and the holder's life in virtual time.
class TestMessageList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstLoadPages_data();
    void firstLoadPages();
    void failedFirstLoadKeepsStoredRows();
    void olderStoredPageSpareTheServer();
    void reopeningJoinsTheStoredHistory_data();
    void reopeningJoinsTheStoredHistory();
    void awayWhileThePeerSends();
    void pagingAnEmptyListAsksForTheNewestPage();
    void pageAskedForAsOlderMessagesGoStartsBelowTheKeptOnes();
    void ensureMessageLoadedIsBounded_data();
    void ensureMessageLoadedIsBounded();
    void deletionsSurviveReloadsRestartAndResync();
    void heldFirstLoadLosesNothing();
    void arrivalsMergeOnceAndReportReadWhileShown();
    void oneResynchronisationAtATime();
    void secondGapDuringACatchUpIsFetched_data();
    void secondGapDuringACatchUpIsFetched();
    void unloadedListIgnoresReconnections();
    void catchUpStartsBelowAnOwnSendsReply();
    void floodIsReportedReadOncePerSecond();
    void readReports_data();
    void readReports();
    void recallsReactionsAndEdits();
    void walletNoticesRefreshTheBubbles_data();
    void walletNoticesRefreshTheBubbles();
    void thumbnailWarmUp();
    void storeWritesKeepOneRecordPerMessage();
    void fullDiskIsToldOnce();
    void rowsFollowTheirOwnMessage();
    void releasedThirtySecondsAfterTheLastWatcher();
    void pendingSendKeepsItTwentyOnePeriods();
    void signOutDiscardsEveryList();

private:
    // Says whether the condition came true within the timeout, and so belongs inside QVERIFY.
    // Loads, frames and writes complete later than the call that causes them, which is why checks
    // on their effects go through here.
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        return nimbrel::test::settleApp(*m_clock, condition, timeout);
    }
    // Runs a task and returns its result. A task that runs out of time gives an empty optional,
    // which fails a comparison with an expected value, and the warning tells that apart from a
    // wrong answer. The outcome is shared, so the task may end after this has returned.
    template <typename T>
    std::optional<T> finish(QCoro::Task<T> task, std::chrono::milliseconds timeout = 10s)
    {
        const auto out = std::make_shared<Outcome<T>>();
        nimbrel::spawn(u"Test", keep(std::move(task), out));
        if (!settle([&out] { return out->done; }, timeout)) {
            qWarning("task did not finish");
        }
        return out->value;
    }
    // For tasks without a result: the answer is whether the task ended in time.
    bool finish(QCoro::Task<> task)
    {
        const std::shared_ptr<bool> done = start(std::move(task));
        return settle([&done] { return *done; });
    }
    // Starts the task; the flag turns true when it has ended.
    static std::shared_ptr<bool> start(QCoro::Task<> task)
    {
        auto done = std::make_shared<bool>(false);
        nimbrel::spawn(u"Test", keepVoid(std::move(task), done));
        return done;
    }
    // `count` messages from Bob (seq 1..count, a minute apart), stored on the server without events.
    QStringList addHistory(int count);
    void storeLocally(const QList<MessageItem> &items);
    // Stores the server's messages numbered within the ranges ("1-60,271-300").
    void storeFromServer(const QString &ranges);
    int storedCount();
    // Loads older pages until the history ends, checking after each one that the list shows no
    // hole; false when it never ends.
    bool pageToTheStart(MessageListNotifier &list);
    MessageListNotifier &watchList();
    WsSession *session();
    int requestsTo(QByteArrayView method, const QString &path) const
    {
        return int(m_server->server().requestsTo(method, path).size());
    }
    Json pushedMessage(const QString &msgId, qint64 seq, const QString &sender, int minute,
                       const QString &clientId = {}) const;

    // The fixtures are held by pointer so that init() can build a fresh set for each test and
    // cleanup() can take them down in an order of its own, not that of the members.
    std::unique_ptr<nimbrel::test::ScopedManualClock> m_clock;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<nimbrel::test::FakePlatform> m_platform;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<nimbrel::test::ScopedFullDisk> m_disk;
    std::unique_ptr<nimbrel::test::ScopedContainer> m_container;
    // Keeps the list alive. Resetting it makes the list unwatched, which starts the release delay.
    nimbrel::Watch<MessageListNotifier> m_watch;
    QString m_me;
    QString m_bob;
    QString m_chatId;
    // Log lines gathered by the sink since init(). Some tests wait for a certain line, others
    // count how often one appears.
    QStringList m_log;
    std::unique_ptr<nimbrel::ScopedLogSink> m_sink;
};

// The order matters. The credentials must be in the fake store and the database must be open
// before the container is made, because the services read from it start with what they find there.
void TestMessageList::init()
{
    m_clock = std::make_unique<nimbrel::test::ScopedManualClock>();
    m_server = std::make_unique<TestServer>();
    m_platform = std::make_unique<nimbrel::test::FakePlatform>();
    auto &credentials = m_platform->add<nimbrel::test::FakeCredentialStore>();
    // signIn returns the session token. Token and user id are put where an earlier sign-in on this
    // device would have left them, so the tests start as a returning user. Bob is signed in to get
    // an account and an id.
    credentials.values.insert(u"auth_token"_s, m_server->signIn(u"ann"_s));
    m_me = m_server->userId(u"ann"_s);
    credentials.values.insert(u"user_id"_s, m_me);
    m_server->signIn(u"bob"_s);
    m_bob = m_server->userId(u"bob"_s);
    nimbrel::server::Backend::NewChat chat;
    chat.name = u"Club"_s;
    chat.ownerId = m_me;
    chat.memberIds = {m_bob};
    m_chatId = m_server->backend().addChat(chat);

    m_dir = std::make_unique<QTemporaryDir>();
    m_disk = std::make_unique<nimbrel::test::ScopedFullDisk>();
    // The notices belong to the whole process, not to one test, so what an earlier test left
    // behind has to go before fullDiskIsToldOnce can count them.
    nimbrel::UserNotices::instance().reset();
    const auto opened = QCoro::waitFor(nimbrel::storage::openLocalDbWithRecovery(m_dir->path()));
    QVERIFY(opened.ok());
    m_log.clear();
    m_sink = std::make_unique<nimbrel::ScopedLogSink>([this](const QString &line) { m_log.append(line); });
    m_container = std::make_unique<nimbrel::test::ScopedContainer>();
    nimbrel::AuthService &auth = m_container->read(nimbrel::authServiceProvider);
    // Waits until the stored credentials have been taken up, so that requests made by the tests
    // are already those of ann.
    QVERIFY(settle([&auth] { return auth.state().isAuthenticated(); }));
}

// Goes from the users to what they use: first the watch, then the container with its services,
// then the events they left behind. The database is closed before the directory holding it is
// deleted, and the clock is the last to go, so it stays in force for the whole teardown.
void TestMessageList::cleanup()
{
    m_watch.reset();
    m_container.reset();
    nimbrel::test::drainEvents();
    if (nimbrel::storage::LocalDatabase *db = nimbrel::storage::localDb()) {
        QCoro::waitFor(db->close());
    }
    m_disk.reset();
    m_sink.reset();
    m_platform.reset();
    m_server.reset();
    m_dir.reset();
    m_clock.reset();
}

// The ids come back oldest first: ids[i - 1] is the message with sequence number i. Other tests
// count on this to pick a message by its number.
QStringList TestMessageList::addHistory(int count)
{
    QStringList ids;
    for (int i = 1; i <= count; ++i) {
        const auto added = m_server->backend().addMessage(
            m_chatId, m_bob, 1, Json{{"text", u"msg %1"_s.arg(i)}}, kStart.addSecs(60 * i));
        // The backend answers with a variant, either the message or a refusal. std::get throws on
        // a refusal, so a history with gaps cannot come about unnoticed.
        ids << QString::fromStdString(std::get<Json>(added)["msg_id"].get<std::string>());
    }
    return ids;
}

// Uses the list's own mapping, so the rows look as if an earlier run had saved them.
void TestMessageList::storeLocally(const QList<MessageItem> &items)
{
    QList<nimbrel::storage::MessageModel> models;
    for (const MessageItem &item : items) {
        models.append(nimbrel::buildMessageModel(item));
    }
    const auto body = [&models](nimbrel::storage::WriteTxn &txn) { txn.messageModels().putAll(models); };
    // The body refers to the local models list, so the write has to be waited for before this
    // function returns.
    QVERIFY(QCoro::waitFor(nimbrel::storage::localDb()->writeTxn(body)).ok());
}

// Copies chosen parts of the server's history into the local store under their real ids, so that
// later loads recognise them as the same messages. With "1-60,271-300" message 271 is taken by the
// second range and message 61 by neither. A single number works as a range of one. Ranges must not
// overlap, or a message is added twice.
void TestMessageList::storeFromServer(const QString &ranges)
{
    const auto history = m_server->backend().messagesAfter(m_chatId, m_me, 0);
    QVERIFY(std::holds_alternative<Json>(history));
    QList<MessageItem> items;
    for (const Json &m : std::get<Json>(history)) {
        const std::optional<nimbrel::wire::Message> message = nimbrel::wire::Message::fromJson(m);
        QVERIFY(message);
        for (const QString &range : ranges.split(u',')) {
            const QStringList ends = range.split(u'-');
            if (message->seq >= ends.first().toLongLong() && message->seq <= ends.last().toLongLong()) {
                items.append(MessageItem::fromApiMessage(*message, m_me));
            }
        }
    }
    storeLocally(items);
}

int TestMessageList::storedCount()
{
    const auto stored = QCoro::waitFor(
        nimbrel::storage::localDb()->messageModels().query().chatIdEqualTo(m_chatId).findAll());
    return int(stored.value().size());
}

bool TestMessageList::pageToTheStart(MessageListNotifier &list)
{
    // The limit of 100 rounds catches a list whose hasMore() stays true for ever. The longest
    // history used with it has 700 messages, and at 30 a page that is at most 24 rounds.
    for (int round = 0; round < 100 && list.hasMore(); ++round) {
        if (!finish(list.loadMoreMessages())) {
            return false;
        }
        const QString hole = firstHole(list.state());
        if (!hole.isEmpty()) {
            qWarning("a hole shows after a page: %s", qPrintable(hole));
            return false;
        }
    }
    return !list.hasMore();
}

// The reference is good for as long as the list lives. Once m_watch has been reset and the release
// delay has passed, or the provider has been invalidated, call this again to get the new list.
MessageListNotifier &TestMessageList::watchList()
{
    m_watch = m_container->watch(messageListProvider(m_chatId));
    return *m_watch;
}

// Null when no connection opened in time, so callers check the result before they push frames
// through it.
WsSession *TestMessageList::session()
{
    if (!settle([this] { return !m_server->server().openSessions().isEmpty(); })) {
        return nullptr;
    }
    return m_server->server().openSessions().first();
}

// Builds a text message as a frame would carry it. The server does not store it, unlike one made
// by the backend, so a later load or catch-up will not return it unless the test replaces that
// answer as well.
Json TestMessageList::pushedMessage(const QString &msgId, qint64 seq, const QString &sender, int minute,
                                    const QString &clientId) const
{
    Json m{{"msg_id", msgId},
           {"chat_id", m_chatId},
           {"seq", seq},
           {"sender_id", sender},
           {"sender_name", "x"},
           {"type", 1},
           {"content", {{"text", "live " + msgId.toStdString()}}},
           {"created_at", nimbrel::formatIsoTime(kStart.addSecs(60 * minute))}};
    // The key is left out when there is no client id. When given, it is what ties the server's
    // copy to the local copy of an own send.
    if (!clientId.isEmpty()) {
        m["client_msg_id"] = clientId;
    }
    return m;
}

// --- loading ------------------------------------------------------------------------------------

void TestMessageList::firstLoadPages_data()
{
    // A page holds 30 messages. 29 prove that the history has ended, while exactly 30 do not, so
    // hasMore stays true. In the last row the page is full and everything on it is deleted: the
    // count that decides is the page's, not the number of messages shown.
    QTest::addColumn<int>("history");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("hasMore");

    QTest::newRow("29 messages: the last page") << 29 << 0 << 29 << false;
    QTest::newRow("30 messages: maybe more") << 30 << 0 << 30 << true;
    QTest::newRow("45 messages: a full page") << 45 << 0 << 30 << true;
    QTest::newRow("a full page all deleted still counts") << 30 << 30 << 0 << true;
}

void TestMessageList::firstLoadPages()
{
    QFETCH(int, history);
    QFETCH(int, deleted);
    QFETCH(int, shown);
    QFETCH(bool, hasMore);

    const QStringList ids = addHistory(history);
    // The ids must be remembered before the list is made and loaded. With 30 messages and 30
    // deleted, mid(0) takes them all; with none deleted, mid(history) is empty.
    QVERIFY(QCoro::waitFor(
        m_platform->prefs().setStringList(u"deleted_messages_"_s + m_chatId, ids.mid(history - deleted))));
    MessageListNotifier &list = watchList();
    QVERIFY(finish(list.initialize()));
    QCOMPARE(list.state().size(), shown);
    QCOMPARE(list.hasMore(), hasMore);
    // The cursor is the page's smallest sequence number, deleted messages included.
    QCOMPARE(list.nextBeforeSeq(), std::optional<qint64>(qMax(1, history - 29)));
    if (shown > 0) {
        QCOMPARE(list.state().first()->seq, history);
        QCOMPARE(list.state().first()->content, u"msg %1"_s.arg(history));
    }
    // Shown: the newest is reported read 100 ms later; the page is stored 200 ms later.
    m_clock->advance(99ms);
    QCOMPARE(requestsTo("POST", u"/message/read"_s), 0);
    m_clock->advance(1ms);
    if (shown > 0) {
        QVERIFY(m_server->waitForRequests("POST", u"/message/read"_s));
        QCOMPARE(m_server->server().requestsTo("POST", u"/message/read"_s).first().json->at("msg_seq"),
                 history);
    }
    m_clock->advance(100ms);
    // Only messages that are shown get stored. Where the whole page was deleted, the store has to
    // stay empty.
    QVERIFY(settle([&] {
        const auto stored = QCoro::waitFor(
            nimbrel::storage::localDb()->messageModels().query().chatIdEqualTo(m_chatId).findAll());
        return stored.value().size() == shown;
    }));
}

// Holds the server's answer, so that the stored rows have to appear on their own, and then lets
// the request fail. The failure must neither clear nor reorder them.
void TestMessageList::failedFirstLoadKeepsStoredRows()
{
    QList<MessageItem> stored;
    for (int i = 1; i <= 5; ++i) {
        stored.append(MessageItem({.id = u"s%1"_s.arg(i),
                                   .chatId = m_chatId,
                                   .senderId = m_bob,
                                   .content = u"stored %1"_s.arg(i),
                                   .createdAt = kStart.addSecs(60 * i),
                                   .seq = i}));
    }
    storeLocally(stored);
    m_server->server().override("GET", u"/message/list"_s, ServerReply::hang());
    MessageListNotifier &list = watchList();
    const std::shared_ptr<bool> done = start(list.loadMessages());
    // The stored rows show before the server answers.
    QVERIFY(settle([&list] { return list.state().size() == 5; }));
    QVERIFY(settle([this] { return m_server->server().hangingCount() == 1; }));
    m_server->server().releaseHanging(ServerReply::failure(500, 500, u"down"_s));
    QVERIFY(settle([&done] { return *done; }));
    QCOMPARE(messageListIdsOf(list.state()), (QStringList{u"s5"_s, u"s4"_s, u"s3"_s, u"s2"_s, u"s1"_s}));
    // A failed load has learnt nothing about the history. hasMore stays true, so scrolling can ask
    // again, and the cursor stays unset.
    QVERIFY(list.hasMore());
    QVERIFY(!list.nextBeforeSeq());
}

void TestMessageList::olderStoredPageSpareTheServer()
{
    const QStringList ids = addHistory(90);
    // The device already holds the 80 oldest.
    QList<MessageItem> stored;
    for (int i = 1; i <= 80; ++i) {
        stored.append(MessageItem({.id = ids[i - 1],
                                   .chatId = m_chatId,
                                   .senderId = m_bob,
                                   .content = u"msg %1"_s.arg(i),
                                   .createdAt = kStart.addSecs(60 * i),
                                   .seq = i}));
    }
    storeLocally(stored);
    MessageListNotifier &list = watchList();
    QVERIFY(finish(list.loadMessages()));
    // 50 stored rows (31..80) and the server's newest 30 (61..90).
    QCOMPARE(list.state().size(), 60);
    QCOMPARE(requestsTo("GET", u"/message/list"_s), 1);

    // The rows 1..30 are still in the store, so this page costs no request and moves the cursor
    // down to 1.
    QVERIFY(finish(list.loadMoreMessages()));
    QCOMPARE(list.state().size(), 90);
    QCOMPARE(requestsTo("GET", u"/message/list"_s), 1);
    QCOMPARE(list.nextBeforeSeq(), std::optional<qint64>(1));

    // Nothing older is stored: now the server is asked, before the oldest loaded.
    QVERIFY(finish(list.loadMoreMessages()));
    QCOMPARE(requestsTo("GET", u"/message/list"_s), 2);
    QCOMPARE(m_server->server().requestsTo("GET", u"/message/list"_s).last().queryValue(u"before_seq"_s),
             u"1"_s);
    // The server had nothing below 1, which ends the history. The call that follows must then
    // return without asking at all.
    QVERIFY(!list.hasMore());
    QVERIFY(finish(list.loadMoreMessages()));
    QCOMPARE(requestsTo("GET", u"/message/list"_s), 2);
}

void TestMessageList::reopeningJoinsTheStoredHistory_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("stored");
    // The oldest message the first load shows: the hole is filled at once down to the stored run.
    QTest::addColumn<int>("oldestAfterFirstLoad");

    // The first page is 160..131 and the stored run ends at 60, so 61..130 has to be fetched
    // before the stored rows may show. The newest 50 of those are 60..11, which makes 11 the
    // oldest.
    QTest::newRow("60 stored, the peer sent 100 meanwhile") << 160 << u"1-60"_s << 11;
    QTest::newRow("ended during a flood: the newest run and an older run") << 300 << u"1-135,271-300"_s << 91;
    // The newest 50 stored rows are 160..111, so the first load does not reach the hole at 41..70.
    // Paging down meets it later and has to fill it then.
    QTest::newRow("a hole in the middle of the stored history") << 160 << u"1-40,71-160"_s << 111;
    // The oldest number follows from the first page plus kHoleFillMaxPages further ones, 30
    // messages each. The stored run 1..60 is not reached, so it must stay out of sight until
    // paging has joined it.
    QTest::newRow("more missed than is filled at once: the rest on scrolling")
        << 700 << u"1-60"_s << 700 - 30 * (MessageListNotifier::kHoleFillMaxPages + 1) + 1;
    QTest::newRow("everything stored") << 160 << u"1-160"_s << 111;
}

// Opens a conversation whose stored history has gaps and checks the list at three points: during
// the load, after paging to the start, and in the store once the save delay has passed.
void TestMessageList::reopeningJoinsTheStoredHistory()
{
    QFETCH(int, total);
    QFETCH(QString, stored);
    QFETCH(int, oldestAfterFirstLoad);

    addHistory(total);
    storeFromServer(stored);
    MessageListNotifier &list = watchList();
    // Never shown across a hole, not even for a moment.
    QStringList holesShown;
    // Looks at each change and not just at the end state, because a hole shown by one change and
    // closed by the next would otherwise pass unseen.
    QObject::connect(&list, &nimbrel::NotifierBase::changed, &list, [&list, &holesShown] {
        if (const QString hole = firstHole(list.state()); !hole.isEmpty()) {
            holesShown << hole;
        }
    });
    QVERIFY(finish(list.initialize()));
    // (The connection's first catch-up may load once more meanwhile.)
    QVERIFY(
        settle([&] { return list.state().last()->seq == oldestAfterFirstLoad && !list.isLoadingMore(); }));
    QCOMPARE(list.state().first()->seq, total);

    QVERIFY(pageToTheStart(list));
    QCOMPARE(holesShown, QStringList());
    QCOMPARE(seqsOf(list.state()), countdown(total));
    const QStringList ids = messageListIdsOf(list.state());
    // The numbers were compared above. Comparing the count of distinct ids as well shows that no
    // message stands in the list twice.
    QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), total);
    // What came from the server is stored: the next start finds the history whole.
    m_clock->advance(MessageListNotifier::kSaveDelay);
    QVERIFY(settle([&] { return storedCount() == total; }));
}

// The same joining of old and new history as in the test above, but within one run: the list is
// loaded, stored, released and made again after the peer has sent more.
void TestMessageList::awayWhileThePeerSends()
{
    addHistory(60);
    {
        // The reference is kept inside this block because the list behind it is released below,
        // and a new one takes its place.
        MessageListNotifier &list = watchList();
        QVERIFY(finish(list.initialize()));
        QVERIFY(pageToTheStart(list));
        QCOMPARE(list.state().size(), 60);
        m_clock->advance(MessageListNotifier::kSaveDelay);
        QVERIFY(settle([&] { return storedCount() == 60; }));
    }
    // Left: the list is released, and the peer sends 100 while nobody follows the conversation.
    m_watch.reset();
    m_clock->advance(MessageListNotifier::kReleaseDelay);
    QVERIFY(settle([this] { return !m_container->find(messageListProvider(m_chatId)); }));
    for (int i = 1; i <= 100; ++i) {
        QVERIFY(std::holds_alternative<Json>(m_server->backend().sendMessage(
            m_chatId, m_bob, 1, Json{{"text", u"away %1"_s.arg(i)}}, {}, nullptr)));
    }
    nimbrel::test::drainEvents();
    // With the list released nothing in the client keeps the messages of this conversation, so the
    // store still ends at 60. That is the gap the new list has to close.
    QCOMPARE(storedCount(), 60);

    MessageListNotifier &list = watchList();
    QVERIFY(finish(list.initialize()));
    // Same sum as for a reopened list: the newest 50 of the stored 1..60 reach down to 11.
    QVERIFY(settle([&] { return list.state().last()->seq == 11 && !list.isLoadingMore(); }));
    QCOMPARE(firstHole(list.state()), QString());
    QVERIFY(pageToTheStart(list));
    QCOMPARE(seqsOf(list.state()), countdown(160));
    QCOMPARE(list.state().first()->content, u"away 100"_s);
    // The list is newest first, so the position is 160 minus the sequence number. Index 99 is 61,
    // the first message sent while away, and index 100 is 60, the last one from before.
    QCOMPARE(list.state()[99]->content, u"away 1"_s);
    QCOMPARE(list.state()[100]->content, u"msg 60"_s);
}

// With nothing loaded there is no oldest message to go below. The request must then leave
// before_seq out entirely, which the server answers with its newest page.
void TestMessageList::pagingAnEmptyListAsksForTheNewestPage()
{
    addHistory(3);
    MessageListNotifier &list = watchList();
    QVERIFY(finish(list.loadMoreMessages()));
    const auto requests = m_server->server().requestsTo("GET", u"/message/list"_s);
    QCOMPARE(requests.size(), 1);
    QVERIFY(!requests.first().query.hasQueryItem(u"before_seq"_s));
    QCOMPARE(requests.first().queryValue(u"limit"_s), u"30"_s);
    QCOMPARE(list.state().size(), 3);
}

// The screen lets older messages go while it shows the newest end; the change can bring its view
// near the top, and it asks for an older page from inside the change itself.
void TestMessageList::pageAskedForAsOlderMessagesGoStartsBelowTheKeptOnes()
{
    addHistory(160);
    MessageListNotifier &list = watchList();
    QVERIFY(finish(list.initialize()));
    for (int page = 0; page < 3; ++page) {
        QVERIFY(finish(list.loadMoreMessages()));
    }
    // The first page and three more make 120 messages, 160 down to 41.
    QCOMPARE(seqsOf(list.state()), countdown(160).mid(0, 120));
    // None of the older messages is on the device: the page comes from the server.
    const auto clear = [](nimbrel::storage::WriteTxn &txn) { txn.messageModels().clear(); };
    QVERIFY(QCoro::waitFor(nimbrel::storage::localDb()->writeTxn(clear)).ok());
    const int asked = requestsTo("GET", u"/message/list"_s);

    std::shared_ptr<bool> paged;
    QObject::connect(&list, &nimbrel::NotifierBase::changed, &list, [&] {
        // Runs inside the change that releaseOlderThan() causes, when the list has just gone from
        // 120 to 100. The check on paged keeps a later change from starting a second load.
        if (!paged && list.state().size() == 100) {
            paged = start(list.loadMoreMessages());
        }
    });
    list.releaseOlderThan(100);
    // Already set here, without waiting: the change was announced before releaseOlderThan()
    // returned, so the page really was asked for in the middle of it.
    QVERIFY(paged);
    QVERIFY(settle([&] { return *paged; }));
    QCOMPARE(requestsTo("GET", u"/message/list"_s), asked + 1);
    // The kept messages are 160..61, so the page must start below 61. A cursor still standing at
    // 41 would bring 40..11 and leave 60..41 as a hole.
    QCOMPARE(m_server->server().requestsTo("GET", u"/message/list"_s).last().queryValue(u"before_seq"_s),
             u"61"_s);
    QCOMPARE(firstHole(list.state()), QString());
    QCOMPARE(seqsOf(list.state()), countdown(160).mid(0, 130));
    QVERIFY(pageToTheStart(list));
    QCOMPARE(seqsOf(list.state()), countdown(160));
}

void TestMessageList::ensureMessageLoadedIsBounded_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<qint64>("seq");
    QTest::addColumn<bool>("endless");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("pages");

    // The first load shows 200..171. Pages of 30 then reach 141, 111, 81, 51 and 21, and the sixth
    // brings 20..1 with the wanted message 5.
    QTest::newRow("an old message is paged to") << u"#5"_s << qint64(5) << false << true << 6;
    QTest::newRow("a loaded one at once") << u"#200"_s << qint64(200) << false << true << 0;
    // 190 lies above 171, the oldest loaded. An older page could not contain it, so the answer is
    // no without a request.
    QTest::newRow("missing at or above the oldest loaded: no paging")
        << u"gone"_s << qint64(190) << false << false << 0;
    // Without a number nothing tells where to stop, so the search goes on until the history ends.
    // The sixth page has 20 messages instead of 30, which is that end.
    QTest::newRow("missing without a number: to the end") << u"gone"_s << qint64(0) << false << false << 6;
    QTest::newRow("an endless history: 60 pages at most") << u"gone"_s << qint64(0) << true << false << 60;
}

void TestMessageList::ensureMessageLoadedIsBounded()
{
    QFETCH(QString, target);
    QFETCH(qint64, seq);
    QFETCH(bool, endless);
    QFETCH(bool, found);
    QFETCH(int, pages);

    const QStringList ids = addHistory(200);
    MessageListNotifier &list = watchList();
    QVERIFY(finish(list.loadMessages()));
    if (endless) {
        // Every older page is full and new: the history never ends.
        m_server->server().override("GET", u"/message/list"_s,
                                    [this](const nimbrel::server::ServerRequest &r) {
                                        const qint64 before = r.queryValue(u"before_seq"_s).toLongLong();
                                        Json page = Json::array();
                                        for (qint64 s = before - 1; s > before - 31; --s) {
                                            page.push_back(pushedMessage(u"x%1"_s.arg(s), s, m_bob, int(s)));
                                        }
                                        return ServerReply::ok(page);
                                    });
    }
    // "#5" stands for the message with sequence number 5, found at index 4. Another text is used
    // as the id itself and names a message that does not exist.
    const QString id = target.startsWith(u'#') ? ids[target.mid(1).toInt() - 1] : target;
    const int before = requestsTo("GET", u"/message/list"_s);
    // Sixty pages merged into a growing list take a while under the sanitizers on a busy machine.
    const std::optional<bool> answer =
        finish(list.ensureMessageLoaded(id, seq > 0 ? std::optional<qint64>(seq) : std::nullopt), 120s);
    QCOMPARE(answer, std::optional<bool>(found));
    QCOMPARE(requestsTo("GET", u"/message/list"_s) - before, pages);
}

// --- deleting for oneself -----------------------------------------------------------------------

void TestMessageList::deletionsSurviveReloadsRestartAndResync()
{
    const QStringList ids = addHistory(40);
    MessageListNotifier &list = watchList();
    QVERIFY(finish(list.loadMessages()));
    // Lets the page be saved first, so that there is a stored row for the deletion to remove.
    m_clock->advance(MessageListNotifier::kSaveDelay);

    // The server refuses: the screen hears so, the message stays hidden here.
    m_server->server().override("POST", u"/message/delete"_s, ServerReply::failure(500, 500, u"down"_s));
    // ids[38] is message 39, inside the loaded page 40..11. The answer false reports the server's
    // refusal, not whether the message is gone from this device.
    QCOMPARE(finish(list.deleteMessage(ids[38])), std::optional<bool>(false));
    QVERIFY(!messageListIdsOf(list.state()).contains(ids[38]));
    // Deleting it again gives the same answer and must not record the id a second time, as the
    // exact list compared below shows.
    QCOMPARE(finish(list.deleteMessage(ids[38])), std::optional<bool>(false));
    const QString key = u"deleted_messages_"_s + m_chatId;
    QCOMPARE(m_platform->prefs().getStringList(key).value, std::optional<QStringList>(QStringList{ids[38]}));
    const auto stored =
        QCoro::waitFor(nimbrel::storage::localDb()->messageModels().query().idEqualTo(ids[38]).findAll());
    QVERIFY(stored.value().isEmpty());

    // A reload brings the server's copy, which stays out.
    QVERIFY(finish(list.loadMessages()));
    QVERIFY(!messageListIdsOf(list.state()).contains(ids[38]));
    // The page is still 40..11, thirty messages, with 39 left out.
    QCOMPARE(list.state().size(), 29);

    // A message deleted before it arrives stays out of the re-synchronisation too.
    const auto sent =
        m_server->backend().addMessage(m_chatId, m_bob, 1, Json{{"text", "late"}}, kStart.addDays(1));
    const QString late = QString::fromStdString(std::get<Json>(sent)["msg_id"].get<std::string>());
    // The backend stored this message without sending an event, so the list has not seen it. Its
    // id has to be remembered all the same, or the catch-up below would bring the message in.
    QCOMPARE(finish(list.deleteMessage(late)), std::optional<bool>(false));
    m_server->server().clearOverrides();
    m_container->read(nimbrel::webSocketServiceProvider).registry().dispatchReconnected();
    QVERIFY(settle([this] { return requestsTo("POST", u"/message/sync"_s) == 1; }));
    QVERIFY(settle([this] { return m_log.join(u'\n').contains(u"Delta sync: chatId="_s); }));
    nimbrel::test::drainEvents();
    QVERIFY(!messageListIdsOf(list.state()).contains(late));

    // A restart: a new holder reads the remembered ids again.
    m_watch.reset();
    // Discards the holder at once instead of waiting for the release delay. The empty state of the
    // new one proves that it did not inherit the old list, so the remembered ids must come from
    // the preferences.
    m_container->invalidate(messageListProvider(m_chatId));
    MessageListNotifier &again = watchList();
    QVERIFY(again.state().isEmpty());
    QVERIFY(finish(again.loadMessages()));
    QVERIFY(!messageListIdsOf(again.state()).contains(ids[38]));
    QVERIFY(messageListIdsOf(again.state()).contains(ids[37]));

    // Accepted by the server: answered true.
    QCOMPARE(finish(again.deleteMessage(ids[37])), std::optional<bool>(true));
}

// --- server events ------------------------------------------------------------------------------

void TestMessageList::heldFirstLoadLosesNothing()
{
    // Keeps one load waiting while frames, a catch-up and a second load overtake it. What arrived
    // meanwhile must still be in the list when the held answer is finally merged.
    addHistory(10);
    MessageListNotifier &list = watchList();
    WsSession *ws = session();
    QVERIFY(ws);
    QVERIFY(finish(list.loadMessages()));
    QCOMPARE(list.state().size(), 10);
    list.setActive(true);
    // The last argument limits the override to one request, so later loads and paging get the
    // server's normal answer.
    m_server->server().override("GET", u"/message/list"_s, ServerReply::hang(), 1);
    const std::shared_ptr<bool> firstDone = start(list.loadMessages());
    QVERIFY(settle([this] { return m_server->server().hangingCount() == 1; }));

    // Bob sends two while the first load waits; their frames come again, the other way round.
    nimbrel::server::Backend &backend = m_server->backend();
    // sendMessage pushes a frame by itself, unlike addMessage. The pushes below therefore repeat
    // frames that were already sent, and in the wrong order.
    const Json m11 =
        std::get<Json>(backend.sendMessage(m_chatId, m_bob, 1, Json{{"text", "eleven"}}, {}, nullptr));
    const Json m12 =
        std::get<Json>(backend.sendMessage(m_chatId, m_bob, 1, Json{{"text", "twelve"}}, {}, nullptr));
    ws->push(u"new_message"_s, {{"message", m12}});
    ws->push(u"new_message"_s, {{"message", m11}});
    QVERIFY(settle([&list] { return list.state().size() == 12; }));
    // Gives the repeated frames time to be handled before the size is checked again. Without the
    // pause a duplicate arriving late would go unnoticed.
    QTest::qWait(50);
    QCOMPARE(list.state().size(), 12);
    // A reconnection with confirmed messages in the list: a re-synchronisation after seq 12.
    const Json m13 =
        std::get<Json>(backend.addMessage(m_chatId, m_bob, 1, Json{{"text", "synced"}}, kStart.addDays(1)));
    m_container->read(nimbrel::webSocketServiceProvider).registry().dispatchReconnected();
    QVERIFY(settle([this] { return requestsTo("POST", u"/message/sync"_s) == 1; }));
    QCOMPARE(m_server->server().requestsTo("POST", u"/message/sync"_s).first().json->at("last_seq"), 12);
    QVERIFY(settle([&list] { return list.state().size() == 13; }));

    // A newer load joins the held request (the REST client shares identical GETs in flight); the
    // older one, released with it, merges nothing and reports nothing.
    // The two arrivals and the synced message were reported read while shown (up to 13), in at
    // most two reports: the first at once, the rest as one a second later.
    m_clock->advance(MessageListNotifier::kReadReportInterval);
    QVERIFY(settle([this] {
        const auto reads = m_server->server().requestsTo("POST", u"/message/read"_s);
        return !reads.isEmpty() && reads.last().json->at("msg_seq") == 13;
    }));
    QTest::qWait(50);
    const std::shared_ptr<bool> secondDone = start(list.loadMessages());
    const int readsBefore = requestsTo("POST", u"/message/read"_s);
    m_server->server().releaseHanging();
    QVERIFY(settle([&] { return *firstDone && *secondDone; }));
    const QStringList shown = messageListIdsOf(list.state());
    // Ten from the history, two from frames and one from the catch-up. The second count, over
    // distinct ids, rules out that a duplicate hides a lost message.
    QCOMPARE(shown.size(), 13);
    QCOMPARE(QSet<QString>(shown.cbegin(), shown.cend()).size(), 13);
    for (const Json &m : {m11, m12, m13}) {
        QVERIFY(shown.contains(QString::fromStdString(m["msg_id"].get<std::string>())));
    }
    QCOMPARE(list.state().first()->content, u"synced"_s);
    m_clock->advance(MessageListNotifier::kReadReportInterval);
    QVERIFY(m_server->waitForRequests("POST", u"/message/read"_s, readsBefore + 1));
    QTest::qWait(50);
    QCOMPARE(requestsTo("POST", u"/message/read"_s), readsBefore + 1);
}

// Without a load, the list is filled by frames alone. This covers merging and order, the read
// reports that depend on the list being shown, and the meeting of a local copy with the server's
// copy of the same send.
void TestMessageList::arrivalsMergeOnceAndReportReadWhileShown()
{
    MessageListNotifier &list = watchList();
    WsSession *ws = session();
    QVERIFY(ws);
    // Not shown: nothing is reported.
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"a1"_s, 1, m_bob, 1)}});
    QVERIFY(settle([&list] { return list.state().size() == 1; }));
    list.setActive(true);
    // 3 comes before 2 and then once more, followed by a message of another conversation. Three
    // rows in the order of their numbers must be left.
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"a3"_s, 3, m_bob, 3)}});
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"a2"_s, 2, m_bob, 2)}});
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"a3"_s, 3, m_bob, 3)}});
    Json other = pushedMessage(u"z9"_s, 9, m_bob, 9);
    other["chat_id"] = "another-chat";
    ws->push(u"new_message"_s, {{"message", other}});
    QVERIFY(settle([&list] { return list.state().size() == 3; }));
    // Each new arrival is reported; arrivals handled in one turn go as one report of the highest.
    QVERIFY(settle([this] {
        const auto reads = m_server->server().requestsTo("POST", u"/message/read"_s);
        return !reads.isEmpty() && reads.last().json->at("msg_seq") == 3;
    }));
    QTest::qWait(50);
    const int reports = requestsTo("POST", u"/message/read"_s);
    QVERIFY(reports == 1 || reports == 2);
    QCOMPARE(messageListIdsOf(list.state()), (QStringList{u"a3"_s, u"a2"_s, u"a1"_s}));

    // The server's copy of an own send takes the place of the local copy and keeps its file.
    const MessageItem echo({.id = u"e-77"_s,
                            .chatId = m_chatId,
                            .senderId = m_me,
                            .content = u"hi"_s,
                            .localPath = u"/pictures/p.jpg"_s,
                            .isMe = true,
                            .status = MessageStatus::Sending,
                            .createdAt = kStart.addSecs(600)});
    nimbrel::MessageListTestAccess::addLocalCopy(list, echo);
    QCOMPARE(list.state().first()->id, u"e-77"_s);
    QVERIFY(list.hasPendingSends());
    // The frame's client id e-77 equals the local copy's id, and that is how the two are matched.
    // The row takes the server's id a4, while the local path, which the frame does not carry, is
    // kept from the copy.
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"a4"_s, 4, m_me, 10, u"e-77"_s)}});
    QVERIFY(settle([&list] { return list.state().first()->id == u"a4"_s; }));
    QCOMPARE(list.state().size(), 4);
    QCOMPARE(list.state().first()->localPath, std::optional<QString>(u"/pictures/p.jpg"_s));
    QVERIFY(!list.hasPendingSends());
    QTest::qWait(50);
    // It was in the list already: no read report for it.
    QCOMPARE(requestsTo("POST", u"/message/read"_s), reports);
    // The server's copy is stored as it arrived.
    QVERIFY(settle([] {
        return !QCoro::waitFor(
                    nimbrel::storage::localDb()->messageModels().query().idEqualTo(u"a4"_s).findAll())
                    .value()
                    .isEmpty();
    }));
}

// Reconnections that come while a catch-up is out must neither start a second one beside it nor be
// forgotten. They are collected into one further pass.
void TestMessageList::oneResynchronisationAtATime()
{
    MessageListNotifier &list = watchList();
    WsSession *ws = session();
    QVERIFY(ws);
    QVERIFY(finish(list.loadMessages()));
    QCOMPARE(requestsTo("GET", u"/message/list"_s), 1);
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"a1"_s, 1, m_bob, 1)}});
    QVERIFY(settle([&list] { return list.state().size() == 1; }));
    // The pushed message can arrive before the full load's reply: that one ends first.
    QVERIFY(settle([&list] { return !nimbrel::MessageListTestAccess::isResynchronising(list); }));

    m_server->server().override("POST", u"/message/sync"_s, ServerReply::hang(), 1);
    nimbrel::WSHandlerRegistry &registry = m_container->read(nimbrel::webSocketServiceProvider).registry();
    registry.dispatchReconnected();
    QVERIFY(settle([this] { return m_server->server().hangingCount() == 1; }));
    // Two more reconnections while the first one's request is out start nothing yet, and one more
    // pass after it: the second gap may hold frames the first answer does not.
    registry.dispatchReconnected();
    registry.dispatchReconnected();
    QTest::qWait(50);
    QCOMPARE(requestsTo("POST", u"/message/sync"_s), 1);
    // Set before the held request is let go, because the follow-up pass starts as soon as the
    // first one has ended. The held request gets its answer from releaseHanging() instead.
    m_server->server().override("POST", u"/message/sync"_s,
                                ServerReply::ok(Json::array({pushedMessage(u"a3"_s, 3, m_bob, 3)})), 1);
    // a1 is in the list already and comes again, so the answer has to be merged and not just
    // added.
    m_server->server().releaseHanging(ServerReply::ok(
        Json::array({pushedMessage(u"a2"_s, 2, m_bob, 2), pushedMessage(u"a1"_s, 1, m_bob, 1)})));
    QVERIFY(settle([&list] { return list.state().size() == 3; }));
    QCOMPARE(messageListIdsOf(list.state()), (QStringList{u"a3"_s, u"a2"_s, u"a1"_s}));
    QVERIFY(settle([&list] { return !nimbrel::MessageListTestAccess::isResynchronising(list); }));
    QTest::qWait(50);
    const auto syncs = m_server->server().requestsTo("POST", u"/message/sync"_s);
    QCOMPARE(syncs.size(), 2);
    // The follow-up starts after 2, the number the first answer brought, and not after 1, where
    // the first request had started.
    QCOMPARE(syncs.last().json->at("last_seq"), 2);
    // Once it has ended, the next reconnection asks again, after the newest sequence number.
    registry.dispatchReconnected();
    QVERIFY(settle([this] { return requestsTo("POST", u"/message/sync"_s) == 3; }));
    QCOMPARE(m_server->server().requestsTo("POST", u"/message/sync"_s).last().json->at("last_seq"), 3);
}

void TestMessageList::secondGapDuringACatchUpIsFetched_data()
{
    QTest::addColumn<QString>("firstAnswer");
    // The number after which the second pass must ask. It stays at 1 when the first answer brought
    // nothing, and moves to 2 when the answer held the missed message.
    QTest::addColumn<int>("secondFrom");
    // The first catch-up was answered before the second gap began; its answer arrives late.
    QTest::newRow("empty") << u"empty"_s << 1;
    QTest::newRow("failed") << u"failed"_s << 1;
    // It was answered once the gap's message was stored: the next pass need not ask for it.
    QTest::newRow("with the gap") << u"gap"_s << 2;
}

void TestMessageList::secondGapDuringACatchUpIsFetched()
{
    QFETCH(QString, firstAnswer);
    QFETCH(int, secondFrom);
    MessageListNotifier &list = watchList();
    WsSession *ws = session();
    QVERIFY(ws);
    QVERIFY(finish(list.loadMessages()));
    QVERIFY(settle([&list] { return !nimbrel::MessageListTestAccess::isResynchronising(list); }));
    nimbrel::server::Backend &backend = m_server->backend();
    const auto add = [&](const char *text) {
        return std::get<Json>(
            backend.addMessage(m_chatId, m_bob, 1, Json{{"text", text}}, QDateTime::currentDateTimeUtc()));
    };
    // addMessage stores without an event, so the frame is pushed by hand. The messages get the
    // numbers 1 for seen, 2 for missed and 3 for live.
    ws->push(u"new_message"_s, {{"message", add("seen")}});
    QVERIFY(settle([&list] { return list.state().size() == 1; }));

    // The connection came back: its catch-up after 1 is out.
    m_server->server().override("POST", u"/message/sync"_s, ServerReply::hang(), 1);
    nimbrel::WSHandlerRegistry &registry = m_container->read(nimbrel::webSocketServiceProvider).registry();
    registry.dispatchReconnected();
    QVERIFY(settle([this] { return m_server->server().hangingCount() == 1; }));
    // It drops again; Bob's next message is stored meanwhile, and no frame brings it. The
    // connection comes back, and the one after that arrives as a frame before the first
    // catch-up's answer.
    const Json missed = add("missed");
    registry.dispatchReconnected();
    ws->push(u"new_message"_s, {{"message", add("live")}});
    QVERIFY(settle([&list] { return list.state().size() == 2; }));
    // A refusal, an empty answer and one with the missed message must lead to the same list in the
    // end. They differ only in where the second pass starts.
    if (firstAnswer == u"failed") {
        m_server->server().releaseHanging(ServerReply::envelope(50001, u"busy"_s));
    } else {
        m_server->server().releaseHanging(
            ServerReply::ok(firstAnswer == u"gap" ? Json::array({missed}) : Json::array()));
    }

    QVERIFY(settle([&list] { return !nimbrel::MessageListTestAccess::isResynchronising(list); }));
    const auto syncs = m_server->server().requestsTo("POST", u"/message/sync"_s);
    QCOMPARE(syncs.size(), 2);
    QCOMPARE(syncs.first().json->at("last_seq").get<qint64>(), 1);
    // The live message with number 3 is already in the list at this point. Asking after 3 would
    // skip number 2 for good, so the start must come from what is known to be complete and not
    // from the newest row.
    QCOMPARE(syncs.last().json->at("last_seq").get<qint64>(), qint64(secondFrom));
    QStringList texts;
    for (const MessageItem &item : list.state()) {
        texts.append(item->content);
    }
    QCOMPARE(texts, (QStringList{u"live"_s, u"missed"_s, u"seen"_s}));
}

void TestMessageList::unloadedListIgnoresReconnections()
{
    // A list read by something other than its screen (a preview, a forward target) follows the
    // events but was never loaded: a reconnection gives it nothing to catch up on.
    addHistory(5);
    watchList();
    QVERIFY(session());
    m_container->read(nimbrel::webSocketServiceProvider).registry().dispatchReconnected();
    // The first wait covers requests sent at once, the virtual second covers delayed ones, and the
    // last wait lets those reach the server. Neither kind may show up below.
    QTest::qWait(100);
    m_clock->advance(1s);
    QTest::qWait(50);
    QCOMPARE(requestsTo("GET", u"/message/list"_s), 0);
    QCOMPARE(requestsTo("POST", u"/message/sync"_s), 0);
}

// The newest row is not a sound starting point for a catch-up: an own send confirmed over REST can
// carry a number beyond messages the connection has not delivered.
void TestMessageList::catchUpStartsBelowAnOwnSendsReply()
{
    MessageListNotifier &list = watchList();
    WsSession *ws = session();
    QVERIFY(ws);
    QVERIFY(finish(list.loadMessages()));
    QCOMPARE(requestsTo("GET", u"/message/list"_s), 1);
    nimbrel::server::Backend &backend = m_server->backend();
    const Json seen = std::get<Json>(
        backend.addMessage(m_chatId, m_bob, 1, Json{{"text", "seen"}}, QDateTime::currentDateTimeUtc()));
    ws->push(u"new_message"_s, {{"message", seen}});
    QVERIFY(settle([&list] { return list.state().size() == 1; }));

    // Bob's next message is stored while the connection is down: its frame never comes. The
    // user's own text then goes out over REST, and its reply carries a later sequence number.
    backend.addMessage(m_chatId, m_bob, 1, Json{{"text", "missed"}}, QDateTime::currentDateTimeUtc());
    // Stores the message and returns it as the reply without pushing a frame, so the list learns
    // number 3 from the reply alone.
    m_server->server().override("POST", u"/message/send"_s, [&](const nimbrel::server::ServerRequest &) {
        return ServerReply::ok(std::get<Json>(
            backend.addMessage(m_chatId, m_me, 1, Json{{"text", "mine"}}, QDateTime::currentDateTimeUtc())));
    });
    QVERIFY(finish(list.sendTextMessage(u"mine"_s)));
    QCOMPARE(list.state().first()->seq, 3);

    // The catch-up after the reconnection starts after the last message the stream brought.
    m_container->read(nimbrel::webSocketServiceProvider).registry().dispatchReconnected();
    QVERIFY(settle([this] { return requestsTo("POST", u"/message/sync"_s) == 1; }));
    // The last message that came as a frame was number 1. Starting after 3, the newest in the
    // list, would leave message 2 out.
    QCOMPARE(m_server->server().requestsTo("POST", u"/message/sync"_s).first().json->at("last_seq"), 1);
    QVERIFY(settle([&list] { return list.state().size() == 3; }));
    QStringList texts;
    for (const MessageItem &item : list.state()) {
        texts.append(item->content);
    }
    QCOMPARE(texts, (QStringList{u"mine"_s, u"missed"_s, u"seen"_s}));
}

// Read reports are limited in rate. The first arrival is reported at once, and those that follow
// within the interval are gathered into one report of the highest number.
void TestMessageList::floodIsReportedReadOncePerSecond()
{
    MessageListNotifier &list = watchList();
    QVERIFY(finish(list.initialize()));
    WsSession *ws = session();
    QVERIFY(ws);
    // The number in the latest report, or 0 while there is none.
    const auto reportedUpTo = [this] {
        const auto reads = m_server->server().requestsTo("POST", u"/message/read"_s);
        return reads.isEmpty() ? 0 : reads.last().json->at("msg_seq").get<int>();
    };
    // One message a turn, as a flood arrives: the first is reported at once, the rest wait.
    for (int i = 1; i <= 10; ++i) {
        ws->push(u"new_message"_s, {{"message", pushedMessage(u"n%1"_s.arg(i), i, m_bob, i)}});
        // Waiting for each message keeps the arrivals in separate turns. Pushed together, they
        // could be handled in one turn and reported as one, and the limit would not be tested.
        QVERIFY(settle([&list, i] { return list.state().size() == i; }));
    }
    QVERIFY(settle([&] { return reportedUpTo() == 1; }));
    m_clock->advance(MessageListNotifier::kReadReportInterval - 1ms);
    QTest::qWait(50);
    QCOMPARE(requestsTo("POST", u"/message/read"_s), 1);
    m_clock->advance(1ms);
    QVERIFY(settle([&] { return reportedUpTo() == 10; }));
    // Two requests for ten messages: one up to 1 and one up to 10.
    QCOMPARE(requestsTo("POST", u"/message/read"_s), 2);
}

// In the columns "me" stands for the own account and an empty chat for the conversation under
// test. The number is given as raw JSON text, so that a row can hold a number, quoted digits or a
// word.
void TestMessageList::readReports_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QString>("seq");
    QTest::addColumn<QStringList>("read");

    QTest::newRow("the peer up to 2") << u"bob"_s << u""_s << u"2"_s << QStringList{u"o1"_s, u"o2"_s};
    QTest::newRow("a number as digits")
        << u"bob"_s << u""_s << u"\"3\""_s << QStringList{u"o1"_s, u"o2"_s, u"o3"_s};
    QTest::newRow("the user's own account") << u"me"_s << u""_s << u"3"_s << QStringList{};
    QTest::newRow("another conversation") << u"bob"_s << u"other"_s << u"3"_s << QStringList{};
    QTest::newRow("zero") << u"bob"_s << u""_s << u"0"_s << QStringList{};
    QTest::newRow("not a number") << u"bob"_s << u""_s << u"\"soon\""_s << QStringList{};
}

void TestMessageList::readReports()
{
    QFETCH(QString, reader);
    QFETCH(QString, chat);
    QFETCH(QString, seq);
    QFETCH(QStringList, read);

    MessageListNotifier &list = watchList();
    WsSession *ws = session();
    QVERIFY(ws);
    // Own messages at 1..3, the peer's at 4.
    for (int i = 1; i <= 3; ++i) {
        ws->push(u"new_message"_s, {{"message", pushedMessage(u"o%1"_s.arg(i), i, m_me, i)}});
    }
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"p4"_s, 4, m_bob, 4)}});
    QVERIFY(settle([&list] { return list.state().size() == 4; }));
    // Both event names carry the same report, so the second one also shows that a repeated report
    // changes nothing further.
    for (const char *event : {"read", "read_receipt"}) {
        ws->push(QString::fromLatin1(event), {{"chat_id", chat.isEmpty() ? m_chatId : chat},
                                              {"user_id", reader == u"me"_s ? m_me : m_bob},
                                              {"msg_seq", *nimbrel::parseJson(seq.toUtf8())}});
    }
    // Serves as a marker: frames are handled in the order they were sent, so once p5 shows, the
    // reports before it have been dealt with. Rows that expect no change need this, as they have
    // nothing else to wait for.
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"p5"_s, 5, m_bob, 5)}});
    QVERIFY(settle([&list] { return list.state().size() == 5; }));
    QStringList readIds;
    for (const MessageItem &item : list.state()) {
        if (item->status == MessageStatus::Read) {
            QVERIFY(item->isRead);
            QVERIFY(item->isMe);
            // The list is newest first, so prepending gives the ids in rising order, as the table
            // has them. The peer's p4 must not appear among them, whatever number was reported.
            readIds.prepend(item->id);
        }
    }
    QCOMPARE(readIds, read);
}

// One message is taken through reactions, an edit and a recall. The frames that must be ignored
// are sent before one that counts, so that waiting for the effect of the latter also covers the
// former.
void TestMessageList::recallsReactionsAndEdits()
{
    MessageListNotifier &list = watchList();
    WsSession *ws = session();
    QVERIFY(ws);
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"m1"_s, 1, m_bob, 1)}});
    QVERIFY(settle([&list] { return list.state().size() == 1; }));
    // Reads the list anew at each call. Items are values, so a copy taken once would not show
    // later changes.
    const auto item = [&list] { return list.state().first(); };

    const Json reaction{{"chat_id", m_chatId}, {"msg_id", "m1"}, {"user_id", m_bob},
                        {"user_name", "Bob"},  {"emoji", "👍"},   {"action", "add"}};
    // The same reaction twice, then an unknown action and one without an emoji. One reaction must
    // be left, since the same user and emoji count once and the other two frames are dropped.
    ws->push(u"reaction"_s, reaction);
    ws->push(u"reaction"_s, reaction);
    Json other = reaction;
    other["action"] = "like";
    ws->push(u"reaction"_s, other);
    Json noEmoji = reaction;
    noEmoji.erase("emoji");
    ws->push(u"reaction"_s, noEmoji);
    QVERIFY(settle([&] { return item().reactionList().size() == 1; }));
    Json remove = reaction;
    remove["action"] = "remove";
    remove["emoji"] = "🎉";
    // Removing an emoji that is not there must leave the thumbs-up alone. The frame after it
    // removes the right one.
    ws->push(u"reaction"_s, remove);
    remove["emoji"] = "👍";
    ws->push(u"reaction"_s, remove);
    QVERIFY(settle([&] { return item().reactionList().isEmpty(); }));

    // Without new_content there is nothing to change to, so this frame must not mark the message
    // as edited or empty its text.
    ws->push(u"message_edited"_s, {{"chat_id", m_chatId}, {"msg_id", "m1"}});
    ws->push(u"message_edited"_s, {{"chat_id", m_chatId}, {"msg_id", "m1"}, {"new_content", "fixed"}});
    QVERIFY(settle([&] { return item()->content == u"fixed"_s; }));
    QVERIFY(item()->isEdited);
    // The frame carries no time of its own, so the moment of the edit is taken from the client's
    // clock, which stands still during the test.
    QCOMPARE(item()->editedAt, std::optional<QDateTime>(m_clock->now()));

    ws->push(u"message_revoked"_s, {{"chat_id", "other"}, {"msg_id", "m1"}});
    ws->push(u"message_revoked"_s, {{"chat_id", m_chatId}, {"msg_id", "m1"}});
    QVERIFY(settle([&] { return item()->isDeleted; }));
    // A field of the wrong kind fails that handler only; the registry logs it.
    ws->push(u"message_revoked"_s, {{"chat_id", 5}, {"msg_id", "m1"}});
    QVERIFY(settle([this] { return m_log.join(u'\n').contains(u"\"chat_id\" is not a text"_s); }));
    QVERIFY(item()->isDeleted);
}

// A notice is recognised in two ways: by the type inside its JSON, or by the wording, either as
// plain text or in the JSON's content. The last row has the wording in an ordinary text message of
// kind 1, which must not count.
void TestMessageList::walletNoticesRefreshTheBubbles_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refresh");

    QTest::newRow("red packet notice type") << 99 << uR"({"type":"red_packet_claimed","text":"x"})"_s << true;
    QTest::newRow("transfer notice type") << 99 << uR"({"type":"transfer_refund"})"_s << true;
    QTest::newRow("plain received text") << 99 << u"Bob 已收款"_s << true;
    QTest::newRow("JSON text with a claim") << 99 << uR"({"content":"Ann 领取了红包"})"_s << true;
    QTest::newRow("other notice") << 99 << u"Bob joined"_s << false;
    QTest::newRow("not a notice") << 1 << u"已收款"_s << false;
}

void TestMessageList::walletNoticesRefreshTheBubbles()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(bool, refresh);

    MessageListNotifier &list = watchList();
    WsSession *ws = session();
    QVERIFY(ws);
    int refreshes = 0;
    // Has to stay in scope for the whole test, as the subscription lasts as long as this object.
    auto listening =
        m_container->listen(nimbrel::walletBubbleRefreshProvider, [&refreshes](quint64) { ++refreshes; });
    Json message = pushedMessage(u"n1"_s, 1, m_bob, 1);
    message["type"] = type;
    message["content"] = {{"text", text}};
    ws->push(u"new_message"_s, {{"message", message}});
    QVERIFY(settle([&list] { return list.state().size() == 1; }));
    // Compares the exact count, so a notice that triggers the refresh twice fails as well. No
    // further wait is made: the refresh must have happened by the time the message shows.
    QCOMPARE(refreshes, refresh ? 1 : 0);
}

// Pictures on a loaded page are fetched ahead of need, after a first delay and then one at a time
// with a pause between. The clock steps show both the delay and the pause.
void TestMessageList::thumbnailWarmUp()
{
    nimbrel::server::Backend &backend = m_server->backend();
    const QString a = backend.storeFile(u"image"_s, u"a.png"_s, QByteArray("png-a"), "image/png");
    const QString c = backend.storeFile(u"image"_s, u"c.png"_s, QByteArray("png-c"), "image/png");
    // A relative address off the upload path is left alone: it is not fetched.
    const QStringList urls = {a, u"/other/b.png"_s, c.mid(1)};
    Json page = Json::array();
    for (int i = 0; i < urls.size(); ++i) {
        // The numbers fall from 10, so the page is newest first, and the expected order of the
        // fetches follows from that.
        Json m = pushedMessage(u"i%1"_s.arg(i), 10 - i, m_bob, 10 - i);
        m["type"] = 2;
        m["content"] = {{"media", {{"url", urls[i]}, {"size", 1}, {"mime_type", "image/png"}}}};
        page.push_back(m);
    }
    m_server->server().override("GET", u"/message/list"_s, ServerReply::ok(page));
    MessageListNotifier &list = watchList();
    QVERIFY(finish(list.loadMessages()));
    // Whatever the server saw that was not an API call is a picture fetch here.
    const auto pictures = [this] {
        QStringList paths;
        for (const auto &r : m_server->server().requests()) {
            if (!r.isApi) {
                paths << r.path;
            }
        }
        return paths;
    };
    m_clock->advance(MessageListNotifier::kPrefetchDelay - 1ms);
    QTest::qWait(20);
    QVERIFY(pictures().isEmpty());
    m_clock->advance(1ms);
    QVERIFY(settle([&] { return pictures().size() == 1; }));
    QTest::qWait(50);
    QCOMPARE(pictures().size(), 1);
    // The pause is counted from the end of the first fetch: the server may see the request before
    // the client has its answer.
    QVERIFY(settle([&] { return m_clock->nextDue() == MessageListNotifier::kPrefetchSpacing; }));
    m_clock->advance(MessageListNotifier::kPrefetchSpacing);
    QVERIFY(settle([&] { return pictures().size() == 2; }));
    m_clock->advance(MessageListNotifier::kPrefetchSpacing);
    QTest::qWait(50);
    QCOMPARE(pictures(), (QStringList{a, c}));
    // The cache is asked by full address, origin included, although the message held the path
    // alone.
    QVERIFY(nimbrel::ChatImageCacheManager::instance().getFileFromCache(m_server->origin() + a));
}

// Follows one send through its states and counts the rows under its temporary and its final id. At
// no point may the same message be stored under both.
void TestMessageList::storeWritesKeepOneRecordPerMessage()
{
    MessageListNotifier &list = watchList();
    const auto stored = [](const QString &id) {
        return QCoro::waitFor(nimbrel::storage::localDb()->messageModels().query().idEqualTo(id).findAll())
            .value()
            .size();
    };
    // An album still on its way. Sending and failed albums are kept out of the store whichever of
    // the two save methods is used, as the next checks show.
    const MessageItem sending({.id = u"e1"_s,
                               .chatId = m_chatId,
                               .type = nimbrel::MessageItemType::Album,
                               .content = uR"({"items":[{"url":"/a.jpg","video":false}]})"_s,
                               .isMe = true,
                               .status = MessageStatus::Sending,
                               .createdAt = m_clock->now()});
    // An album is stored only once it is sent.
    QVERIFY(finish(list.saveMessagesToLocal({sending})));
    QCOMPARE(stored(u"e1"_s), 0);
    QVERIFY(finish(list.persistMessageUpdate(u"e1"_s, sending)));
    QCOMPARE(stored(u"e1"_s), 0);
    const MessageItem failed = sending.copyWith({.id = u"e2"_s, .status = MessageStatus::Failed});
    QVERIFY(finish(list.saveMessagesToLocal({failed})));
    QCOMPARE(stored(u"e2"_s), 0);
    QVERIFY(finish(list.saveMessagesToLocal({sending.copyWith({.status = MessageStatus::Sent})})));
    QCOMPARE(stored(u"e1"_s), 1);

    // Confirmed under its server id: nothing is left under the temporary one.
    const MessageItem confirmed =
        sending.copyWith({.id = u"m1"_s, .clientMsgId = u"e1"_s, .status = MessageStatus::Sent, .seq = 4});
    // The first argument is the id the row had so far. It is needed because the confirmed item is
    // already known as m1, and the row under e1 would otherwise stay behind as a second copy.
    QVERIFY(finish(list.persistMessageUpdate(u"e1"_s, confirmed)));
    QCOMPARE(stored(u"e1"_s), 0);
    QCOMPARE(stored(u"m1"_s), 1);
    const auto back =
        QCoro::waitFor(nimbrel::storage::localDb()->messageModels().query().idEqualTo(u"m1"_s).findAll());
    // The album was stored as a picture with the album in its text. Reading it back shows that
    // nothing was lost by that.
    QCOMPARE(nimbrel::messageModelToItem(back.value().first())->type, nimbrel::MessageItemType::Album);
}

void TestMessageList::fullDiskIsToldOnce()
{
    MessageListNotifier &list = watchList();
    QVERIFY(finish(list.initialize()));
    WsSession *ws = session();
    QVERIFY(ws);
    // From here on writes are refused while the list itself keeps working, so showing messages
    // must not depend on storing them.
    m_disk->setFull(true);
    m_log.clear();
    // A flood while nothing can be written: every message shows, none is kept, the user hears of
    // it once and the log says it once.
    for (int i = 1; i <= 40; ++i) {
        ws->push(u"new_message"_s, {{"message", pushedMessage(u"f%1"_s.arg(i), i, m_bob, i)}});
    }
    QVERIFY(settle([&list] { return list.state().size() == 40; }));
    QVERIFY(settle([] { return nimbrel::storage::localDb()->isDiskFull(); }));
    // Every one of the forty writes is refused before the log is counted.
    QVERIFY(settle([this] { return m_disk->refusedWrites() >= 40; }));
    QCOMPARE(m_log.filter(u"database or disk is full"_s).size(), 1);
    // Taking the pending notices also removes them, which is why the same call further down can
    // show that no new one was added.
    QCOMPARE(nimbrel::UserNotices::instance().takePending(),
             QList<nimbrel::UserNotice>{nimbrel::UserNotice::DiskFull});
    QCOMPARE(storedCount(), 0);

    // Space is freed: the next message is kept, and a later full disk is not told again this run.
    m_disk->setFull(false);
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"f41"_s, 41, m_bob, 41)}});
    // The row can be read back before the write's outcome reaches this thread: wait for the
    // outcome itself.
    QVERIFY(settle([] { return !nimbrel::storage::localDb()->isDiskFull(); }));
    // One row, not forty-one: messages refused while the disk was full are not written again once
    // there is space.
    QCOMPARE(storedCount(), 1);
    QCOMPARE(m_log.filter(u"[LocalStore] writes succeed again"_s).size(), 1);
    // The disk fills a second time. The state must turn to full again, but the user is not told
    // twice.
    m_disk->setFull(true);
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"f42"_s, 42, m_bob, 42)}});
    QVERIFY(settle([] { return nimbrel::storage::localDb()->isDiskFull(); }));
    QCOMPARE(nimbrel::UserNotices::instance().takePending(), QList<nimbrel::UserNotice>{});
    m_disk->setFull(false);
}

// A chat row watches its own message instead of the whole list. A change must reach the row it
// concerns and leave the others undisturbed.
void TestMessageList::rowsFollowTheirOwnMessage()
{
    MessageListNotifier &list = watchList();
    WsSession *ws = session();
    QVERIFY(ws);
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"m1"_s, 1, m_bob, 1)}});
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"m2"_s, 2, m_bob, 2)}});
    QVERIFY(settle([&list] { return list.state().size() == 2; }));

    int firstChanges = 0;
    int secondChanges = 0;
    auto first =
        m_container->watch(nimbrel::messageByIdProvider({m_chatId, u"m1"_s}), [&] { ++firstChanges; });
    auto second =
        m_container->watch(nimbrel::messageByIdProvider({m_chatId, u"m2"_s}), [&] { ++secondChanges; });
    // Watching an id that is not in the list is allowed and gives an empty value, before and after
    // other messages arrive.
    auto missing = m_container->watch(nimbrel::messageByIdProvider({m_chatId, u"nope"_s}));
    QCOMPARE(first->state().value()->content, u"live m1"_s);
    QVERIFY(!missing->state());

    ws->push(u"message_edited"_s, {{"chat_id", m_chatId}, {"msg_id", "m1"}, {"new_content", "changed"}});
    QVERIFY(settle([&] { return firstChanges == 1; }));
    QCOMPARE(first->state().value()->content, u"changed"_s);
    // Another arrival changes the list but neither row's message.
    ws->push(u"new_message"_s, {{"message", pushedMessage(u"m3"_s, 3, m_bob, 3)}});
    QVERIFY(settle([&list] { return list.state().size() == 3; }));
    // The list has changed since, but message 1 has not, so its watcher was not called again.
    // Message 2 was not touched at any point.
    QCOMPARE(firstChanges, 1);
    QCOMPARE(secondChanges, 0);
    QVERIFY(!missing->state());
}

// --- life ---------------------------------------------------------------------------------------

void TestMessageList::releasedThirtySecondsAfterTheLastWatcher()
{
    // A released list must also take back its event handlers, or frames would go on being handed
    // to something that no longer exists. The handlers are counted before and after for that
    // reason.
    watchList();
    nimbrel::WebSocketService &ws = m_container->read(nimbrel::webSocketServiceProvider);
    const QStringList events = {u"new_message"_s, u"message_revoked"_s, u"read"_s,       u"read_receipt"_s,
                                u"reaction"_s,    u"message_edited"_s,  u"reconnected"_s};
    for (const QString &event : events) {
        QCOMPARE(ws.registry().handlerCount(event), 1);
    }
    m_watch.reset();
    // One millisecond short of the delay the list is still there; the next one removes it.
    m_clock->advance(MessageListNotifier::kReleaseDelay - 1ms);
    QVERIFY(m_container->find(messageListProvider(m_chatId)));
    m_clock->advance(1ms);
    QVERIFY(!m_container->find(messageListProvider(m_chatId)));
    for (const QString &event : events) {
        QCOMPARE(ws.registry().handlerCount(event), 0);
    }

    // A watcher coming back within the delay keeps it; leaving again starts a fresh delay.
    watchList();
    m_watch.reset();
    m_clock->advance(20s);
    watchList();
    // 20 seconds away and 20 seconds back add up to more than the delay. The list must still
    // exist, which shows that the return cancelled the first countdown instead of pausing it.
    m_clock->advance(20s);
    m_watch.reset();
    m_clock->advance(29s);
    QVERIFY(m_container->find(messageListProvider(m_chatId)));
    m_clock->advance(1s);
    QVERIFY(!m_container->find(messageListProvider(m_chatId)));
}

// A list with an unfinished send is not released after the usual delay but is given more time, up
// to a limit. The copy added here is not confirmed by anyone, so the limit is what ends it.
void TestMessageList::pendingSendKeepsItTwentyOnePeriods()
{
    MessageListNotifier &list = watchList();
    nimbrel::MessageListTestAccess::addLocalCopy(list, MessageItem({.id = u"e1"_s,
                                                                    .chatId = m_chatId,
                                                                    .senderId = m_me,
                                                                    .isMe = true,
                                                                    .status = MessageStatus::Sending,
                                                                    .createdAt = m_clock->now()}));
    m_watch.reset();
    const auto period = MessageListNotifier::kReleaseDelay;
    // The first period plus one for each renewal. Checked a millisecond before the end and at the
    // end, so one renewal too few or too many fails.
    m_clock->advance(period * (MessageListNotifier::kMaxReleaseRenewals + 1) - 1ms);
    QVERIFY(m_container->find(messageListProvider(m_chatId)));
    m_clock->advance(1ms);
    QVERIFY(!m_container->find(messageListProvider(m_chatId)));
    // The forced release has to unregister its handlers just like the ordinary one.
    QCOMPARE(m_container->read(nimbrel::webSocketServiceProvider).registry().handlerCount(u"reconnected"_s),
             0);
}

// The list must be the first of the steps run on sign-out, so the order of the steps is checked
// along with the effect.
void TestMessageList::signOutDiscardsEveryList()
{
    const std::vector<nimbrel::SignOutStep> steps = nimbrel::signOutSteps();
    QVERIFY(!steps.empty());
    QCOMPARE(QByteArray(steps.front().name), QByteArray("messageList"));
    MessageListNotifier &list = watchList();
    QVERIFY(list.state().isEmpty());
    // m_watch still holds the list at this point. The step must discard it all the same, at once
    // and without waiting for the release delay, so that nothing of one account is left for the
    // next.
    steps.front().run(*m_container);
    QVERIFY(!m_container->find(messageListProvider(m_chatId)));
}

NIMBREL_TEST_MAIN(TestMessageList)
#include "tst_message_list.moc"
