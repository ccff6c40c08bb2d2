/*
 * Drives the wallet cards and their sheets as a user would and judges them by what they show, what
 * the client requests and what the cache holds. A typical test puts a record on the server's
 * wallet desk, turns it into a chat message, and hands that message to a card in a Host window.
 * The desk can change after the message is made, so message, cache and server may disagree, and
 * the test sees which one wins. Delays and sheet transitions follow the manual clock, while
 * replies come through the real event loop, so advance() is usually followed by a wait on a
 * condition. Tests share the account, alerts and ids that init() sets up and cleanup() drops.
 */
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/wallet_routes.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/auth_service.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <features/chat/providers/message_item.h>
#include <features/chat/providers/wallet_bubble_refresh_notifier.h>
#include <features/messages/widgets/message_bubble/message_bubble.h>
#include <features/wallet/providers/wallet_status_cache.h>
#include <features/wallet/widgets/live_red_packet_bubble.h>
#include <features/wallet/widgets/live_transfer_bubble.h>
#include <features/wallet/widgets/red_packet_bubble.h>
#include <features/wallet/widgets/red_packet_detail_sheet.h>
#include <features/wallet/widgets/transfer_bubble.h>
#include <features/wallet/widgets/transfer_detail_sheet.h>

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using server::ServerReply;
using server::WalletDesk;

namespace {

// The limit for a wait on a condition. The two values below are steps of the manual clock instead.
constexpr auto kWait = 10s;
constexpr auto kPastEveryDelay = 1000ms; // the first fetch waits 200 to 999 ms
constexpr auto kSheetClosing = 400ms;    // the exit transition of a sheet

// The condition is evaluated repeatedly until it holds, so it may do work of its own: the
// transport failure test advances the clock inside it.
bool walletCardsWaitUntil(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, kWait);
}

// A window that can show sheets, as the conversation screen's.
struct Host {
    explicit Host(QSize size = QSize(520, 760))
    {
        window.resize(size);
        window.setAutoFillBackground(true);
        // Installed before a card is added, so that a sheet opened by a tap has a place in the
        // card's own window.
        OverlayHost::install(&window);
        column = new QVBoxLayout(&window);
        // The window is shown while still empty. Qt shows a widget added to the layout of a
        // visible parent once events are handled, so cards need no show() of their own.
        window.show();
    }
    // Adding to the layout makes the window the card's parent, so the card must come from new and
    // dies with the Host. A Host local to a test is thus gone before cleanup() drops the account.
    // The pointer comes back with its own type, so that creating and adding fit in one expression.
    template <typename Card> Card *add(Card *card)
    {
        column->addWidget(card, 0, Qt::AlignLeft);
        return card;
    }
    QWidget window;
    // Owned by the window, as its layout.
    QVBoxLayout *column;
};

// A missing label gives a null string, so a comparison with an expected text fails instead of
// crashing.
QString labelText(const QWidget *root, const QString &name)
{
    const auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

// Accepts the null route that a tap may give and passes it on as a null sheet. The search covers
// the descendants of the route's content, not the content widget itself.
template <typename Sheet> Sheet *sheetOf(ModalRoute *route)
{
    return route ? route->content()->findChild<Sheet *>() : nullptr;
}

} // namespace

// The live red-packet and transfer cards and their detail sheets, against the local server with
// time on a manual clock.
class TestWalletCards : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function, and once more for each data row, so rows share
    // no server records or cache.
    void init();
    void cleanup();

    void cachedAcceptedTransferShowsAtOnceWithoutARequest();
    void pendingTransferIsFetchedOnceAfterItsDelay();
    void parsedFinishedPacketIsStillFetched();
    void notificationBurstMakesOneRequestPerCard();
    void closingTheSheetFetchesOnceEvenWhenFinal();
    void anEqualReplyCausesNoRedraw();
    void aReplyForAnotherIdIsNotCached();
    void idsTravelAsOneSegment_data();
    void idsTravelAsOneSegment();
    void unreadableTextShowsTheFallbackCard_data();
    void unreadableTextShowsTheFallbackCard();
    void bubbleKeepsItsCardForTheSameMessage();

    void claimSucceedsAndOtherCardsLookAgain();
    void alreadyClaimedRefusalBringsTheClaimedView();
    void claimWithoutAmountShowsZero();
    void closingMidClaimDropsTheReply();
    void senderSeesTheTotalNeverTheButton();
    void claimTransportFailureShowsItsText();
    void settledRefusal_data();
    void settledRefusal();
    void acceptShowsTheStripToBothSides();
    void transferIdIsCutAfterSixteen_data();
    void transferIdIsCutAfterSixteen();
    void anotherAccountSeesNoCachedClaim();

    void screenshots_data();
    void screenshots();

private:
    // The server's own records. Changing one through this desk sends nothing to the client, which
    // learns of it by fetching.
    WalletDesk &wallet() { return WalletDesk::of(m_account->server().backend()); }
    server::LocalServer &server() { return m_account->server().server(); }
    // Puts a packet on the desk and returns its id. The defaults make two shares of a total of 10,
    // so one claim is worth 5.
    QString packet(const QString &sender, Decimal total = 10, qint64 count = 2, const QString &id = {});
    QString transfer(const QString &sender, const QString &receiver, Decimal amount = 66,
                     const QString &id = {});
    MessageItem packetMessage(const QString &id, bool isMe);
    MessageItem transferMessage(const QString &id, bool isMe);
    MessageItem message(MessageItemType type, const QString &content, bool isMe);
    // Counts the logged requests so far with exactly this method and path. A claim has a longer
    // path and another method, so it does not count as a look at the packet.
    int requests(QByteArrayView method, const QString &path) const;
    // Moves the manual clock only. A request that falls due still needs the event loop to be sent
    // and answered.
    void advance(Millis by) { m_account->clock().advance(by); }
    ModalRoute *openSheet(LiveWalletBubble *card);
    void closeSheet(ModalRoute *route);
    // Asks the cards to look again at once, as a chat notification would. A card with a final
    // cached record ignores it, and one already fetching does not start a second request.
    void notifyCards() { m_account->container().read(walletBubbleRefreshProvider).notifyListeners(); }
    // The cards' cache of the account signed in now.
    WalletStatusCache &cache() { return m_account->container().read(walletStatusCacheProvider); }

    // Holds the server, the clock and the container that the helpers reach through, so none of
    // them may be used before init() or after cleanup().
    std::unique_ptr<SignedInAccount> m_account;
    std::unique_ptr<RecordingAlertFeedback> m_alerts;
    QString m_alice;
    QString m_bob;
    QString m_chat;
    // Not reset by init(), so message ids stay distinct across the whole run.
    int m_nextMessage = 1;
};

void TestWalletCards::init()
{
    // Language and theme belong to the process, not to the account, so each test sets them again.
    // This also restores the light theme if a dark screenshot test stopped early.
    AppLocalizations::setCurrent(AppLanguage::en);
    ThemeService::instance().attachToApplication();
    ThemeService::instance().setThemeMode(ThemeMode::Light);
    m_account = std::make_unique<SignedInAccount>(u"alice"_s);
    // A failure here makes Qt Test skip the test function, which would otherwise use an account
    // that is not ready.
    QVERIFY(m_account->isReady());
    m_alerts = std::make_unique<RecordingAlertFeedback>();
    m_alice = m_account->uuid();
    // Signs bob in on the server only, which gives him a user id. The client stays signed in as
    // alice.
    m_account->server().signIn(u"bob"_s);
    m_bob = m_account->server().userId(u"bob"_s);
    m_chat = m_account->server().backend().addPrivateChat(m_alice, m_bob);
}

void TestWalletCards::cleanup()
{
    // Dropped in the reverse order of their creation.
    m_alerts.reset();
    m_account.reset();
}

// The sending time is the manual clock's, so it agrees with the times of the messages made below.
QString TestWalletCards::packet(const QString &sender, Decimal total, qint64 count, const QString &id)
{
    return wallet().sendPacket({.chatId = m_chat,
                                .senderId = sender,
                                .total = total,
                                .count = count,
                                .message = u"Good luck"_s,
                                .id = id},
                               m_account->clock().now(), WalletDesk::Delivery::History);
}

QString TestWalletCards::transfer(const QString &sender, const QString &receiver, Decimal amount,
                                  const QString &id)
{
    return wallet().sendTransfer(
        {.chatId = m_chat, .senderId = sender, .receiverId = receiver, .amount = amount, .id = id},
        m_account->clock().now(), WalletDesk::Delivery::History);
}

// Wraps any content, readable or not, in a chat message. The sender follows isMe: alice for her
// own, bob otherwise.
MessageItem TestWalletCards::message(MessageItemType type, const QString &content, bool isMe)
{
    // Braced initialisers run from left to right, so seq reads the counter after id has raised it:
    // the first message is "m1" with seq 2.
    return MessageItem({.id = u"m"_s + QString::number(m_nextMessage++),
                        .chatId = m_chat,
                        .senderId = isMe ? m_alice : m_bob,
                        .senderName = isMe ? u"alice"_s : u"bob"_s,
                        .type = type,
                        .content = content,
                        .isMe = isMe,
                        .createdAt = m_account->clock().now(),
                        .seq = m_nextMessage});
}

// Copies the packet into the message as its sender sees it. A claim made by alice is therefore
// absent from the message and reaches the card only through a fetch or the cache. The id must be
// known to the desk, as the record is used unchecked.
MessageItem TestWalletCards::packetMessage(const QString &id, bool isMe)
{
    const WalletDesk::Packet *p = wallet().packet(id);
    return message(MessageItemType::RedPacket, dumpJsonText(wallet().packetJson(*p, p->senderId)), isMe);
}

// A snapshot of the transfer at this moment. Whether a test changes the status before or after
// this call decides if the message is out of date.
MessageItem TestWalletCards::transferMessage(const QString &id, bool isMe)
{
    return message(MessageItemType::Transfer, dumpJsonText(wallet().transferJson(*wallet().transfer(id))),
                   isMe);
}

// The path is the route without the /api/v1 prefix, which appears only in a request's rawPath.
int TestWalletCards::requests(QByteArrayView method, const QString &path) const
{
    int count = 0;
    for (const server::ServerRequest &r : m_account->server()->requests()) {
        count += r.method == method && r.path == path ? 1 : 0;
    }
    return count;
}

// Taps the card and lets the sheet finish opening. The 400 ms also count towards the first fetch
// of the cards in the window: one with a delay of 300 ms falls due here.
ModalRoute *TestWalletCards::openSheet(LiveWalletBubble *card)
{
    ModalRoute *route = card->tap();
    advance(kSheetClosing); // the entry transition
    return route;
}

// Advancing ends the exit transition, and draining then runs what the closing has queued, such as
// the card's own new fetch.
void TestWalletCards::closeSheet(ModalRoute *route)
{
    route->close();
    advance(kSheetClosing);
    drainEvents();
}

// --- the live cards ------------------------------------------------------------------------------

void TestWalletCards::cachedAcceptedTransferShowsAtOnceWithoutARequest()
{
    const QString id = transfer(m_bob, m_alice);
    const MessageItem item = transferMessage(id, false); // says pending
    wallet().transfer(id)->status = WalletDesk::TransferStatus::Accepted;
    // The cache gets the accepted record while the message still says pending, so the face tells
    // which source the card used.
    cache().cacheTransfer(*TransferInfo::fromJson(wallet().transferJson(*wallet().transfer(id))));

    Host host;
    auto *card = host.add(LiveTransferBubble::forMessage(item));
    // Checked before any event is handled: the memory cache is read while the card is being built.
    QVERIFY(card->hasLiveRecord());
    QCOMPARE(card->cardFace()->info().status, TransferStatus::Accepted);
    // Five seconds exceed the longest first delay of 999 ms, and the notification is the other
    // cause of a fetch. A cached final status must hold back both.
    advance(5s);
    notifyCards();
    drainEvents();
    QCOMPARE(requests("GET", u"/wallet/transfer/"_s + id), 0);
}

void TestWalletCards::pendingTransferIsFetchedOnceAfterItsDelay()
{
    const QString id = transfer(m_bob, m_alice);
    const MessageItem item = transferMessage(id, false);
    wallet().transfer(id)->status = WalletDesk::TransferStatus::Rejected; // changed since it was sent
    // The delay is worked out from the id, so asking here gives the very wait the card will use.
    const auto wait = LiveWalletBubble::firstFetchDelay(id);
    QVERIFY(wait >= 200ms && wait < 1000ms);

    Host host;
    auto *card = host.add(LiveTransferBubble::forMessage(item));
    QCOMPARE(card->cardFace()->info().status, TransferStatus::Pending);
    // Stops one millisecond short. With a wait of 350 ms nothing may be sent at 349, and the next
    // step makes the fetch due.
    advance(wait - 1ms);
    drainEvents();
    QCOMPARE(requests("GET", u"/wallet/transfer/"_s + id), 0);
    advance(1ms);
    QVERIFY(
        walletCardsWaitUntil([&] { return card->cardFace()->info().status == TransferStatus::Rejected; }));
    // Leaves room for a repeated fetch, which must not come.
    advance(10s);
    drainEvents();
    QCOMPARE(requests("GET", u"/wallet/transfer/"_s + id), 1);
    // The record it found is kept for the next card of this transfer.
    QCOMPARE(cache().getCachedTransfer(id)->status, TransferStatus::Rejected);
}

void TestWalletCards::parsedFinishedPacketIsStillFetched()
{
    const QString id = packet(m_bob);
    // Only the message text is altered. The desk still holds an active packet that alice has not
    // claimed.
    Json says = wallet().packetJson(*wallet().packet(id), m_alice);
    says["status"] = "finished";
    says["is_claimed"] = true;
    says["claimed_amount"] = 888.0;

    Host host;
    auto *card = host.add(
        LiveRedPacketBubble::forMessage(message(MessageItemType::RedPacket, dumpJsonText(says), false)));
    // A final status found in the message does not count as a live record, unlike one found in the
    // cache, so the fetch stays due.
    QVERIFY(!card->hasLiveRecord());
    advance(kPastEveryDelay);
    QVERIFY(walletCardsWaitUntil([&] { return card->hasLiveRecord(); }));
    QCOMPARE(requests("GET", u"/wallet/red-packet/"_s + id), 1);
    // The server's record replaces what the message said, even though that takes the packet from
    // finished back to active.
    QCOMPARE(card->cardFace()->info().status, RedPacketStatus::Active);
    QVERIFY(!card->cardFace()->info().isClaimed);
}

void TestWalletCards::notificationBurstMakesOneRequestPerCard()
{
    const QString first = packet(m_bob);
    const QString second = transfer(m_bob, m_alice);
    // Held replies keep both fetches under way, so that the later notifications meet cards that
    // are still busy.
    server().override("GET", u"/wallet/red-packet/:id"_s, ServerReply::hang());
    server().override("GET", u"/wallet/transfer/:id"_s, ServerReply::hang());
    Host host;
    auto *a = host.add(LiveRedPacketBubble::forMessage(packetMessage(first, false)));
    auto *b = host.add(LiveTransferBubble::forMessage(transferMessage(second, false)));
    // A notification fetches at once: the clock has not moved, so the first delay cannot be the
    // cause of these two requests.
    notifyCards();
    QVERIFY(m_account->server().waitForHanging(2));
    notifyCards();
    notifyCards();
    advance(kPastEveryDelay); // the first fetch falls due while the others still run
    drainEvents();
    QVERIFY(a->isFetching() && b->isFetching());
    QCOMPARE(requests("GET", u"/wallet/red-packet/"_s + first), 1);
    QCOMPARE(requests("GET", u"/wallet/transfer/"_s + second), 1);
    server().releaseHanging();
    QVERIFY(walletCardsWaitUntil([&] { return !a->isFetching() && !b->isFetching(); }));
    // Once it ended, the next notification asks again.
    notifyCards();
    // Two in total: the one from the burst and this one. The wait is for the request to arrive,
    // not for its reply.
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet/red-packet/"_s + first, 2));
}

void TestWalletCards::closingTheSheetFetchesOnceEvenWhenFinal()
{
    const QString id = transfer(m_bob, m_alice);
    // With the final record in the cache the card has no reason to fetch on its own, so the
    // requests counted below come from opening and closing the sheet.
    wallet().transfer(id)->status = WalletDesk::TransferStatus::Accepted;
    cache().cacheTransfer(*TransferInfo::fromJson(wallet().transferJson(*wallet().transfer(id))));
    Host host;
    auto *card = host.add(LiveTransferBubble::forMessage(transferMessage(id, false)));
    ModalRoute *route = openSheet(card);
    QVERIFY(route);
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet/transfer/"_s + id, 1)); // the sheet's own
    closeSheet(route);
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet/transfer/"_s + id, 2)); // the card's
    QVERIFY(walletCardsWaitUntil([&] { return !card->isFetching(); }));
    // Passes the longest first delay, so a late fetch by the card would raise the count above two.
    advance(5s);
    drainEvents();
    QCOMPARE(requests("GET", u"/wallet/transfer/"_s + id), 2);
}

void TestWalletCards::anEqualReplyCausesNoRedraw()
{
    const QString id = packet(m_bob);
    // What the server will answer, known from an earlier fetch and kept in the preference store.
    cache().cacheRedPacket(*RedPacketInfo::fromJson(wallet().packetJson(*wallet().packet(id), m_alice)));
    // With the memory copy gone the card must load its record from the preference store, which
    // takes a turn of the event loop.
    cache().clearMemory();
    Host host;
    auto *card = new LiveRedPacketBubble(
        *RedPacketInfo::fromJson(wallet().packetJson(*wallet().packet(id), m_bob)), false, std::nullopt);
    // Connected before the card enters the window, so that showing the stored record is not
    // missed.
    QSignalSpy shown(card, &LiveWalletBubble::recordShown);
    host.add(card);
    QVERIFY(walletCardsWaitUntil([&] { return card->hasLiveRecord(); })); // from the preference store
    // The showings so far, including the one for the stored record. The fetched reply equals that
    // record and must add none.
    const int afterCache = int(shown.count());
    advance(kPastEveryDelay);
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet/red-packet/"_s + id));
    QVERIFY(walletCardsWaitUntil([&] { return !card->isFetching(); }));
    QCOMPARE(shown.count(), afterCache);
    // A change is shown.
    wallet().packet(id)->claims.append({m_bob, Decimal(5)});
    notifyCards();
    // Tests for exactly one more showing. A second one for the same change could leave the
    // condition unmet.
    QVERIFY(walletCardsWaitUntil([&] { return shown.count() == afterCache + 1; }));
}

void TestWalletCards::aReplyForAnotherIdIsNotCached()
{
    const QString id = packet(m_bob);
    const QString other = packet(m_bob);
    // The route pattern matches any id, so a request for the first packet is answered with the
    // record of the second.
    server().override("GET", u"/wallet/red-packet/:id"_s,
                      ServerReply::ok(wallet().packetJson(*wallet().packet(other), m_alice)));
    Host host;
    auto *card = host.add(LiveRedPacketBubble::forMessage(packetMessage(id, false)));
    advance(kPastEveryDelay);
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet/red-packet/"_s + id));
    // The absence of a record means something only once the reply has been handled.
    QVERIFY(walletCardsWaitUntil([&] { return !card->isFetching(); }));
    QVERIFY(!card->hasLiveRecord());
    // The mismatched record may be stored neither under the id that was asked for nor under its
    // own.
    QVERIFY(!cache().getCachedRedPacket(id));
    QVERIFY(!cache().getCachedRedPacket(other));
}

void TestWalletCards::idsTravelAsOneSegment_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("rawPath"); // empty: nothing is sent
    // The slash inside the id is escaped. Left as it is, "a/b" would make two path segments and
    // reach another route.
    QTest::newRow("slash") << u"a/b"_s << u"/api/v1/wallet/red-packet/a%2Fb"_s;
    QTest::newRow("climbing") << u"../admin"_s << u"/api/v1/wallet/red-packet/..%2Fadmin"_s;
    QTest::newRow("query") << u"x?y=1"_s << u"/api/v1/wallet/red-packet/x%3Fy%3D1"_s;
    // The percent sign is itself escaped, so "50%25" travels as "50%2525" and decoding once gives
    // back the id. Sent unescaped it would arrive as "50%".
    QTest::newRow("percent") << u"50%25"_s << u"/api/v1/wallet/red-packet/50%2525"_s;
    // Escaping leaves dots unchanged, so this id would remain a step up the path. No request is
    // made for it.
    QTest::newRow("dot dot alone") << u".."_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestWalletCards::idsTravelAsOneSegment()
{
    QFETCH(QString, id);
    QFETCH(QString, rawPath);
    // Takes the form of a real packet and swaps the id. The desk need not know the new id, as the
    // test is about the path requested.
    Json says = wallet().packetJson(*wallet().packet(packet(m_bob)), m_bob);
    says["id"] = id;
    Host host;
    auto *card = host.add(
        LiveRedPacketBubble::forMessage(message(MessageItemType::RedPacket, dumpJsonText(says), false)));
    QCOMPARE(card->recordId(), id);
    // Sets off both causes of a fetch, the elapsed delay and a notification, so that the unusable
    // ids are tried in both ways.
    advance(kPastEveryDelay);
    notifyCards();
    if (rawPath.isEmpty()) {
        advance(kPastEveryDelay);
        drainEvents();
        // There is no condition to wait for when nothing should happen, so a stray request gets
        // some real time to reach the server.
        QTest::qWait(100);
        // Other parts of the client may send requests of their own; only wallet paths count as a
        // failure here.
        for (const server::ServerRequest &r : m_account->server()->requests()) {
            QVERIFY2(!r.path.startsWith(u"/wallet"_s), qPrintable(r.rawPath));
        }
        QVERIFY(!card->hasLiveRecord());
        return;
    }
    QVERIFY(m_account->server().waitForRequests(1));
    // The first request logged may belong to something else, so this waits for one on a wallet
    // path.
    QVERIFY(walletCardsWaitUntil([&] {
        const auto &log = m_account->server()->requests();
        return std::any_of(log.begin(), log.end(),
                           [](const server::ServerRequest &r) { return r.path.startsWith(u"/wallet"_s); });
    }));
    QStringList sent;
    for (const server::ServerRequest &r : m_account->server()->requests()) {
        if (r.path.startsWith(u"/wallet"_s)) {
            sent << r.rawPath;
        }
    }
    // Compares the raw path, since a decoded one could not tell "a%2Fb" from "a/b".
    QCOMPARE(sent.first(), rawPath);
}

void TestWalletCards::unreadableTextShowsTheFallbackCard_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("plain text") << u"[红包] 恭喜发财"_s;
    QTest::newRow("broken JSON") << u"{\"id\":"_s;
    // Well-formed JSON with text where a number belongs. Both amount names are present because
    // each row is tried as a packet and as a transfer.
    QTest::newRow("amount of the wrong type")
        << u"{\"id\":\"p\",\"total_amount\":\"lots\",\"amount\":\"lots\"}"_s;
    // Also valid JSON, but not an object, so it has no fields to read.
    QTest::newRow("a list") << u"[1]"_s;
}

void TestWalletCards::unreadableTextShowsTheFallbackCard()
{
    QFETCH(QString, content);
    // Failing replies keep a fetched record from replacing the fallback that the test wants to
    // see.
    server().override("GET", u"/wallet/red-packet/:id"_s, ServerReply::failure(500, 500, u"boom"_s));
    server().override("GET", u"/wallet/transfer/:id"_s, ServerReply::failure(500, 500, u"boom"_s));
    const MessageItem packetItem = message(MessageItemType::RedPacket, content, false);
    const MessageItem transferItem = message(MessageItemType::Transfer, content, true);
    QStringList lines;
    // In place before the cards are built, so that a parse error logged while building is caught.
    // The sink refers to the list above, which is declared first and so outlives it.
    const ScopedLogSink sink([&lines](const QString &line) { lines << line; });
    Host host;
    auto *rp = host.add(LiveRedPacketBubble::forMessage(packetItem));
    auto *tf = host.add(LiveTransferBubble::forMessage(transferItem));
    advance(kPastEveryDelay);
    // The text gave no usable id, so the card asks with the id of the message.
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet/red-packet/"_s + packetItem->id));
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet/transfer/"_s + transferItem->id));
    QVERIFY(walletCardsWaitUntil([&] { return !rp->isFetching() && !tf->isFetching(); }));
    // Exactly one line for each kind: the failed fetch must not cause the text to be parsed and
    // logged again.
    QVERIFY(lines.filter(QRegularExpression(u"^\\[RedPacket\\] Parse error: .+"_s)).size() == 1);
    QVERIFY(lines.filter(QRegularExpression(u"^\\[Transfer\\] Parse error: .+"_s)).size() == 1);
    const RedPacketInfo shown = rp->cardFace()->info();
    // The fallback borrows id and sender from the message, and has the default greeting, a zero
    // amount and a status that is still open.
    QCOMPARE(shown.id, packetItem->id);
    QCOMPARE(shown.senderId, m_bob);
    QCOMPARE(shown.message, nimbrel::tr(u"cd_red_packet_default_greeting"_s));
    QCOMPARE(shown.totalAmount, Decimal());
    QCOMPARE(shown.status, RedPacketStatus::Active);
    QCOMPARE(tf->cardFace()->info().id, transferItem->id);
    QCOMPARE(tf->cardFace()->info().amount, Decimal());
    QCOMPARE(tf->cardFace()->info().status, TransferStatus::Pending);
}

void TestWalletCards::bubbleKeepsItsCardForTheSameMessage()
{
    const QString id = packet(m_bob);
    const MessageItem item = packetMessage(id, false);
    Host host;
    MessageBubble::Inputs inputs;
    inputs.message = item;
    auto *bubble = new MessageBubble(inputs);
    host.column->addWidget(bubble);
    // The layout places the bubble while events are handled, and the geometry below depends on
    // that.
    drainEvents();
    QCOMPARE(bubble->kind(), nimbrel::BubbleKind::Wallet);
    // A guarded pointer, which becomes null when the card is deleted. The end of the test relies
    // on this.
    const QPointer<LiveWalletBubble> card = bubble->walletCard();
    QVERIFY(card);
    // The bubble's rectangle has fractions, and toAlignedRect() rounds it outwards to whole
    // pixels, as the card's geometry must be.
    QCOMPARE(card->geometry(), bubble->bubbleRect().toAlignedRect());
    bubble->setInputs(inputs); // a recycled row given the same message
    QCOMPARE(bubble->walletCard(), card.data());
    // A tap on the card opens its sheet.
    QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->bubbleRect().center().toPoint());
    // The sheet is found below the window because the overlay host was installed there.
    QVERIFY(host.window.findChild<RedPacketDetailSheet *>());
    inputs.message = message(MessageItemType::Text, u"hello"_s, false);
    bubble->setInputs(inputs);
    // No events are handled in between, so the card must be gone as soon as the row shows a text
    // message.
    QVERIFY(!card);
}

// --- the sheets ----------------------------------------------------------------------------------

void TestWalletCards::claimSucceedsAndOtherCardsLookAgain()
{
    const QString id = packet(m_bob, 10, 2);
    const QString other = transfer(m_bob, m_alice);
    // Puts the unclaimed packet in the cache, so that its removal by the claim can be seen further
    // down.
    cache().cacheRedPacket(*RedPacketInfo::fromJson(wallet().packetJson(*wallet().packet(id), m_alice)));
    Host host;
    auto *card = host.add(LiveRedPacketBubble::forMessage(packetMessage(id, false)));
    // A pending transfer that nobody touches. It shows whether a claim makes the other cards fetch
    // too.
    host.add(LiveTransferBubble::forMessage(transferMessage(other, false)));
    ModalRoute *route = openSheet(card);
    auto *sheet = sheetOf<RedPacketDetailSheet>(route);
    QVERIFY(sheet);
    QVERIFY(walletCardsWaitUntil([&] { return sheet->fetched().has_value(); }));
    QCOMPARE(sheet->middle(), RedPacketDetailSheet::Middle::OpenButton);
    // Taken just before the claim, because opening the sheet advanced the clock and this card's
    // first fetch may already have been sent.
    const int otherBefore = requests("GET", u"/wallet/transfer/"_s + other);

    QTest::mouseClick(sheet->findChild<QAbstractButton *>(u"redPacketOpenButton"_s), Qt::LeftButton, {},
                      QPoint(70, 60));
    // The sheet is busy as soon as the click returns, before a reply can arrive.
    QVERIFY(sheet->isClaiming());
    QVERIFY(walletCardsWaitUntil([&] { return sheet->isClaimed(); }));
    QCOMPARE(sheet->middle(), RedPacketDetailSheet::Middle::Claimed);
    // One of two shares of a total of 10.
    QCOMPARE(sheet->amountText(), u"¥5.00"_s);
    QCOMPARE(labelText(sheet, u"redPacketSheetCaption"_s), nimbrel::tr(u"cd_deposited_to_balance"_s));
    QCOMPARE(m_alerts->haptics, QList<HapticKind>{HapticKind::Medium});
    // The cached record still said unclaimed, so a successful claim drops it.
    QVERIFY(!cache().getCachedRedPacket(id));
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet/transfer/"_s + other, otherBefore + 1));
    QCOMPARE(wallet().packet(id)->claims.size(), 1);
}

void TestWalletCards::alreadyClaimedRefusalBringsTheClaimedView()
{
    const QString id = packet(m_bob, 10, 2);
    // The claim exists only on the desk. The message holds the sender's view, so the sheet still
    // offers the button.
    wallet().packet(id)->claims.append({m_alice, Decimal(5)});
    // The final argument limits the override to a single request, the one the sheet makes on
    // opening.
    server().override("GET", u"/wallet/red-packet/:id"_s, ServerReply::hang(), 1); // the sheet's first look
    Host host;
    auto *card = host.add(LiveRedPacketBubble::forMessage(packetMessage(id, false)));
    auto *sheet = sheetOf<RedPacketDetailSheet>(openSheet(card));
    QVERIFY(sheet);
    QCOMPARE(sheet->middle(), RedPacketDetailSheet::Middle::OpenButton);
    sheet->claim();
    QVERIFY(m_account->server().waitForRequests("POST", u"/wallet/red-packet/"_s + id + u"/claim"_s));
    // The look after the refusal joins the first look still under way on the shared client.
    server().releaseHanging();
    // The claim itself was refused, so this state can come only from the fetched record.
    QVERIFY(walletCardsWaitUntil([&] { return sheet->isClaimed(); }));
    QVERIFY(sheet->errorText()->contains(u"已领取"_s));
    QCOMPARE(sheet->amountText(), u"¥5.00"_s);
    // The haptic belongs to a claim that succeeds now, not to finding an earlier one.
    QVERIFY(m_alerts->haptics.isEmpty());
}

void TestWalletCards::claimWithoutAmountShowsZero()
{
    const QString id = packet(m_bob);
    // The claim succeeds but the reply has no amount. The sheet must count it as claimed and show
    // zero.
    server().override("POST", u"/wallet/red-packet/:id/claim"_s, ServerReply::ok(Json::object()));
    Host host;
    auto *card = host.add(LiveRedPacketBubble::forMessage(packetMessage(id, false)));
    auto *sheet = sheetOf<RedPacketDetailSheet>(openSheet(card));
    sheet->claim();
    QVERIFY(walletCardsWaitUntil([&] { return sheet->isClaimed(); }));
    QCOMPARE(sheet->amountText(), u"¥0.00"_s);
}

void TestWalletCards::closingMidClaimDropsTheReply()
{
    const QString id = packet(m_bob);
    const QString other = transfer(m_bob, m_alice);
    cache().cacheRedPacket(*RedPacketInfo::fromJson(wallet().packetJson(*wallet().packet(id), m_alice)));
    // Holds the claim on the server, so that the sheet can be closed before the reply.
    server().override("POST", u"/wallet/red-packet/:id/claim"_s, ServerReply::hang());
    Host host;
    auto *card = host.add(LiveRedPacketBubble::forMessage(packetMessage(id, false)));
    host.add(LiveTransferBubble::forMessage(transferMessage(other, false)));
    ModalRoute *route = openSheet(card);
    auto *sheet = sheetOf<RedPacketDetailSheet>(route);
    sheet->claim();
    QVERIFY(m_account->server().waitForHanging(1));
    // Together with the 400 ms of opening, this passes the longest first delay. The other card's
    // own fetch is then behind it, and a second one could only come from a notification.
    advance(kPastEveryDelay);
    QVERIFY(walletCardsWaitUntil([&] { return requests("GET", u"/wallet/transfer/"_s + other) == 1; }));
    route->close(); // still closing while the reply arrives
    // The claim did succeed on the wire, so what is left undone below is due to the closing alone.
    server().releaseHanging(ServerReply::ok({{"amount", 5.0}}));
    // Real time for the reply to arrive. The manual clock stands still, which keeps the sheet in
    // the middle of its exit.
    QTest::qWait(200);
    drainEvents();
    QVERIFY(m_alerts->haptics.isEmpty());
    QVERIFY(cache().getCachedRedPacket(id));                      // not invalidated
    QCOMPARE(requests("GET", u"/wallet/transfer/"_s + other), 1); // nobody was told
    // The exit ends only after the checks, since a closed sheet makes its card fetch anew.
    advance(kSheetClosing);
    drainEvents();
}

void TestWalletCards::senderSeesTheTotalNeverTheButton()
{
    // With 20 in four shares the expected ¥20.00 cannot be mistaken for a share, which would be
    // ¥5.00.
    const QString id = packet(m_alice, 20, 4);
    Host host;
    auto *card = host.add(LiveRedPacketBubble::forMessage(packetMessage(id, true)));
    auto *sheet = sheetOf<RedPacketDetailSheet>(openSheet(card));
    QVERIFY(walletCardsWaitUntil([&] { return sheet->fetched().has_value(); }));
    QCOMPARE(sheet->middle(), RedPacketDetailSheet::Middle::SentOut);
    QCOMPARE(sheet->amountText(), u"¥20.00"_s);
    // The button exists in the sender's sheet too and is merely hidden.
    QVERIFY(!sheet->findChild<QAbstractButton *>(u"redPacketOpenButton"_s)->isVisible());
    QCOMPARE(labelText(sheet, u"redPacketSheetTitle"_s), nimbrel::tr(u"cd_my_red_packet"_s));
}

void TestWalletCards::claimTransportFailureShowsItsText()
{
    const QString id = packet(m_bob);
    server().override("POST", u"/wallet/red-packet/:id/claim"_s, ServerReply::drop());
    Host host;
    auto *card = host.add(LiveRedPacketBubble::forMessage(packetMessage(id, false)));
    auto *sheet = sheetOf<RedPacketDetailSheet>(openSheet(card));
    sheet->claim();
    // The client tries again after 0.5, 1 and 1.5 s before it gives up.
    QVERIFY(walletCardsWaitUntil([&] {
        // Each check of the condition moves the clock by another 500 ms. The three pauses add up
        // to 3 s, but one jump of that size would not do: the next pause begins only after the
        // attempt before it has failed in real time.
        advance(500ms);
        return !sheet->isClaiming();
    }));
    QCOMPARE(sheet->errorText(), nimbrel::tr(u"cd_claim_failed_retry"_s));
    QCOMPARE(labelText(sheet, u"redPacketSheetError"_s), nimbrel::tr(u"cd_claim_failed_retry"_s));
    QVERIFY(!sheet->isClaimed());
}

void TestWalletCards::settledRefusal_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("looks"); // the sheet's fetches in all
    // A refused accept fetches the transfer again to learn its present state, while a refused
    // return only shows the text.
    QTest::newRow("accept looks again") << true << 2;
    QTest::newRow("return does not") << false << 1;
}

void TestWalletCards::settledRefusal()
{
    QFETCH(bool, accept);
    QFETCH(int, looks);
    const QString id = transfer(m_bob, m_alice);
    const QString path = u"/wallet/transfer/"_s + id;
    // The override answers in place of the desk, so the transfer on the desk stays pending
    // throughout.
    server().override("POST", accept ? u"/wallet/transfer/:id/accept"_s : u"/wallet/transfer/:id/reject"_s,
                      ServerReply::envelope(40905, u"该转账已收款"_s));
    Host host;
    auto *card = host.add(LiveTransferBubble::forMessage(transferMessage(id, false)));
    ModalRoute *route = openSheet(card);
    auto *sheet = sheetOf<TransferDetailSheet>(route);
    // The first look must have ended. A second one started while it ran could join it and not be
    // counted.
    QVERIFY(walletCardsWaitUntil([&] { return sheet->fetched().has_value(); }));
    QTest::mouseClick(
        sheet->findChild<QAbstractButton *>(accept ? u"transferAcceptButton"_s : u"transferReturnButton"_s),
        Qt::LeftButton);
    QVERIFY(walletCardsWaitUntil([&] { return sheet->errorText().has_value() && !sheet->isBusy(); }));
    QCOMPARE(*sheet->errorText(), u"该转账已收款"_s);
    if (looks > 1) {
        // The second look is on its way once the refusal shows: wait for it to reach the server.
        QVERIFY(walletCardsWaitUntil([&] { return requests("GET", path) >= looks; }));
    }
    QTest::qWait(200); // and nothing more comes
    QCOMPARE(requests("GET", path), looks);
    // The second look again found a pending transfer, so the refusal text alone must not disable
    // the buttons.
    QVERIFY(sheet->canAct()); // the buttons stay usable
}

void TestWalletCards::acceptShowsTheStripToBothSides()
{
    // 1250 cents are 12.50.
    const QString id = transfer(m_bob, m_alice, Decimal::fromCents(1250));
    Host host;
    auto *mine = host.add(LiveTransferBubble::forMessage(transferMessage(id, false)));
    auto *sheet = sheetOf<TransferDetailSheet>(openSheet(mine));
    QVERIFY(walletCardsWaitUntil([&] { return sheet->fetched().has_value(); }));
    QVERIFY(sheet->findChild<QWidget *>(u"transferAcceptButton"_s)->isVisible());
    QCOMPARE(sheet->statusColor(), QColor::fromRgb(0xFFFFA940));
    sheet->accept();
    QVERIFY(walletCardsWaitUntil([&] { return sheet->isAccepted(); }));
    QCOMPARE(sheet->statusText(), nimbrel::tr(u"cd_transfer_received"_s));
    QVERIFY(sheet->findChild<QWidget *>(u"transferReceivedStrip"_s)->isVisible());
    QVERIFY(!sheet->findChild<QWidget *>(u"transferAcceptButton"_s)->isVisible());
    // One haptic for the whole test so far, given for the successful accept.
    QCOMPARE(m_alerts->haptics, QList<HapticKind>{HapticKind::Medium});

    // The sender, of a pending transfer: no buttons, the state in orange; once accepted, the strip.
    const QString sent = transfer(m_alice, m_bob, 3);
    // Built on the stack without a card or a route. The second argument gives the sender's view.
    TransferDetailSheet senderView(*TransferInfo::fromJson(wallet().transferJson(*wallet().transfer(sent))),
                                   true);
    senderView.show();
    QVERIFY(walletCardsWaitUntil([&] { return senderView.fetched().has_value(); }));
    QVERIFY(!senderView.findChild<QWidget *>(u"transferAcceptButton"_s)->isVisible());
    QCOMPARE(senderView.statusText(), nimbrel::tr(u"cd_transfer_pending"_s));
    QCOMPARE(senderView.statusColor(), QColor::fromRgb(0xFFFFA940));
    // The transfer accepted above, now seen from the other side. The client is still alice, who
    // received it, so the flag and not the account decides the view.
    TransferDetailSheet afterAccept(*TransferInfo::fromJson(wallet().transferJson(*wallet().transfer(id))),
                                    true);
    afterAccept.show();
    QVERIFY(walletCardsWaitUntil([&] { return afterAccept.fetched().has_value(); }));
    QVERIFY(afterAccept.findChild<QWidget *>(u"transferReceivedStrip"_s)->isVisible());
}

void TestWalletCards::transferIdIsCutAfterSixteen_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("shown");
    QTest::newRow("16 whole") << u"0123456789abcdef"_s << u"0123456789abcdef"_s;
    // The first 16 characters are kept and three dots added, so the text shown is longer than the
    // id it shortens.
    QTest::newRow("17 cut") << u"0123456789abcdefg"_s << u"0123456789abcdef..."_s;
    QTest::newRow("short") << u"tf1"_s << u"tf1"_s;
}

void TestWalletCards::transferIdIsCutAfterSixteen()
{
    QFETCH(QString, id);
    QFETCH(QString, shown);
    QCOMPARE(TransferDetailSheet::shownId(id), shown);
    // The desk takes the given id, so the sheet is built from a record that carries exactly this
    // text.
    transfer(m_bob, m_alice, 1, id);
    TransferDetailSheet sheet(*TransferInfo::fromJson(wallet().transferJson(*wallet().transfer(id))), false);
    // The label is filled while the sheet is built, so the sheet need not be shown.
    QCOMPARE(labelText(&sheet, u"transferSheetId"_s), shown);
}

void TestWalletCards::anotherAccountSeesNoCachedClaim()
{
    const QString id = packet(m_bob, 10, 2);
    wallet().packet(id)->claims.append({m_alice, Decimal(5)});
    // Used for both accounts below. It holds the sender's view, so a claim shown by a card cannot
    // come from the message.
    const MessageItem item = packetMessage(id, false);
    {
        // The inner scope destroys alice's card before she logs out, so it cannot fetch or fill
        // the cache afterwards.
        Host host;
        auto *card = host.add(LiveRedPacketBubble::forMessage(item));
        advance(kPastEveryDelay);
        QVERIFY(walletCardsWaitUntil([&] { return card->hasLiveRecord(); }));
        QVERIFY(card->cardFace()->info().isClaimed);
        QVERIFY(cache().getCachedRedPacket(id));
    }
    AuthService &auth = m_account->container().read(authServiceProvider);
    // Runs the event loop until the logout has finished.
    QCoro::waitFor(auth.logout());
    // Logging out must empty the memory cache; the preference store is tested after the next
    // login.
    QCOMPARE(cache().memoryEntries(), 0);

    m_account->server().signIn(u"carol"_s);
    const QString carol = m_account->server().userId(u"carol"_s);
    // Makes carol a member of the packet's chat, so that she can look at the packet as alice did.
    m_account->server().backend().findChat(m_chat)->members.push_back({.userId = carol});
    // The sign-in above served to obtain her user id. This one supplies the token with which the
    // client logs in.
    const QString token = m_account->server().signIn(u"carol"_s);
    QVERIFY(QCoro::waitFor(auth.loginWithToken(
        token, m_account->server().backend().userJson(*m_account->server().backend().user(carol)))));
    // From here cache() belongs to carol. The direct lookup covers memory and the asynchronous one
    // the stored records; neither may return alice's.
    QVERIFY(!cache().getCachedRedPacket(id));
    auto stored = QCoro::waitFor(cache().getCachedRedPacketAsync(id));
    QVERIFY(!stored);
    Host host;
    auto *card = host.add(LiveRedPacketBubble::forMessage(item));
    QVERIFY(!card->hasLiveRecord());
    advance(kPastEveryDelay);
    QVERIFY(walletCardsWaitUntil([&] { return card->hasLiveRecord(); }));
    // The server answers for carol, who has claimed nothing, although alice's claim is still on
    // the desk.
    QVERIFY(!card->cardFace()->info().isClaimed);
}

// --- pictures ------------------------------------------------------------------------------------

void TestWalletCards::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

void TestWalletCards::screenshots()
{
    QFETCH(ThemeMode, mode);
    ThemeService::instance().setThemeMode(mode);
    const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
    const QString active = packet(m_bob, Decimal::fromCents(8888), 4);
    const QString claimed = packet(m_bob, 20, 2);
    wallet().packet(claimed)->claims.append({m_alice, Decimal(10)});
    const QString finished = packet(m_bob, 5, 1);
    // The single share went to bob, so nothing is left for alice and the card shows a packet she
    // missed.
    wallet().packet(finished)->claims.append({m_bob, Decimal(5)});
    const QString pending = transfer(m_bob, m_alice, 66);
    const QString accepted = transfer(m_alice, m_bob, Decimal::fromCents(1250));
    wallet().transfer(accepted)->status = WalletDesk::TransferStatus::Accepted;
    const QString returned = transfer(m_bob, m_alice, 30);
    wallet().transfer(returned)->status = WalletDesk::TransferStatus::Rejected;

    Host host(QSize(560, 760));
    // The window fills its own background, so the palette colour becomes the backdrop of the
    // pictures and follows the theme.
    QPalette palette = host.window.palette();
    palette.setColor(QPalette::Window,
                     mode == ThemeMode::Dark ? QColor::fromRgb(0xFF0E1621) : QColor::fromRgb(0xFFDCE3EA));
    host.window.setPalette(palette);
    // The order matters: the sheets below are opened by index, from 0 for the active packet to 5
    // for the returned transfer. Only the accepted transfer is alice's own.
    QList<MessageItem> items = {packetMessage(active, false),    packetMessage(claimed, false),
                                packetMessage(finished, false),  transferMessage(pending, false),
                                transferMessage(accepted, true), transferMessage(returned, false)};
    QList<MessageBubble *> bubbles;
    for (const MessageItem &item : items) {
        MessageBubble::Inputs inputs;
        inputs.message = item;
        auto *bubble = new MessageBubble(inputs);
        host.column->addWidget(bubble);
        bubbles << bubble;
    }
    host.column->addStretch();
    advance(kPastEveryDelay);
    // The cards have different delays and replies, so the picture waits until each one shows the
    // server's record and is idle.
    QVERIFY(walletCardsWaitUntil([&] {
        return std::all_of(bubbles.begin(), bubbles.end(), [](MessageBubble *b) {
            return b->walletCard()->hasLiveRecord() && !b->walletCard()->isFetching();
        });
    }));
    QVERIFY(saveScreenshot(host.window, u"wallet_cards"_s + suffix));

    // Opens a card's sheet, waits until its content is ready, saves the picture and closes it
    // again, so that the next sheet opens over a window without one.
    const auto shoot = [&](LiveWalletBubble *card, const QString &name,
                           const std::function<bool(QWidget *)> &ready) {
        ModalRoute *route = openSheet(card);
        QVERIFY(route);
        QVERIFY(walletCardsWaitUntil([&] { return ready(route->content()); }));
        QVERIFY(saveScreenshot(host.window, name + suffix));
        closeSheet(route);
    };
    shoot(bubbles[0]->walletCard(), u"wallet_red_packet_sheet_open"_s,
          [](QWidget *c) { return c->findChild<RedPacketDetailSheet *>()->fetched().has_value(); });
    // Waits for the claimed view rather than for a fetched record, as that view is the subject of
    // the picture.
    shoot(bubbles[1]->walletCard(), u"wallet_red_packet_sheet_claimed"_s,
          [](QWidget *c) { return c->findChild<RedPacketDetailSheet *>()->isClaimed(); });
    shoot(bubbles[3]->walletCard(), u"wallet_transfer_sheet_pending"_s,
          [](QWidget *c) { return c->findChild<TransferDetailSheet *>()->fetched().has_value(); });
    shoot(bubbles[4]->walletCard(), u"wallet_transfer_sheet_accepted"_s,
          [](QWidget *c) { return c->findChild<TransferDetailSheet *>()->fetched().has_value(); });
    shoot(bubbles[2]->walletCard(), u"wallet_red_packet_sheet_finished"_s,
          [](QWidget *c) { return c->findChild<RedPacketDetailSheet *>()->fetched().has_value(); });
    shoot(bubbles[5]->walletCard(), u"wallet_transfer_sheet_returned"_s,
          [](QWidget *c) { return c->findChild<TransferDetailSheet *>()->fetched().has_value(); });
    // The theme service outlives the test, so the light theme is put back.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// Supplies the program's entry point. The class uses Q_OBJECT in a source file, so the moc output
// has to be included here, after its definition.
NIMBREL_TEST_MAIN(TestWalletCards)
#include "tst_wallet_cards.moc"
