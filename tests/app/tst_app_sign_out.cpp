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

private:
    enum class End { SignOut, TokenExpiry };

    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s);
    void signIn(const QString &username = u"alice"_s);
    // One picture and one file the account's screens would have fetched, served by the local server.
    QString serverPicture(const QString &name);
    void fillEverything();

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

void TestAppSignOut::fillEverything()
{
    ProviderContainer &c = providerContainer();

    const QString avatar = serverPicture(u"avatar.png"_s);
    QCoro::Task<> prefetching = AvatarCacheManager::prefetch(avatar);
    QCoro::waitFor(prefetching);
    QCOMPARE(AvatarCacheManager::instance().fileCount(), 1);
    AvatarFileTable::put(avatar, u"avatar-file"_s);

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

void TestAppSignOut::endOfSessionLeavesNothingOfTheAccount_data()
{
    QTest::addColumn<End>("end");
    QTest::newRow("sign-out") << End::SignOut;
    QTest::newRow("expired token") << End::TokenExpiry;
}

void TestAppSignOut::endOfSessionLeavesNothingOfTheAccount()
{
    QFETCH(End, end);
    signIn();
    fillEverything();
    ProviderContainer &c = providerContainer();
    AuthService &auth = c.read(authServiceProvider);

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
    QCOMPARE(QDir(AvatarCacheManager::instance().directory() + u"/files"_s).entryList(QDir::Files),
             QStringList());
    QCOMPARE(AvatarFileTable::size(), 0);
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
    QVERIFY(!c.read(contactListProvider).isLoaded());
    QCOMPARE(c.read(friendRequestProvider).state(), FriendRequestState{});
    QVERIFY(!auth.token());
}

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
    QVERIFY(settle([&] { return requests.state().unread == 1; }));
    QCoro::waitFor(requests.load());
    QCOMPARE(requests.state().list.size(), 1);

    QCoro::Task<> signingOut = auth.logout();
    QCoro::waitFor(signingOut);
    QVERIFY(settle([&] { return auth.state().status == AuthStatus::Unauthenticated; }));
    QCOMPARE(requests.state(), FriendRequestState{});

    const int before = int(server->requestsTo("GET", u"/contact/requests/unread"_s).size());
    signIn(u"grace"_s);
    QVERIFY(server.waitForRequests("GET", u"/contact/requests/unread"_s, before + 1));
    QVERIFY(settle([&] { return m_app->location() == u"/home"_s; }));
    QCOMPARE(requests.state().unread, 0);
    QVERIFY(requests.state().list.isEmpty());
    QVERIFY(!requests.state().loaded);
}

NIMBREL_TEST_MAIN(TestAppSignOut)
#include "tst_app_sign_out.moc"
