/*
 * Tests the chat list notifier against a local test server. Each test signs in its own account,
 * scripts or fills the server, runs notifier calls to their end and then compares the notifier's
 * state, the requests the server received and the records in the local store. Helpers build server
 * entries and stored records. Time comes from the account's clock, which tests advance by hand to
 * get past the load throttle. Store writes may still be queued when a call returns, so tests
 * settle the account before they read the store. Replies can be held back, which lets a test look
 * at the state while a request is still open.
 */
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/websocket_provider.h>
#include <core/services/storage/models/chat_model.h>
#include <core/services/storage/models/message_model.h>
#include <core/utils/json.h>
#include <features/chat/providers/chat_list_provider.h>
#include <shared/navigation/desktop_state.h>

#include <QCoroTask>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::ChatItem;
using nimbrel::ChatListNotifier;
using nimbrel::ChatType;
using nimbrel::Json;
using nimbrel::MessageItemType;
using nimbrel::server::Backend;
using nimbrel::server::ServerReply;
using nimbrel::test::SignedInAccount;

// Lets a list of Json values serve as a column type in the data-driven tests. The macro has to
// stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(QList<nimbrel::Json>)

namespace {

// Used both to script replies and to count requests, so the two refer to the same route.
const QString kList = u"/chat/list"_s;

// One entry of the server's list, its last message `minutesAgo` before the start of the test.
Json entry(const QString &id, int minutesAgo, bool pinned = false)
{
    // The base is a fixed local time, so entries are the same on each run. A minutesAgo of 5 gives
    // 08:55, and a smaller number means a newer entry.
    const QDateTime at = QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::LocalTime).addSecs(-60 * minutesAgo);
    return {{"chat_id", id},
            {"name", u"Chat "_s + id},
            {"type", 2},
            {"is_pinned", pinned},
            {"unread_count", 0},
            {"last_msg_text", u"text of "_s + id},
            {"last_msg_time", nimbrel::formatIsoTime(at)}};
}

// Entries keep the order they are given in; nothing is sorted here. Starting from an explicit
// array keeps the list an array even when there are no entries.
ServerReply listOf(const QList<Json> &entries)
{
    Json list = Json::array();
    for (const Json &e : entries) {
        list.push_back(e);
    }
    return ServerReply::ok({{"list", list}});
}

// Ids run from c0 to c(count-1), and the index is also the age in minutes, so c0 is the newest and
// the ids are distinct.
QList<Json> numbered(int count)
{
    QList<Json> entries;
    for (int i = 0; i < count; ++i) {
        entries.append(entry(u"c%1"_s.arg(i), i));
    }
    return entries;
}

// Keeps the order of the rows, so a comparison with its result checks the order as well as the
// contents.
QStringList chatListNotifierIdsOf(const QList<ChatItem> &rows)
{
    QStringList ids;
    for (const ChatItem &row : rows) {
        ids.append(row.id);
    }
    return ids;
}

// Sorted, because these checks are about which records exist and not about the order the store
// returns them in. Expected lists must therefore be written in sorted order too.
QStringList storedIds(const SignedInAccount &account)
{
    QStringList ids;
    for (const nimbrel::storage::ChatModel &record : account.storedChats()) {
        ids.append(record.id);
    }
    ids.sort();
    return ids;
}

// The "Stored" prefix tells these rows from the server's, which are named "Chat" plus the id, so a
// test can see which source a shown name came from.
nimbrel::storage::ChatModel storedRow(const QString &id, const QDateTime &at, bool pinned = false)
{
    nimbrel::storage::ChatModel record;
    record.id = id;
    record.name = u"Stored "_s + id;
    record.lastMessageTime = at;
    record.isPinned = pinned;
    return record;
}

nimbrel::storage::MessageModel storedMessage(const QString &id, const QString &chatId)
{
    nimbrel::storage::MessageModel message;
    message.id = id;
    message.chatId = chatId;
    message.content = u"hello"_s;
    return message;
}

// Runs the event loop until the task ends, then hands back its result. It takes temporaries only;
// a task kept in a variable, so that the test can act while it runs, goes to QCoro::waitFor
// directly.
template <typename T> T wait(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// For a task without a result this plain overload is preferred over the template.
void wait(QCoro::Task<> &&task)
{
    QCoro::waitFor(std::move(task));
}

} // namespace

// The conversation list against the local server: loading, paging, the mirror in the local store and
// the operations on one conversation.
class TestChatListNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs private slots in the order they are declared. A slot whose name ends in _data
    // is not a test itself; it supplies the rows for the slot of the same name without that
    // ending.
    void loadsWithinHalfASecondSendOneRequestButANextPageGoes();
    void hasMoreCountsTheReplyBeforeRepeatsAreDropped_data();
    void hasMoreCountsTheReplyBeforeRepeatsAreDropped();
    void heldFirstReplyShowsTheStoredRowsPinnedFirst();
    void failedFirstLoadKeepsTheStoredRows();
    void identicalReplyKeepsTheListsAndNotifiesNoRow();
    void storeHoldsExactlyTheLoadedRows_data();
    void storeHoldsExactlyTheLoadedRows();
    void disposalDuringALoadLeavesStateAndStoreAlone();
    void loadSubscribesAndReadsOwnSends();

    void switchRollsBackOnlyItsField_data();
    void switchRollsBackOnlyItsField();
    void pinMovesBetweenSections_data();
    void pinMovesBetweenSections();
    void markAsReadReportsOnlyWhatIsUnread();
    void hideKeepsTheRowUnlessTheServerAccepts();
    void deleteWipesTheStoreOnlyOnceTheServerAccepted_data();
    void deleteWipesTheStoreOnlyOnceTheServerAccepted();
    void createPrivateChat_data();
    void createPrivateChat();
    void createGroupAndChannel();
    void join_data();
    void join();
    void leavingTheShownConversationClosesIt();

private:
    // Alice's conversation with a new user, with `unread` messages from that user.
    QString chatWith(SignedInAccount &account, const QString &username, int unread = 0);
    // The container owns the notifier, so the reference must not be used once the provider has
    // been discarded.
    ChatListNotifier &chats(SignedInAccount &account)
    {
        return account.container().read(nimbrel::chatListProvider);
    }
    // Past the 500 ms throttle of the last load.
    void nextLoad(SignedInAccount &account) { account.clock().advance(600ms); }

    // Counts over the whole run, since the tests share one object. Only the growing order matters,
    // not the value a given test starts from.
    int m_chatsMade = 0;
};

// Signs the peer in first, because the user must be known to the server before a conversation can
// be made with them. With unread left at 0 the conversation has no messages at all.
QString TestChatListNotifier::chatWith(SignedInAccount &account, const QString &username, int unread)
{
    account.server().signIn(username);
    Backend &backend = account.server().backend();
    const QString peer = account.server().userId(username);
    const QString id = backend.addPrivateChat(account.uuid(), peer);
    // Each conversation made later is newer.
    const QDateTime at = account.clock().now().addSecs(-600 + 10 * ++m_chatsMade);
    // The messages come from the peer, so they count as unread for the account. They lie one
    // second apart while conversations lie ten apart, so the first call starts 590 seconds before
    // now and the second 580.
    for (int i = 0; i < unread; ++i) {
        backend.addMessage(id, peer, 1, {{"text", "hi"}}, at.addSecs(i));
    }
    return id;
}

// Covers the throttle and the way paging works: a further page is fetched by asking for page one
// again with a larger size, not by asking for page two.
void TestChatListNotifier::loadsWithinHalfASecondSendOneRequestButANextPageGoes()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kList, listOf(numbered(30)));
    ChatListNotifier &list = chats(account);

    wait(list.loadFromServer());
    // Only 100 ms have passed, so the second load must end without a request and the count stays
    // at 1.
    account.clock().advance(100ms);
    wait(list.loadFromServer());
    QList<nimbrel::server::ServerRequest> sent = account.server()->requestsTo("GET", kList);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].queryValue(u"page"_s), u"1"_s);
    QCOMPARE(sent[0].queryValue(u"page_size"_s), u"30"_s);

    // Right after the load: not throttled, one page more.
    wait(list.loadMoreChats());
    sent = account.server()->requestsTo("GET", kList);
    QCOMPARE(sent.size(), 2);
    // Two pages of 30 are asked for as one page of 60.
    QCOMPARE(sent[1].queryValue(u"page_size"_s), u"60"_s);
    QCOMPARE(list.pagesLoaded(), 2);
    QVERIFY(!list.state().isLoadingMore);
    // The scripted reply still holds 30 entries. That filled a page of 30 but is short of 60, so
    // the list counts as complete.
    QVERIFY(!list.state().hasMore);

    // The next load keeps the larger size, also after a reset.
    list.reset();
    // The visible state goes back to its default, but the number of pages reached is kept outside
    // it and survives.
    QCOMPARE(list.state(), nimbrel::ChatListState{});
    nextLoad(account);
    wait(list.loadFromServer());
    QCOMPARE(account.server()->requestsTo("GET", kList).last().queryValue(u"page_size"_s), u"60"_s);
}

// The page size is 30, so 30 entries mean there may be more and 29 mean the end. In the last row
// 30 equal entries collapse into one shown row, yet the reply was full, so hasMore must stay true.
void TestChatListNotifier::hasMoreCountsTheReplyBeforeRepeatsAreDropped_data()
{
    QTest::addColumn<QList<Json>>("entries");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<int>("rows");

    QTest::newRow("a full page") << numbered(30) << true << 30;
    QTest::newRow("one short") << numbered(29) << false << 29;
    QTest::newRow("one entry thirty times") << QList<Json>(30, entry(u"same"_s, 1)) << true << 1;
}

void TestChatListNotifier::hasMoreCountsTheReplyBeforeRepeatsAreDropped()
{
    QFETCH(QList<Json>, entries);
    QFETCH(bool, hasMore);
    QFETCH(int, rows);

    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kList, listOf(entries));
    ChatListNotifier &list = chats(account);
    // On a fresh account initialize() performs the first load itself, so no separate load call is
    // needed.
    wait(list.initialize());
    QCOMPARE(list.state().hasMore, hasMore);
    QCOMPARE(list.state().regularChats.size(), rows);
    QVERIFY(list.state().isInitialized);
    QVERIFY(!list.state().isLoading);
}

// Holds the server's reply back so that what the list shows in the meantime can only come from the
// store, then releases it and checks that the server's rows take over completely.
void TestChatListNotifier::heldFirstReplyShowsTheStoredRowsPinnedFirst()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // 205 stored rows, newest first s0 ... s204; s3 and the oldest are pinned.
    QList<nimbrel::storage::ChatModel> stored;
    for (int i = 0; i < 205; ++i) {
        // The id s3 lies within the newest 200 rows and s204 outside them, which shows whether the
        // limit is applied before or after the pinned rows are set apart.
        stored.append(storedRow(u"s%1"_s.arg(i), account.clock().now().addSecs(-60 * i), i == 3 || i == 204));
    }
    QVERIFY(account.write([&](nimbrel::storage::WriteTxn &txn) { txn.chatModels().putAll(stored); }));
    account.server()->override("GET", kList, ServerReply::hang());
    ChatListNotifier &list = chats(account);

    // The task starts running as soon as it is made. It is kept in a variable so that the state
    // can be examined before it ends.
    QCoro::Task<> loading = list.loadFromServer();
    // The store is read asynchronously, so the test waits for the stored rows to be shown. The
    // list is then initialized and still loading at the same time.
    QVERIFY(nimbrel::test::TestServer::waitUntil([&] { return list.state().isInitialized; }, 5s));
    QVERIFY(list.state().isLoading);
    QCOMPARE(chatListNotifierIdsOf(list.state().pinnedChats), QStringList{u"s3"_s});
    // The newest 200 rows are s0 to s199. With s3 moved to the pinned section, 199 remain; s204 is
    // cut off although it is pinned.
    QCOMPARE(list.state().regularChats.size(), 199);
    QCOMPARE(list.state().regularChats.first().id, u"s0"_s);
    QCOMPARE(list.state().regularChats.last().id, u"s199"_s);
    QCOMPARE(list.state().regularChats.first().name, u"Stored s0"_s);

    // The request must have reached the server before the held reply can be released.
    QVERIFY(account.server().waitForHanging());
    account.server()->releaseHanging(listOf({entry(u"n1"_s, 5), entry(u"n2"_s, 1, true)}));
    QCoro::waitFor(loading);
    // None of the stored rows is in the reply, so all of them leave the list. The names of the
    // sections follow is_pinned: n2 is pinned, n1 is not.
    QCOMPARE(chatListNotifierIdsOf(list.state().pinnedChats), QStringList{u"n2"_s});
    QCOMPARE(chatListNotifierIdsOf(list.state().regularChats), QStringList{u"n1"_s});
    QVERIFY(!list.state().isLoading);
}

// A refused load still ends the first phase: the list is initialized, the message is shown as an
// error and the stored rows stay in place.
void TestChatListNotifier::failedFirstLoadKeepsTheStoredRows()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    QVERIFY(account.write([&](nimbrel::storage::WriteTxn &txn) {
        txn.chatModels().put(storedRow(u"s1"_s, account.clock().now()));
    }));
    account.server()->override("GET", kList, ServerReply::envelope(5001, u"Try later"_s));
    ChatListNotifier &list = chats(account);
    wait(list.initialize());
    QCOMPARE(list.state().error, std::optional(u"Try later"_s));
    QVERIFY(list.state().isInitialized);
    QVERIFY(!list.state().isLoading);
    QCOMPARE(chatListNotifierIdsOf(list.state().regularChats), QStringList{u"s1"_s});

    // Once filled, initialize() does not load again; a silent refresh asks without an error.
    wait(list.initialize());
    QCOMPARE(account.server()->requestsTo("GET", kList).size(), 1);
    nextLoad(account);
    wait(list.silentRefresh());
    QCOMPARE(account.server()->requestsTo("GET", kList).size(), 2);
    // The server still refuses with the same reply, so this shows two things: the silent refresh
    // removes the earlier error, and it does not report its own.
    QCOMPARE(list.state().error, std::nullopt);
    QVERIFY(!list.state().isSilentLoading);
    QCOMPARE(chatListNotifierIdsOf(list.state().regularChats), QStringList{u"s1"_s});
}

// A reply equal to what is shown must not rebuild the lists or wake their listeners. The second
// half checks that a real change wakes only the holder of the row concerned.
void TestChatListNotifier::identicalReplyKeepsTheListsAndNotifiesNoRow()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kList,
                               listOf({entry(u"p"_s, 9, true), entry(u"a"_s, 1), entry(u"b"_s, 2)}));
    ChatListNotifier &list = chats(account);
    wait(list.loadFromServer());
    // These copies share their data with the state's lists. Sharing ends if the notifier builds a
    // new list, even one with equal contents, so isSharedWith detects a needless rebuild.
    const QList<ChatItem> pinned = list.state().pinnedChats;
    const QList<ChatItem> regular = list.state().regularChats;

    nimbrel::ProviderContainer &c = account.container();
    int rowChanges = 0;
    int sectionChanges = 0;
    nimbrel::Subscription row =
        c.listen(nimbrel::chatByIdProvider(u"a"_s), [&](const std::optional<ChatItem> &) { ++rowChanges; });
    // Listens to the regular section alone, so changes to other fields of the state, such as the
    // loading flags, do not count here.
    nimbrel::Subscription sections =
        c.select(nimbrel::chatListProvider, &nimbrel::ChatListState::regularChats,
                 [&](const QList<ChatItem> &) { ++sectionChanges; });
    QCOMPARE(c.read(nimbrel::chatByIdProvider(u"a"_s)).state()->name, u"Chat a"_s);

    nextLoad(account);
    wait(list.refresh());
    nextLoad(account);
    wait(list.silentRefresh());
    // Three requests prove that both refreshes reached the server. Had the throttle stopped them,
    // the zero counts below would prove nothing.
    QCOMPARE(account.server()->requestsTo("GET", kList).size(), 3);
    QVERIFY(list.state().pinnedChats.isSharedWith(pinned));
    QVERIFY(list.state().regularChats.isSharedWith(regular));
    QCOMPARE(rowChanges, 0);
    QCOMPARE(sectionChanges, 0);

    // A change of one row reaches that row's holder only.
    int otherChanges = 0;
    nimbrel::Subscription other =
        c.listen(nimbrel::chatByIdProvider(u"b"_s), [&](const std::optional<ChatItem> &) { ++otherChanges; });
    list.markChatDissolved(u"a"_s);
    QCOMPARE(rowChanges, 1);
    QCOMPARE(otherChanges, 0);
    QVERIFY(c.read(nimbrel::chatByIdProvider(u"a"_s)).state()->isDissolved);

    // A removed row leaves its holder empty and the others untouched; a holder made afterwards
    // starts from the rows as they are.
    list.removeChat(u"a"_s);
    // One notification for the dissolved mark and one for the removal make 2.
    QCOMPARE(rowChanges, 2);
    QCOMPARE(otherChanges, 0);
    QCOMPARE(c.read(nimbrel::chatByIdProvider(u"a"_s)).state(), std::nullopt);
    QCOMPARE(c.read(nimbrel::chatByIdProvider(u"p"_s)).state()->name, u"Chat p"_s);
    QCOMPARE(c.read(nimbrel::chatByIdProvider(u"b"_s)).state()->name, u"Chat b"_s);
}

void TestChatListNotifier::storeHoldsExactlyTheLoadedRows_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("full load") << false;
    QTest::newRow("silent refresh") << true;
}

// The mirror replaces the stored set: rows the reply lacks are deleted, the others are written.
// Here gone1 and gone2 disappear, r1 stays, and r2 and r3 are added.
void TestChatListNotifier::storeHoldsExactlyTheLoadedRows()
{
    QFETCH(bool, silent);

    SignedInAccount account;
    QVERIFY(account.isReady());
    const QDateTime now = account.clock().now();
    QVERIFY(account.write([&](nimbrel::storage::WriteTxn &txn) {
        txn.chatModels().putAll(
            {storedRow(u"gone1"_s, now), storedRow(u"gone2"_s, now), storedRow(u"r1"_s, now)});
        // Belongs to a conversation that the mirror removes, to show that its messages are not
        // removed along with it.
        txn.messageModels().put(storedMessage(u"m1"_s, u"gone1"_s));
    }));
    account.server()->override("GET", kList,
                               listOf({entry(u"r1"_s, 1), entry(u"r2"_s, 2, true), entry(u"r3"_s, 3)}));
    ChatListNotifier &list = chats(account);
    wait(list.loadFromServer());
    // The load may return before its store writes have run, so the store is read only after
    // settling.
    account.settle();
    QCOMPARE(storedIds(account), (QStringList{u"r1"_s, u"r2"_s, u"r3"_s}));

    if (silent) {
        // A silent refresh mirrors just like a full load: r1 and r2 go, r3 stays and r4 is added.
        account.server()->override("GET", kList, listOf({entry(u"r3"_s, 0), entry(u"r4"_s, 4)}));
        nextLoad(account);
        wait(list.silentRefresh());
        account.settle();
        QCOMPARE(storedIds(account), (QStringList{u"r3"_s, u"r4"_s}));
        QCOMPARE(chatListNotifierIdsOf(list.state().regularChats), (QStringList{u"r3"_s, u"r4"_s}));
    }
    const QList<nimbrel::storage::ChatModel> records = account.storedChats();
    // Both replies contain r3, and the id comparisons above have already shown that the record
    // exists, so the result can be dereferenced.
    const auto r3 =
        std::find_if(records.cbegin(), records.cend(), [](const auto &r) { return r.id == u"r3"_s; });
    QCOMPARE(r3->name, u"Chat r3"_s);
    // Stored messages are not the mirror's business.
    QCOMPARE(account.storedMessages().size(), 1);
}

void TestChatListNotifier::disposalDuringALoadLeavesStateAndStoreAlone()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    QVERIFY(account.write([&](nimbrel::storage::WriteTxn &txn) {
        txn.chatModels().putAll(
            {storedRow(u"s0"_s, account.clock().now()), storedRow(u"s1"_s, account.clock().now())});
    }));
    account.server()->override("GET", kList, ServerReply::hang());
    ChatListNotifier &list = chats(account);
    // Becomes null if discarding destroys the notifier. After the discard only this pointer is
    // used, never the reference.
    const QPointer<ChatListNotifier> old(&list);
    QCoro::Task<> loading = list.loadFromServer();
    QVERIFY(nimbrel::test::TestServer::waitUntil([&] { return list.state().isInitialized; }, 5s));
    const nimbrel::ChatListState painted = list.state();
    QVERIFY(account.server().waitForHanging());

    // Discarded while the request is still open. The reply released next carries n1, which must
    // reach neither the old state nor the store.
    account.container().discard(nimbrel::chatListProvider);
    account.server()->releaseHanging(listOf({entry(u"n1"_s, 1)}));
    QCoro::waitFor(loading);
    account.settle();
    // The state can be compared only if something still keeps the old notifier alive; otherwise
    // the store check alone has to show that the reply was dropped.
    if (old) {
        QCOMPARE(old->state(), painted);
    }
    QCOMPARE(storedIds(account), (QStringList{u"s0"_s, u"s1"_s}));
    // The next holder starts empty.
    QCOMPARE(chats(account).state(), nimbrel::ChatListState{});
}

// Uses the server's own list instead of a scripted one. Carol's conversation comes first because
// its message is stamped with the current time, while Bob's messages are several minutes old.
void TestChatListNotifier::loadSubscribesAndReadsOwnSends()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    const QString bob = chatWith(account, u"bob"_s, 2);
    const QString carol = chatWith(account, u"carol"_s);
    account.server().backend().addMessage(carol, account.uuid(), 1, {{"text", "mine"}},
                                          account.clock().now());
    ChatListNotifier &list = chats(account);
    wait(list.loadFromServer());

    QCOMPARE(chatListNotifierIdsOf(list.state().regularChats), (QStringList{carol, bob}));
    const ChatItem mine = list.state().regularChats[0];
    QVERIFY(mine.isSentByMe);
    QCOMPARE(mine.lastMessage, std::optional(u"mine"_s));
    QCOMPARE(mine.peerUserUuid, std::optional(account.server().userId(u"carol"_s)));
    QVERIFY(!list.state().regularChats[1].isSentByMe);
    QCOMPARE(list.state().regularChats[1].unreadCount, qint64(2));
    const QStringList subscribed =
        account.container().read(nimbrel::webSocketServiceProvider).subscribedChats();
    QVERIFY(subscribed.contains(bob) && subscribed.contains(carol));
}

void TestChatListNotifier::switchRollsBackOnlyItsField_data()
{
    QTest::addColumn<bool>("mute");
    QTest::addColumn<bool>("refused");

    QTest::newRow("unread, accepted") << false << false;
    QTest::newRow("unread, refused") << false << true;
    QTest::newRow("mute, accepted") << true << false;
    QTest::newRow("mute, refused") << true << true;
}

// Both switches change the row before the server answers. A refusal must undo that one field and
// keep whatever else happened to the row in the meantime, so restoring a saved copy of the whole
// row would fail this test.
void TestChatListNotifier::switchRollsBackOnlyItsField()
{
    QFETCH(bool, mute);
    QFETCH(bool, refused);

    SignedInAccount account;
    QVERIFY(account.isReady());
    const QString other = chatWith(account, u"carol"_s);
    const QString id = chatWith(account, u"bob"_s, 5);
    // An own message at the current time puts the other conversation on top, so the tested row
    // starts second and its later move to the front is visible.
    account.server().backend().addMessage(other, account.uuid(), 1, {{"text", "x"}}, account.clock().now());
    ChatListNotifier &list = chats(account);
    wait(list.loadFromServer());
    QCOMPARE(chatListNotifierIdsOf(list.state().regularChats), (QStringList{other, id}));

    account.server()->override("POST", mute ? u"/chat/:id/mute-chat"_s : u"/chat/:id/toggle-unread"_s,
                               ServerReply::hang());
    QCoro::Task<> toggling = mute ? list.toggleMute(id) : list.toggleUnread(id);
    // Checked while the request is still held: toggling unread takes 5 to 0 at once, and muting
    // leaves the count at 5.
    QCOMPARE(list.findChatById(id)->unreadCount, mute ? qint64(5) : qint64(0));
    QCOMPARE(list.findChatById(id)->isMuted, mute);

    // An own send while the server thinks.
    list.updateLastMessage(id, u"sent meanwhile"_s, MessageItemType::Sticker);
    QVERIFY(account.server().waitForHanging());
    if (refused) {
        account.server()->releaseHanging(ServerReply::envelope(4003, u"No"_s));
    } else {
        account.server()->releaseHanging();
    }
    QCoro::waitFor(toggling);

    const ChatItem row = *list.findChatById(id);
    QCOMPARE(row.lastMessage, std::optional(u"sent meanwhile"_s));
    QCOMPARE(row.lastMessageType, std::optional(MessageItemType::Sticker));
    QVERIFY(row.isSentByMe);
    // The own send moved the row from second to first place, and the outcome of the switch must
    // not move it back.
    QCOMPARE(list.state().regularChats.first().id, id);
    // The count is 5 when muting, which never touches it, and also when a refusal restored it.
    // Only an accepted unread switch leaves 0.
    QCOMPARE(row.unreadCount, mute || refused ? qint64(5) : qint64(0));
    QCOMPARE(row.isMuted, mute && !refused);
    // What the list shows is what the store keeps, once the writes handed in have run (they run one
    // after another on the store's thread, so a loaded machine may need more than one round).
    std::optional<nimbrel::storage::ChatModel> record;
    // Reads the record afresh on each call and tells whether it matches the shown row. Inside this
    // test the name hides the helper function storedRow.
    const auto storedRow = [&] {
        account.settle();
        const QList<nimbrel::storage::ChatModel> stored = account.storedChats();
        const auto found =
            std::find_if(stored.cbegin(), stored.cend(), [&](const auto &r) { return r.id == id; });
        record = found == stored.cend() ? std::nullopt : std::optional(*found);
        return record && record->unreadCount == row.unreadCount && record->isMuted == row.isMuted &&
               record->lastMessage == row.lastMessage;
    };
    constexpr int kRounds = 50;
    // The body is empty because the condition does the work. After 50 rounds the loop gives up,
    // and the comparisons below then name the field that differs.
    for (int round = 0; round < kRounds && !storedRow(); ++round) {
    }
    QVERIFY(record);
    QCOMPARE(record->unreadCount, row.unreadCount);
    QCOMPARE(record->isMuted, row.isMuted);
    QCOMPARE(record->lastMessage, row.lastMessage);
}

void TestChatListNotifier::pinMovesBetweenSections_data()
{
    QTest::addColumn<QString>("chatId");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("pinned");
    QTest::addColumn<QStringList>("regular");

    // An accepted switch puts the row at the head of its new section. A refused one returns it to
    // its old section, but at the head and not at its former place: r2 ends before r1, and p2
    // before p1.
    QTest::newRow("pin") << u"r2"_s << false << QStringList{u"r2"_s, u"p1"_s, u"p2"_s}
                         << QStringList{u"r1"_s};
    QTest::newRow("unpin") << u"p2"_s << false << QStringList{u"p1"_s}
                           << QStringList{u"p2"_s, u"r1"_s, u"r2"_s};
    QTest::newRow("failed pin heads the others")
        << u"r2"_s << true << QStringList{u"p1"_s, u"p2"_s} << QStringList{u"r2"_s, u"r1"_s};
    QTest::newRow("failed unpin heads the pinned")
        << u"p2"_s << true << QStringList{u"p2"_s, u"p1"_s} << QStringList{u"r1"_s, u"r2"_s};
}

void TestChatListNotifier::pinMovesBetweenSections()
{
    QFETCH(QString, chatId);
    QFETCH(bool, refused);
    QFETCH(QStringList, pinned);
    QFETCH(QStringList, regular);

    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override(
        "GET", kList,
        listOf({entry(u"p1"_s, 1, true), entry(u"p2"_s, 2, true), entry(u"r1"_s, 3), entry(u"r2"_s, 4)}));
    account.server()->override("POST", u"/chat/:id/pin"_s,
                               refused ? ServerReply::envelope(4003, u"No"_s)
                                       : ServerReply::ok({{"is_pinned", true}}));
    ChatListNotifier &list = chats(account);
    wait(list.loadFromServer());
    account.settle();
    // Ids starting with p are the entries sent as pinned.
    const bool wasPinned = chatId.startsWith(u'p');

    wait(list.togglePin(chatId));
    QCOMPARE(chatListNotifierIdsOf(list.state().pinnedChats), pinned);
    QCOMPARE(chatListNotifierIdsOf(list.state().regularChats), regular);
    // An accepted switch inverts the flag and a refused one keeps it. For an accepted pin, false
    // == false gives pinned; for a refused unpin, true == true gives pinned as well.
    QCOMPARE(list.findChatById(chatId)->isPinned, wasPinned == refused);
    // The stored record keeps its flag until the next load mirrors the list.
    account.settle();
    const QList<nimbrel::storage::ChatModel> stored = account.storedChats();
    const auto record =
        std::find_if(stored.cbegin(), stored.cend(), [&](const auto &r) { return r.id == chatId; });
    QCOMPARE(record->isPinned, wasPinned);
}

// Three calls are made but one request is expected: the first conversation has nothing unread and
// the second id is not in the list.
void TestChatListNotifier::markAsReadReportsOnlyWhatIsUnread()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    const QString read = chatWith(account, u"carol"_s);
    const QString unread = chatWith(account, u"bob"_s, 3);
    ChatListNotifier &list = chats(account);
    wait(list.loadFromServer());

    list.markAsRead(read);
    list.markAsRead(u"nowhere"_s);
    list.markAsRead(unread);
    QCOMPARE(list.findChatById(unread)->unreadCount, qint64(0));
    // markAsRead() returns without a task to wait for, so the test waits for the request to
    // arrive.
    QVERIFY(account.server().waitForRequests("POST", u"/message/read"_s));
    // Gives wrongly sent reports time to arrive; without this pause the count of 1 could pass too
    // early.
    QTest::qWait(50);
    const QList<nimbrel::server::ServerRequest> reports =
        account.server()->requestsTo("POST", u"/message/read"_s);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].json->value("chat_id", std::string()), unread.toStdString());
    QVERIFY(!reports[0].json->contains("msg_seq"));

    list.activeChatId = unread;
    // Clears only when the given id is the active one, so a conversation that closes late cannot
    // clear the one opened after it.
    list.clearActiveChatId(read);
    QCOMPARE(list.activeChatId, std::optional(unread));
    list.clearActiveChatId(unread);
    QCOMPARE(list.activeChatId, std::nullopt);
}

void TestChatListNotifier::hideKeepsTheRowUnlessTheServerAccepts()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    const QString id = chatWith(account, u"bob"_s, 1);
    ChatListNotifier &list = chats(account);
    wait(list.loadFromServer());

    // The returned handle is kept so that the refusal can be lifted and the same call repeated
    // against the server's normal behaviour.
    const int refusal =
        account.server()->override("POST", u"/chat/:id/hide"_s, ServerReply::failure(500, 500, u"x"_s));
    QVERIFY(!wait(list.hideChatFromServer(id)));
    QVERIFY(list.findChatById(id));
    account.server()->removeOverride(refusal);
    QVERIFY(wait(list.hideChatFromServer(id)));
    QVERIFY(!list.findChatById(id));
    // The store is left to the next mirror.
    account.settle();
    // The record is still there after an accepted hide, unlike after deleteChat(), which clears
    // the store itself.
    QCOMPARE(storedIds(account), QStringList{id});
}

void TestChatListNotifier::deleteWipesTheStoreOnlyOnceTheServerAccepted_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("accepted") << false;
    QTest::newRow("refused") << true;
}

// deleteChat() goes through the same hide route but removes the row before the server answers. A
// refusal must put the row back in its place, and the store may be touched only after acceptance.
void TestChatListNotifier::deleteWipesTheStoreOnlyOnceTheServerAccepted()
{
    QFETCH(bool, refused);

    SignedInAccount account;
    QVERIFY(account.isReady());
    // Each conversation is newer than the one before, so the list reads c, b, a. With a neighbour
    // on either side of b, a row restored at the wrong end would be noticed.
    const QString a = chatWith(account, u"ann"_s, 1);
    const QString b = chatWith(account, u"bob"_s, 1);
    const QString c = chatWith(account, u"cid"_s, 1);
    ChatListNotifier &list = chats(account);
    wait(list.loadFromServer());
    account.settle();
    QVERIFY(account.write([&](nimbrel::storage::WriteTxn &txn) {
        // One message belongs to b and one to c, so the test can tell wiping one conversation from
        // wiping the whole message store.
        txn.messageModels().putAll({storedMessage(u"m1"_s, b), storedMessage(u"m2"_s, c)});
    }));
    const QStringList before = chatListNotifierIdsOf(list.state().regularChats);
    QCOMPARE(before[1], b);

    account.server()->override("POST", u"/chat/:id/hide"_s, ServerReply::hang());
    QCoro::Task<bool> deleting = list.deleteChat(b);
    // Gone at once.
    QVERIFY(!list.findChatById(b));
    QVERIFY(account.server().waitForHanging());
    if (refused) {
        account.server()->releaseHanging(ServerReply::envelope(4004, u"No"_s));
    } else {
        account.server()->releaseHanging();
    }
    QCOMPARE(QCoro::waitFor(deleting), !refused);
    account.settle();
    if (refused) {
        // Compares the full order, so b has to be back between its neighbours.
        QCOMPARE(chatListNotifierIdsOf(list.state().regularChats), before);
        QCOMPARE(account.storedMessages().size(), 2);
        QCOMPARE(storedIds(account).size(), 3);
    } else {
        QVERIFY(!list.findChatById(b));
        const QList<nimbrel::storage::MessageModel> messages = account.storedMessages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].chatId, c);
        QVERIFY(!storedIds(account).contains(b));
        QCOMPARE(storedIds(account).size(), 2);
    }
    Q_UNUSED(a);
}

void TestChatListNotifier::createPrivateChat_data()
{
    QTest::addColumn<bool>("byUuid");
    QTest::newRow("uuid") << true;
    QTest::newRow("numeric id") << false;
}

// The target may be a uuid or an id, and the new row must record it in the matching peer field and
// leave the other empty. A second call for the same target finds the row through that field.
void TestChatListNotifier::createPrivateChat()
{
    QFETCH(bool, byUuid);

    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server().signIn(u"bob"_s);
    const Backend::User *bob = account.server().backend().user(account.server().userId(u"bob"_s));
    const QString target = byUuid ? bob->uuid : bob->id;
    ChatListNotifier &list = chats(account);
    wait(list.loadFromServer());

    const std::optional<ChatItem> row =
        wait(list.createPrivateChatFromServer(target, u"Bob"_s, u"http://a/b.png"_s));
    QVERIFY(row);
    QCOMPARE(row->type, ChatType::Private);
    QCOMPARE(row->name, u"Bob"_s);
    QCOMPARE(row->peerUserUuid, byUuid ? std::optional(target) : std::nullopt);
    QCOMPARE(row->peerUserId, byUuid ? std::nullopt : std::optional(target));
    QCOMPARE(chatListNotifierIdsOf(list.state().regularChats), QStringList{row->id});
    QVERIFY(account.container().read(nimbrel::webSocketServiceProvider).subscribedChats().contains(row->id));

    const std::optional<ChatItem> again =
        wait(list.createPrivateChatFromServer(target, u"Bob"_s, std::nullopt));
    // The existing row is returned unchanged, and the request count below stays at 1.
    QCOMPARE(again, row);
    QCOMPARE(account.server()->requestsTo("POST", u"/chat/create"_s).size(), 1);
    QCOMPARE(list.state().regularChats.size(), 1);

    account.server()->override("POST", u"/chat/create"_s, ServerReply::envelope(4005, u"No"_s));
    // This target has no row yet, so the call has to ask the server. The refusal gives an empty
    // result and adds nothing to the list.
    QCOMPARE(wait(list.createPrivateChatFromServer(u"someone-else"_s, u"X"_s, std::nullopt)), std::nullopt);
    QCOMPARE(list.state().regularChats.size(), 1);
}

void TestChatListNotifier::createGroupAndChannel()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    QStringList members;
    // The members must be known to the server before their ids can be looked up.
    for (const QString &name : {u"carol"_s, u"dave"_s, u"erin"_s}) {
        account.server().signIn(name);
        members.append(account.server().userId(name));
    }
    ChatListNotifier &list = chats(account);

    const std::optional<ChatItem> group = wait(list.createGroupFromServer(u"Trail"_s, members));
    QVERIFY(group);
    QCOMPARE(group->type, ChatType::Group);
    // The count covers the three ids passed in; the account that creates the group is not added to
    // it.
    QCOMPARE(group->memberCount(), qint64(3));
    QCOMPARE(group->lastMessage, std::optional(nimbrel::tr(u"ch_group_created"_s)));
    // Can be compared exactly because the time is taken from the account's clock, which nothing
    // advances in between.
    QCOMPARE(group->lastMessageTime, std::optional(account.clock().now()));

    const std::optional<ChatItem> channel =
        wait(list.createChannelFromServer(u"News"_s, u"What is new"_s, true));
    QVERIFY(channel);
    QCOMPARE(channel->type, ChatType::Channel);
    QCOMPARE(channel->memberCount(), qint64(1));
    QCOMPARE(channel->description, std::optional(u"What is new"_s));
    QCOMPARE(channel->lastMessage, std::optional(nimbrel::tr(u"ch_channel_created"_s)));
    // A new conversation goes to the head of the list, so the channel created second stands before
    // the group.
    QCOMPARE(chatListNotifierIdsOf(list.state().regularChats), (QStringList{channel->id, group->id}));
    const Backend::Chat *created = account.server().backend().chat(channel->id);
    // Looks at the server's side as well, to show that the public flag and the description were
    // really sent and not just set on the local row.
    QVERIFY(created && created->isPublic);
    QCOMPARE(created->description, u"What is new"_s);
}

void TestChatListNotifier::join_data()
{
    QTest::addColumn<bool>("approval");
    QTest::newRow("open") << false;
    QTest::newRow("with approval") << true;
}

// Erin owns the channel and the account is not a member, so the first load does not list it. Any
// row found later comes from joining.
void TestChatListNotifier::join()
{
    QFETCH(bool, approval);

    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server().signIn(u"erin"_s);
    Backend::NewChat news;
    news.type = Backend::ChatType::Channel;
    news.name = u"News"_s;
    news.ownerId = account.server().userId(u"erin"_s);
    news.isPublic = true;
    const QString id = account.server().backend().addChat(news);
    if (approval) {
        account.server()->override(
            "POST", u"/chat/:id/join"_s,
            ServerReply::ok({{"requires_approval", true}, {"message", "Waiting for an admin"}}));
    }
    ChatListNotifier &list = chats(account);
    wait(list.loadFromServer());

    const nimbrel::JoinChatResult result = wait(list.joinChatFromServer(id));
    if (approval) {
        QCOMPARE(result,
                 (nimbrel::JoinChatResult{
                     .success = true, .requiresApproval = true, .message = u"Waiting for an admin"_s}));
        // While approval is pending the user is not a member: no row is added and the
        // conversation's details are not requested.
        QVERIFY(!list.findChatById(id));
        QCOMPARE(account.server()->requestsTo("GET", u"/chat/"_s + id).size(), 0);
        return;
    }
    QCOMPARE(result, nimbrel::JoinChatResult{.success = true});
    // The row is already present when the join returns, before another list reply could have
    // brought it.
    const std::optional<ChatItem> row = list.findChatById(id);
    QVERIFY(row);
    QCOMPARE(row->type, ChatType::Channel);
    QCOMPARE(row->name, u"News"_s);
    // The refresh right after is throttled (the load was less than 500 ms ago); the next one shows
    // the server's row.
    nextLoad(account);
    wait(list.refresh());
    QCOMPARE(chatListNotifierIdsOf(list.state().regularChats), QStringList{id});

    account.server()->override("POST", u"/chat/:id/join"_s, ServerReply::envelope(4003, u"Closed"_s));
    QCOMPARE(wait(list.joinChatFromServer(u"other"_s)), (nimbrel::JoinChatResult{.error = u"Closed"_s}));
}

// Leaving must also close whatever shows the conversation: the selected id, its info and the
// profile panel. A refusal must leave everything open.
void TestChatListNotifier::leavingTheShownConversationClosesIt()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server().signIn(u"bob"_s);
    Backend::NewChat hike;
    hike.name = u"Hike"_s;
    hike.ownerId = account.server().userId(u"bob"_s);
    // The account is a plain member and Bob the owner, so the server itself accepts the second
    // attempt to leave.
    hike.memberIds = {account.uuid()};
    const QString id = account.server().backend().addChat(hike);
    account.server().backend().addMessage(id, hike.ownerId, 1, {{"text", "hi"}}, account.clock().now());
    ChatListNotifier &list = chats(account);
    wait(list.loadFromServer());
    account.settle();
    QVERIFY(account.write(
        [&](nimbrel::storage::WriteTxn &txn) { txn.messageModels().put(storedMessage(u"m1"_s, id)); }));

    nimbrel::ProviderContainer &c = account.container();
    nimbrel::openDesktopChat(c, id, u"Hike"_s, std::nullopt, ChatType::Group);
    c.read(nimbrel::desktopProfileProvider).set({.type = nimbrel::DesktopPanelType::groupProfile, .id = id});

    // The final argument limits the refusal to one request, so the first attempt fails and the
    // second reaches the server's normal handling.
    account.server()->override("POST", u"/chat/:id/leave"_s, ServerReply::envelope(4006, u"Owners stay"_s),
                               1);
    QCOMPARE(wait(list.leaveChatFromServer(id)), (nimbrel::LeaveChatResult{.error = u"Owners stay"_s}));
    QVERIFY(list.findChatById(id));
    QCOMPARE(c.read(nimbrel::selectedChatIdProvider).state(), std::optional(id));

    QCOMPARE(wait(list.leaveChatFromServer(id)), nimbrel::LeaveChatResult{.success = true});
    QVERIFY(!list.findChatById(id));
    QCOMPARE(c.read(nimbrel::selectedChatIdProvider).state(), std::nullopt);
    QCOMPARE(c.read(nimbrel::selectedChatInfoProvider).state(), std::nullopt);
    QCOMPARE(c.read(nimbrel::desktopProfileProvider).state(), nimbrel::DesktopProfileInfo::closed());
    // After an accepted leave the notifier also asks the server to hide the conversation. That
    // request may still be under way when the call returns, so the test waits for it.
    QVERIFY(account.server().waitForRequests("POST", u"/chat/"_s + id + u"/hide"_s));
    account.settle();
    // As with a deletion, both the messages and the record of the conversation are gone from the
    // store.
    QVERIFY(account.storedMessages().isEmpty());
    QVERIFY(account.storedChats().isEmpty());
}

// The test class with Q_OBJECT is declared in a source file, so the code moc generates for it has
// to be included here, after the class.
NIMBREL_TEST_MAIN(TestChatListNotifier)
#include "tst_chat_list_notifier.moc"
