#include "support/recording_alerts.h"
#include "support/server/backend.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/utils/json.h>
#include <features/chat/providers/chat_list_provider.h>

#include <QCoroTask>
#include <QHash>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::ChatItem;
using nimbrel::ChatListNotifier;
using nimbrel::Json;
using nimbrel::server::Backend;
using nimbrel::test::RecordingAlerts;
using nimbrel::test::SignedInAccount;
using nimbrel::test::TestServer;

namespace {

constexpr int kConversations = 50;
constexpr int kMessages = 2000;
constexpr int kSenders = 5;

} // namespace

// A burst of messages from others through the local server's WebSocket, every frame delivered
// twice: the list counts and announces each message once and ends where the server's own list is.
class TestChatListBurst : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyMessageCountsOnceAndTheServerAgrees();
};

void TestChatListBurst::everyMessageCountsOnceAndTheServerAgrees()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    RecordingAlerts alerts;
    alerts.setAppActive(false);
    Backend &backend = account.server().backend();

    QStringList senders;
    for (int i = 0; i < kSenders; ++i) {
        account.server().signIn(u"sender%1"_s.arg(i));
        senders << account.server().userId(u"sender%1"_s.arg(i));
    }
    QStringList chats;
    for (int i = 0; i < kConversations; ++i) {
        chats << backend.addChat({.type = Backend::ChatType::Group,
                                  .name = u"Group %1"_s.arg(i),
                                  .ownerId = senders[i % kSenders],
                                  .memberIds = QStringList{account.uuid()} + senders});
    }

    ChatListNotifier &list = account.container().read(nimbrel::chatListProvider);
    QCoro::waitFor(list.loadFromServer());
    QCoro::waitFor(list.loadMoreChats());
    QCOMPARE(list.state().regularChats.size(), kConversations);
    QVERIFY(account.server().waitForSession());

    // Each message a second later than the one before, so that the newest of each conversation is
    // also its last, on both sides.
    const QDateTime start = account.clock().now();
    QHash<QString, QString> newest;
    for (int i = 0; i < kMessages; ++i) {
        account.clock().setNow(start.addSecs(i + 1));
        const QString chatId = chats[(i * 7) % kConversations];
        const QString text = u"message %1"_s.arg(i);
        const Backend::Result<Json> sent =
            backend.sendMessage(chatId, senders[i % kSenders], 1, {{"text", text}}, QString(), Json());
        if (const auto *refusal = std::get_if<Backend::Refusal>(&sent)) {
            QFAIL(qPrintable(refusal->message));
        }
        backend.push({account.uuid()}, u"new_message"_s,
                     {{"chat_id", chatId}, {"message", std::get<Json>(sent)}});
        newest[chatId] = text;
    }
    // Frames arrive in order: once this one is in, every message before it is too.
    backend.push({account.uuid()}, u"new_chat"_s, {{"message", {{"id", "end-of-burst"}, {"type", 2}}}});
    QVERIFY(TestServer::waitUntil([&] { return list.findChatById(u"end-of-burst"_s).has_value(); }, 60s));
    list.removeChat(u"end-of-burst"_s);

    QCOMPARE(alerts.notifications().size(), kMessages);
    for (const ChatItem &row : list.state().regularChats) {
        QCOMPARE(row.unreadCount, kMessages / kConversations);
        QCOMPARE(row.lastMessage, std::optional(newest.value(row.id)));
    }

    // The server's own list says the same.
    account.settle();
    account.clock().advance(600ms);
    const QList<ChatItem> before = list.state().allChats();
    QCoro::waitFor(list.silentRefresh());
    QCOMPARE(account.server()->requestsTo("GET", u"/chat/list"_s).size(), 3);
    QCOMPARE(list.state().allChats(), before);
}

NIMBREL_TEST_MAIN(TestChatListBurst)
#include "tst_chat_list_burst.moc"
