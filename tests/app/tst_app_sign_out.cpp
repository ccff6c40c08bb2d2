/*
 * Starts the whole application as alice against a local server, fills the places that hold account
 * data, ends the session and checks that those places are empty again. What fillEverything and
 * fillAccountMemory put in is what the checks after the end of the session look for. The tests
 * share one application, one clock and one server, and each begins with the session the one before
 * it left: alice's after initTestCase, none after the end-of-session rows, grace's after the
 * request test.
 */
#include "support/app_harness.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/services/api/api_client.h>
#include <core/services/api/auth_service.h>
#include <core/services/avatar_cache_manager.h>
#include <core/services/avatar_file_table.h>
#include <core/services/chat_image_cache_manager.h>
#include <core/services/image_cache_manager.h>
#include <core/services/media_file_cache.h>
#include <core/services/push_notification_service.h>
#include <core/services/storage/local_db.h>
#include <core/services/storage/models/chat_model.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/contacts/providers/contact_list_provider.h>
#include <features/contacts/providers/friend_request_provider.h>
#include <features/conversation/widgets/composer/emoji_picker.h>
#include <features/real_name/providers/real_name_gate.h>
#include <features/wallet/providers/wallet_status_cache.h>
#include <shared/navigation/desktop_state.h>
#include <support/server/friend_request_routes.h>

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <QCoroTask>

using namespace nimbrel;
using namespace nimbrel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The whole application signed in as a user of the local server: whatever the account left in the
// caches, the store and the state holders is gone once the session ends, by sign-out or by an
// expired token.
class TestAppSignOut : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void endOfSessionLeavesNothingOfTheAccount_data();
    void endOfSessionLeavesNothingOfTheAccount();
    void nextAccountSeesNoneOfTheRequests();
    void nextAccountStartsWithNothingOfTheLast();

private:
    enum class End { SignOut, TokenExpiry };

    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s);
    void signIn(const QString &username = u"alice"_s);
    // One picture and one file the account's screens would have fetched, served by the local server.
    QString serverPicture(const QString &name);
    void fillEverything();
    // What the account's screens keep for the session alone: the wallet cards' records, the
    // real-name gate, the emoji picker's tab and the avatar files seen.
    void fillAccountMemory();
    void verifyAccountMemoryIsFresh();

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
};

bool TestAppSignOut::settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    return settleApp(*m_clock, condition, timeout);
}

void TestAppSignOut::initTestCase()
{
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    m_app->storeSession(u"alice"_s);
    m_app->start();
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
}

// Gets a token from the server and hands it to the client's AuthService, without using the login
// page. With a session already open it returns at once and ignores the username, so a caller that
// needs another account must end the session first. In the first end-of-session row alice is still
// signed in from initTestCase; in the second she is signed in anew.
void TestAppSignOut::signIn(const QString &username)
{
    AuthService &auth = providerContainer().read(authServiceProvider);
    if (auth.state().isAuthenticated()) {
        return;
    }
    const QString token = m_app->server().signIn(username);
    const Json user = {{"id", "1"}, {"uuid", m_app->server().userId(username)}, {"username", username}};
    QCoro::Task<bool> signingIn = auth.loginWithToken(token, user);
    QVERIFY(QCoro::waitFor(signingIn));
}

// Stores an 8 by 8 red PNG with the server and returns its full address, origin plus stored path,
// so the caches have something real to download.
QString TestAppSignOut::serverPicture(const QString &name)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString path = m_app->server().backend().storeFile(u"image"_s, name, bytes, "image/png");
    return m_app->server().origin() + path;
}

// Puts account data into the caches, the store and the state holders, and checks along the way
// that it arrived. Without these checks an entry that never got in would later pass for one that
// was removed.
void TestAppSignOut::fillEverything()
{
    ProviderContainer &c = providerContainer();

    const QString avatar = serverPicture(u"avatar.png"_s);
    QCoro::Task<> prefetching = AvatarCacheManager::prefetch(avatar);
    QCoro::waitFor(prefetching);
    // An exact count: the cache must be empty before the prefetch, which for the second row means
    // that the end of the first row's session has emptied it.
    QCOMPARE(AvatarCacheManager::instance().fileCount(), 1);
    c.read(avatarFileTableProvider).put(avatar, u"avatar-file"_s);

    QCoro::Task<std::optional<CachedFile>> picture =
        ChatImageCacheManager::instance().getSingleFile(serverPicture(u"picture.png"_s));
    QVERIFY(QCoro::waitFor(picture).has_value());

    QCoro::Task<std::optional<QString>> media =
        MediaFileCache::instance().getOrDownload(serverPicture(u"clip.png"_s));
    QVERIFY(QCoro::waitFor(media).has_value());

    storage::LocalDatabase *db = storage::localDb();
    QVERIFY(db);
    storage::ChatModel chat;
    chat.id = u"c1"_s;
    chat.name = u"Bob"_s;
    // The lambda captures chat by reference, which is fine because waitFor runs the transaction to
    // its end before this function goes on.
    QCoro::Task<storage::StoreStatus> writing =
        db->writeTxn([&](storage::WriteTxn &txn) { txn.chatModels().put(chat); });
    QVERIFY(QCoro::waitFor(writing).ok());

    openDesktopChat(c, u"c1"_s, u"Bob"_s, std::nullopt, ChatType::Private);

    // A conversation and a contact of the account.
    TestServer &server = m_app->server();
    server.signIn(u"bob"_s);
    const QString bob = server.userId(u"bob"_s);
    QCoro::Task<std::optional<ChatItem>> creating =
        c.read(chatListProvider).createPrivateChatFromServer(bob, u"Bob"_s, std::nullopt);
    QVERIFY(QCoro::waitFor(creating).has_value());
    server.backend().contacts().befriend(server.userId(u"alice"_s), bob);
    QCoro::Task<> contacts = c.read(contactListProvider).forceRefresh();
    QCoro::waitFor(contacts);
    // Both data rows run against the same server, so the second befriends the same pair again; the
    // list must still hold bob only once.
    QCOMPARE(c.read(contactListProvider).state().size(), 1);

    // A friend request waits for the account, listed and counted.
    server.signIn(u"dave"_s);
    server::FriendRequestDesk::of(server.backend())
        .ask(server.userId(u"dave"_s), server.userId(u"alice"_s), u"hi"_s, m_clock->now());
    FriendRequestNotifier &requests = c.read(friendRequestProvider);
    QCoro::waitFor(requests.load());
    QVERIFY(!requests.state().list.isEmpty());
    QVERIFY(requests.state().unread > 0);
}

namespace {

const QString kPacketId = u"rp-kept"_s;
const QString kPacketJson =
    uR"({"id":"rp-kept","sender_id":"1","total_amount":5,"total_count":1,"status":"finished"})"_s;

} // namespace

// Moves four holders away from their starting values, so that verifyAccountMemoryIsFresh can tell
// a reset from a holder never touched. The wallet cache must be empty beforehand, since exactly
// one entry is expected after the first write.
void TestAppSignOut::fillAccountMemory()
{
    ProviderContainer &c = providerContainer();
    WalletStatusCache &wallet = c.read(walletStatusCacheProvider);
    wallet.cacheText(WalletRecordKind::RedPacket, kPacketId, kPacketJson);
    QCOMPARE(wallet.memoryEntries(), 1);
    c.read(realNameGateProvider).markRequired();
    QVERIFY(c.read(realNameGateProvider).required());
    c.read(emojiPickerTabProvider).lastTab = EmojiPicker::Tab::Stickers;
    // Written through the provider and read through the picker's static function, which shows that
    // both mean the same value.
    QCOMPARE(EmojiPicker::lastTab(), EmojiPicker::Tab::Stickers);
    c.read(avatarFileTableProvider).put(u"http://127.0.0.1/a.png"_s, u"avatar-file"_s);
    // Looks for the key and not for a size, because fillEverything may already have put another
    // avatar into the table.
    QVERIFY(c.read(avatarFileTableProvider).contains(u"http://127.0.0.1/a.png"_s));
}

// Checks what fillAccountMemory changed. It runs both with nobody signed in and right after bob's
// sign-in, so it may only expect values that a new sign-in leaves alone.
void TestAppSignOut::verifyAccountMemoryIsFresh()
{
    ProviderContainer &c = providerContainer();
    QCOMPARE(c.read(walletStatusCacheProvider).memoryEntries(), 0);
    QVERIFY(!c.read(walletStatusCacheProvider).cachedText(WalletRecordKind::RedPacket, kPacketId));
    QVERIFY(!c.read(realNameGateProvider).required());
    QVERIFY(!c.read(realNameGateProvider).blocked());
    QCOMPARE(EmojiPicker::lastTab(), EmojiPicker::Tab::Emoji);
    QCOMPARE(c.read(avatarFileTableProvider).size(), 0);
}

void TestAppSignOut::endOfSessionLeavesNothingOfTheAccount_data()
{
    QTest::addColumn<End>("end");
    QTest::newRow("sign-out") << End::SignOut;
    QTest::newRow("expired token") << End::TokenExpiry;
}

// Fills, ends the session in the row's way, waits for the login page and only then inspects what
// is left. Both rows finish signed out, which nextAccountSeesNoneOfTheRequests builds on.
void TestAppSignOut::endOfSessionLeavesNothingOfTheAccount()
{
    QFETCH(End, end);
    signIn();
    fillEverything();
    fillAccountMemory();
    ProviderContainer &c = providerContainer();
    AuthService &auth = c.read(authServiceProvider);

    // The counter runs on across the rows, so only its growth is compared: one more after a
    // sign-out, none after an expired token.
    const int pushSignOuts = c.read(jpushServiceProvider).signOuts();
    if (end == End::SignOut) {
        QCoro::Task<> signingOut = auth.logout();
        QCoro::waitFor(signingOut);
        // The sign-out tells the second push bridge after the first forgot its token.
        QCOMPARE(c.read(jpushServiceProvider).signOuts(), pushSignOuts + 1);
    } else {
        // The server forgets the session: the next call's renewal fails and the client ends it.
        m_app->server().backend().revokeTokensOf(m_app->server().userId(u"alice"_s));
        QCoro::Task<> loading = auth.getCurrentUser();
        QCoro::waitFor(loading);
    }
    QVERIFY(settle([&] { return auth.state().status == AuthStatus::Unauthenticated; }));
    QVERIFY(settle([this] { return m_app->location() == u"/login"_s; }));
    if (end == End::TokenExpiry) {
        // An expired session is not a sign-out: the push bridges keep their state.
        QCOMPARE(c.read(jpushServiceProvider).signOuts(), pushSignOuts);
    }

    // Every cache folder is empty.
    QCOMPARE(AvatarCacheManager::instance().fileCount(), 0);
    // The manager's count could be zero while files stay behind, so the folder on disk is listed
    // too.
    QCOMPARE(QDir(AvatarCacheManager::instance().directory() + u"/files"_s).entryList(QDir::Files),
             QStringList());
    QCOMPARE(c.read(avatarFileTableProvider).size(), 0);
    QCOMPARE(ChatImageCacheManager::instance().fileCount(), 0);
    QCOMPARE(QDir(ChatImageCacheManager::instance().directory() + u"/files"_s).entryList(QDir::Files),
             QStringList());
    QCOMPARE(QDir(MediaFileCache::instance().directory()).entryList(QDir::Files), QStringList());

    // The store is empty and still open for the next account.
    storage::LocalDatabase *db = storage::localDb();
    QVERIFY(db);
    QCoro::Task<storage::StoreResult<QList<storage::ChatModel>>> reading = db->chatModels().query().findAll();
    const auto rows = QCoro::waitFor(reading);
    QVERIFY(rows.ok());
    QVERIFY(rows.value().isEmpty());

    // Every holder of the account starts afresh.
    QCOMPARE(c.read(selectedChatIdProvider).state(), std::nullopt);
    QCOMPARE(c.read(selectedChatInfoProvider).state(), std::nullopt);
    QCOMPARE(c.read(desktopNavIndexProvider).state(), qint64(DesktopNavEntry::Chats));
    QCOMPARE(c.read(chatListProvider).state(), ChatListState{});
    QVERIFY(c.read(contactListProvider).state().isEmpty());
    // An empty list could also belong to a loaded account without contacts; isLoaded() tells the
    // two apart.
    QVERIFY(!c.read(contactListProvider).isLoaded());
    QCOMPARE(c.read(friendRequestProvider).state(), FriendRequestState{});
    verifyAccountMemoryIsFresh();
    QVERIFY(!auth.token());
}

// Frank has a request waiting and grace has none, so grace must see neither his count nor his
// list. The client has to be signed out at the start, because signIn would otherwise keep the open
// session.
void TestAppSignOut::nextAccountSeesNoneOfTheRequests()
{
    ProviderContainer &c = providerContainer();
    AuthService &auth = c.read(authServiceProvider);
    TestServer &server = m_app->server();
    server.signIn(u"erin"_s);
    server.signIn(u"frank"_s);
    server::FriendRequestDesk::of(server.backend())
        .ask(server.userId(u"erin"_s), server.userId(u"frank"_s), u"hello"_s, m_clock->now());
    FriendRequestNotifier &requests = c.read(friendRequestProvider);

    // The root view reads the count at every sign-in.
    signIn(u"frank"_s);
    // The count is awaited before this test calls load(), so it is the application's own reading
    // at sign-in that is checked.
    QVERIFY(settle([&] { return requests.state().unread == 1; }));
    QCoro::waitFor(requests.load());
    QCOMPARE(requests.state().list.size(), 1);

    QCoro::Task<> signingOut = auth.logout();
    QCoro::waitFor(signingOut);
    QVERIFY(settle([&] { return auth.state().status == AuthStatus::Unauthenticated; }));
    QCOMPARE(requests.state(), FriendRequestState{});

    // Counts the calls to the unread route so far, frank's included. Waiting for one more ensures
    // that the zero below is looked at after the client has asked for grace's count.
    const int before = int(server->requestsTo("GET", u"/contact/requests/unread"_s).size());
    signIn(u"grace"_s);
    QVERIFY(server.waitForRequests("GET", u"/contact/requests/unread"_s, before + 1));
    QVERIFY(settle([&] { return m_app->location() == u"/home"_s; }));
    QCOMPARE(requests.state().unread, 0);
    QVERIFY(requests.state().list.isEmpty());
    QVERIFY(!requests.state().loaded);
}

void TestAppSignOut::nextAccountStartsWithNothingOfTheLast()
{
    AuthService &auth = providerContainer().read(authServiceProvider);
    // Returns the result of the wait, because QVERIFY leaves a function with a bare return and so
    // cannot stand in a lambda that returns a value.
    const auto signOut = [&] {
        QCoro::Task<> signingOut = auth.logout();
        QCoro::waitFor(signingOut);
        return settle([&] { return auth.state().status == AuthStatus::Unauthenticated; });
    };
    // Grace is still signed in after the previous test, and signIn for alice would then do
    // nothing.
    if (auth.state().isAuthenticated()) {
        QVERIFY(signOut());
    }
    signIn(u"alice"_s);
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
    fillAccountMemory();

    QVERIFY(signOut());

    m_app->server().signIn(u"bob"_s);
    signIn(u"bob"_s);
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
    verifyAccountMemoryIsFresh();
}

NIMBREL_TEST_MAIN(TestAppSignOut)
#include "tst_app_sign_out.moc"
