/*
 * Runs a client's chat list, offline queue and message store against a local test server and
 * checks that they agree on what the user sends. A fresh conversation session for each test row
 * supplies server, list, queue and store, and a manual clock decides when delayed replies and
 * retries fall due. The tests of sends and changes shape the server's next answer, start the call
 * without waiting, inspect the list in between, then let the answer through. Checks on rows still
 * to be written poll the store, because it may lag behind the list.
 */
#include "support/conversation_session.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include "support/server/wallet_routes.h"

#include <core/services/storage/models/message_model.h>
#include <core/state/provider_container.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <features/chat/providers/message_list_provider.h>
#include <features/real_name/providers/real_name_gate.h>
#include <features/real_name/providers/real_name_provider.h>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::Json;
using nimbrel::MessageItem;
using nimbrel::MessageListNotifier;
using nimbrel::messageListProvider;
using nimbrel::MessageStatus;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;
using nimbrel::server::WsSession;

namespace {

// How the server answers one text send, and what the list and the queue make of it.
enum class TextCase {
    ReplyBeforeCopy,
    CopyBeforeReply,
    EchoAndCopyUnmerged,
    // A success envelope without a message is handled as a failed send, though the server has
    // already stored the text.
    SuccessWithoutMessage,
    NonZeroCode,
    TransportFailure,
    NetworkDown,
    GateClosed,
};

} // namespace

// The columns of a test table need a type known to Qt's meta-object system, and the macro has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TextCase)

// The user's own texts against the local server: the local copy, its reconciliation with the
// server's answer and copy, the offline queue, and the changes that wait for the server's consent.
class TestMessageSends : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void textOutcomes_data();
    void textOutcomes();
    void fiveSendsAnsweredInReverse();
    void quotesFollowTheirConfirmedText();
    void answerAfterSignOutTouchesNoStore_data();
    void answerAfterSignOutTouchesNoStore();
    void changesWaitForTheServer_data();
    void changesWaitForTheServer();
    void forwardingLeavesTheListAlone();
    void walletKeys_data();
    void walletKeys();
    void walletEntriesShowAtOnce();
    void walletEntryMeetsTheServersCopy_data();
    void walletEntryMeetsTheServersCopy();

private:
    bool settle(const std::function<bool()> &condition) { return m_s->settle(condition); }
    // Runs a task to its end, for steps whose intermediate states do not matter. A result comes
    // back inside an optional, so callers check the outer optional before its content.
    template <typename T> auto finish(QCoro::Task<T> task) { return m_s->finish(std::move(task)); }
    // Returns at once with a shared result to poll later: a plain done flag for a text send, an
    // outcome with done and value for a call that yields bool.
    template <typename T> static auto start(QCoro::Task<T> task)
    {
        return nimbrel::test::ConversationSession::start(std::move(task));
    }
    nimbrel::test::TestServer &server() { return m_s->server(); }
    MessageListNotifier &list() { return m_s->list(); }
    WsSession *mySession() { return m_s->mySession(); }
    // Answers the next `times` sends with `answer` of the message the server stored for them (the
    // copy goes out to the members at once, as without the override).
    int overrideSend(std::function<ServerReply(const Json &stored)> answer, int times = 1,
                     bool keepClientId = true);
    const nimbrel::server::Backend::Chat &serverChat() { return m_s->serverChat(); }
    QList<nimbrel::storage::MessageModel> storedRows() { return m_s->storedRows(); }
    int sendRequests() { return m_s->requests("POST", u"/message/send"_s); }
    // Leaves a marker message in the chat with each call, and the counts in the tests include it:
    // one text and one call make 2 entries, five texts and two calls make 7.
    bool flushFrames() { return m_s->flushFrames(); }
    bool logged(const QString &line) const { return m_log.contains(line); }

    std::unique_ptr<nimbrel::test::ConversationSession> m_s;
    QString m_me;
    QString m_bob;
    QString m_chatId;
    QStringList m_log;
    std::unique_ptr<nimbrel::ScopedLogSink> m_sink;
};

// The sink goes in before the session, so lines logged while the session starts are caught as
// well.
void TestMessageSends::init()
{
    m_log.clear();
    m_sink = std::make_unique<nimbrel::ScopedLogSink>([this](const QString &line) { m_log.append(line); });
    m_s = std::make_unique<nimbrel::test::ConversationSession>();
    QVERIFY(m_s->isReady());
    m_me = m_s->me();
    m_bob = m_s->bob();
    m_chatId = m_s->chatId();
}

// Undoes a closed real-name gate while the container can still be read, then takes down the
// session before the sink, so that lines logged during teardown still reach the log.
void TestMessageSends::cleanup()
{
    if (m_s->account().container().read(nimbrel::realNameGateProvider).blocked()) {
        m_s->account().container().read(nimbrel::realNameProvider).reset();
    }
    m_s.reset();
    m_sink.reset();
}

// Takes over the send path for a number of requests and returns the id by which the override can
// be removed. The handler stores the message itself, with the sender found through the bearer
// token, and passes the result to the callback, which decides what the client sees and when. A
// test can so hold up or change the reply while the message is already on the server.
int TestMessageSends::overrideSend(std::function<ServerReply(const Json &stored)> answer, int times,
                                   bool keepClientId)
{
    nimbrel::server::Backend *backend = &server().backend();
    return server()->override(
        "POST", u"/message/send"_s,
        [backend, answer, keepClientId](const ServerRequest &r) {
            const Json &body = *r.json;
            const QString sender = backend->userForToken(r.bearerToken()).value_or(QString());
            const auto stored = backend->sendMessage(
                nimbrel::test::jsonText(body, "chat_id"), sender, body.value("type", 1), body.at("content"),
                keepClientId ? nimbrel::test::jsonText(body, "client_msg_id") : QString(),
                body.value("reply_to", Json()));
            // The backend returns one of several alternatives, and std::get throws unless it is
            // the stored message, so the handler suits sends that the backend accepts.
            return answer(std::get<Json>(stored));
        },
        times);
}

// --- texts ----------------------------------------------------------------------------------------

void TestMessageSends::textOutcomes_data()
{
    // One row per case. A text that fails is also queued, so the server ends up holding it once in
    // those rows too; the gate row alone leaves nothing on the server.
    QTest::addColumn<TextCase>("scenario");
    QTest::addColumn<MessageStatus>("afterAnswer"); // the local copy once the client has its answer
    QTest::addColumn<bool>("queued");
    QTest::addColumn<int>("serverHolds");

    QTest::newRow("reply before the server's copy")
        << TextCase::ReplyBeforeCopy << MessageStatus::Sent << false << 1;
    QTest::newRow("copy before the reply") << TextCase::CopyBeforeReply << MessageStatus::Sent << false << 1;
    QTest::newRow("echo and copy both in the list")
        << TextCase::EchoAndCopyUnmerged << MessageStatus::Sent << false << 1;
    QTest::newRow("code 0 without a message")
        << TextCase::SuccessWithoutMessage << MessageStatus::Failed << true << 1;
    QTest::newRow("non-zero code") << TextCase::NonZeroCode << MessageStatus::Failed << true << 1;
    QTest::newRow("transport failure") << TextCase::TransportFailure << MessageStatus::Failed << true << 1;
    // The queue takes the text without a try over the network, so the local copy stays Sending
    // instead of turning Failed.
    QTest::newRow("network down") << TextCase::NetworkDown << MessageStatus::Sending << true << 1;
    QTest::newRow("gate closed") << TextCase::GateClosed << MessageStatus::Sending << false << 0;
}

// Takes one text through four stages: arrange the case, check the local copy straight after the
// call, let the answer come and check its effect, then clear the obstacles and check that server,
// list and store end up alike. The last stage is shared, since a failed or offline text must reach
// the same end through the queue.
void TestMessageSends::textOutcomes()
{
    QFETCH(TextCase, scenario);
    QFETCH(MessageStatus, afterAnswer);
    QFETCH(bool, queued);
    QFETCH(int, serverHolds);

    WsSession *ws = mySession();
    const QString text = u"  hello there "_s; // sent as typed
    int overrideId = -1;
    switch (scenario) {
    case TextCase::ReplyBeforeCopy:
        ws->setStalled(true);
        break;
    case TextCase::CopyBeforeReply:
        // The copy is pushed at once while the reply waits on the manual clock, which stands still
        // until the test advances it.
        overrideSend([](const Json &stored) { return ServerReply::ok(stored).after(1s); });
        break;
    case TextCase::EchoAndCopyUnmerged:
        // The copy goes out without the client id: it cannot merge with the local copy.
        overrideSend([](const Json &stored) { return ServerReply::ok(stored).after(1s); }, 1, false);
        break;
    case TextCase::SuccessWithoutMessage:
        ws->setStalled(true);
        // The text is already stored when the empty answer goes out, so the queue's repeat must
        // not produce a second message.
        overrideSend([](const Json &) { return ServerReply::ok(); });
        break;
    case TextCase::NonZeroCode:
        ws->setStalled(true);
        server()->override("POST", u"/message/send"_s, ServerReply::envelope(50001, u"refused"_s), 1);
        break;
    case TextCase::TransportFailure:
        ws->setStalled(true);
        // No count here: the client repeats a dropped request by itself, and a one-time drop would
        // let its second attempt succeed.
        overrideId = server()->override("POST", u"/message/send"_s, ServerReply::drop());
        break;
    case TextCase::NetworkDown:
        m_s->queue().setOnline(false);
        break;
    case TextCase::GateClosed:
        m_s->account().container().read(nimbrel::realNameGateProvider).markRequired();
        break;
    }

    const std::shared_ptr<bool> done = start(list().sendTextMessage(text));
    // A closed gate stops the send before anything exists: no local copy, queue item, request or
    // stored row. The stages below need a local copy to look at, so the case ends here.
    if (scenario == TextCase::GateClosed) {
        QVERIFY(*done);
        m_s->account().settle();
        QVERIFY(list().state().isEmpty());
        QVERIFY(m_s->queue().items().isEmpty());
        QCOMPARE(sendRequests(), 0);
        QVERIFY(storedRows().isEmpty());
        return;
    }
    // There is no wait before this check: the task runs up to its first suspension inside the
    // call, and the local copy has to be there by then.
    QCOMPARE(list().state().size(), 1);
    const MessageItem echo = list().state().first();
    const QString tempId = echo->id;
    // The temporary id is a random UUID. It reaches the server as the client message id and later
    // ties the pushed copy, the reply and the queued item to this entry.
    QCOMPARE(QUuid::fromString(tempId).version(), QUuid::Random);
    QCOMPARE(echo->content, text);
    QCOMPARE(echo->senderName, u"我"_s);
    QCOMPARE(echo->senderId, m_me);
    QCOMPARE(echo->status, MessageStatus::Sending);
    QVERIFY(!echo->clientMsgId);

    switch (scenario) {
    case TextCase::CopyBeforeReply:
        QVERIFY(settle([&] { return list().state().first().isConfirmed(); }));
        QCOMPARE(list().state().first()->clientMsgId, std::optional<QString>(tempId));
        m_s->clock().advance(1s);
        break;
    case TextCase::EchoAndCopyUnmerged:
        QVERIFY(settle([&] { return list().state().size() == 2; }));
        QCOMPARE(list().state().first()->id, tempId); // the unconfirmed one heads the list
        m_s->clock().advance(1s);
        break;
    case TextCase::TransportFailure:
        // The client re-sends a dropped request a few times before it gives up.
        QVERIFY(settle([&] {
            m_s->clock().advance(500ms);
            return *done;
        }));
        break;
    default:
        break;
    }
    QVERIFY(settle([&] { return *done; }));
    m_s->account().settle();

    // In the unmerged case the two entries are down to one here: the reply carries the server's
    // message for this very send, which lets the list join them.
    QCOMPARE(list().state().size(), 1);
    QCOMPARE(list().state().first()->status, afterAnswer);
    // The expected line gives a queue length of 1, so it also shows that no other item was
    // waiting. Where nothing should be queued, the line must be missing.
    QCOMPARE(logged(u"[OfflineQueue] Enqueued message: %1 (queue: 1)"_s.arg(tempId)), queued);
    // The item has to carry what a later send needs without the list: id, chat, content and owner.
    // The queue goes online after these checks, or it could start to empty itself first.
    if (scenario == TextCase::NetworkDown) {
        QCOMPARE(m_s->queue().items().size(), 1);
        const nimbrel::OfflineMessage &item = m_s->queue().items().first();
        QCOMPARE(item.id, tempId);
        QCOMPARE(item.chatId, m_chatId);
        QCOMPARE(item.content, std::optional<QString>(text));
        QCOMPARE(item.ownerId, std::optional<QString>(m_me));
        QVERIFY(logged(u"[Message] Offline, queued text message: "_s + tempId));
        QCOMPARE(sendRequests(), 0);
        m_s->queue().setOnline(true);
    }
    // The entry now has the server's id, seq and time, while the temporary id lives on as its
    // client id. No marker has been sent yet, so back() is the text.
    if (afterAnswer == MessageStatus::Sent) {
        const MessageItem sent = list().state().first();
        const auto &stored = serverChat().messages.back();
        QCOMPARE(sent->id, stored.msgId);
        QCOMPARE(sent->clientMsgId, std::optional<QString>(tempId));
        QCOMPARE(sent->seq, stored.seq);
        QCOMPARE(sent->createdAt, stored.createdAt);
        QCOMPARE(sent->content, text);
    }
    // Has to come before the draining loop, or the queue's own attempts would be dropped as well.
    if (scenario == TextCase::TransportFailure) {
        server()->removeOverride(overrideId);
    }
    ws->setStalled(false);

    // In the end: the server holds the text once, the list and the store show it once, sent.
    QVERIFY(settle([&] {
        m_s->clock().advance(500ms); // through the client's and the queue's pauses between attempts
        return m_s->queue().items().isEmpty() && !m_s->queue().queue().isProcessing();
    }));
    QVERIFY(flushFrames());
    // Takes off the marker of the flush above. A repeated text counts once, even where the first
    // try was stored.
    QCOMPARE(int(serverChat().messages.size()) - 1, serverHolds);
    QCOMPARE(list().state().size(), 2);
    // The list is newest first: index 0 is the marker, index 1 the text.
    const MessageItem mine = list().state().at(1);
    QCOMPARE(mine->id, serverChat().messages.front().msgId);
    QCOMPARE(mine->clientMsgId, std::optional<QString>(tempId));
    QCOMPARE(mine->status, MessageStatus::Sent);
    if (scenario != TextCase::EchoAndCopyUnmerged) {
        QCOMPARE(serverChat().messages.front().clientMsgId, tempId);
    }
    QCOMPARE(serverChat().messages.front().content.at("text"), text.toStdString());
    QVERIFY(settle([&] {
        const auto rows = storedRows();
        return rows.size() == 2 &&
               std::none_of(rows.cbegin(), rows.cend(), [&](const auto &row) { return row.id == tempId; });
    }));
}

// Sends five texts whose replies come back last first, and lets the pushed copies in after the
// second reply. Texts 5 and 4 are thus confirmed by their replies, 3 to 1 by copies ahead of their
// replies, so both orders occur in one list. The order by the server's seq must hold either way.
void TestMessageSends::fiveSendsAnsweredInReverse()
{
    constexpr int kSends = 5;
    WsSession *ws = mySession();
    ws->setStalled(true);
    // Stored as they come; answered 5 s, 4 s, ... 1 s later, so the last one first.
    auto delays = std::make_shared<int>(kSends);
    // The counter is shared with the handler and drops with each request: text 1 waits 5 s, text 5
    // waits 1 s.
    overrideSend(
        [delays](const Json &stored) {
            return ServerReply::ok(stored).after(std::chrono::seconds((*delays)--));
        },
        kSends);
    QList<std::shared_ptr<bool>> sends;
    for (int i = 1; i <= kSends; ++i) {
        sends.append(start(list().sendTextMessage(u"t%1"_s.arg(i))));
        // Gives each text its own millisecond. The wait for its request then keeps the server's
        // order equal to the sending order, on which the delays depend.
        m_s->clock().advance(1ms);
        QVERIFY(server().waitForRequests("POST", u"/message/send"_s, i));
    }
    QStringList tempIds;
    for (const MessageItem &item : list().state()) {
        tempIds.prepend(item->id);
    }
    QCOMPARE(tempIds.size(), kSends);

    for (int answered = 1; answered <= kSends; ++answered) {
        m_s->clock().advance(1s);
        // The first answer belongs to index 4, the last text, and the fifth to index 0.
        QVERIFY(settle([&] { return *sends[kSends - answered]; }));
        if (answered == 2) {
            ws->setStalled(false); // the copies arrive between the answers
            QVERIFY(flushFrames());
        }
    }
    QVERIFY(flushFrames());

    QList<qint64> seqs;
    for (const MessageItem &item : list().state()) {
        QVERIFY(!tempIds.contains(item->id));
        QCOMPARE(item->status, MessageStatus::Sent);
        seqs.append(item->seq);
    }
    // The texts have seq 1 to 5 and the markers of the two flushes 6 and 7, listed newest first.
    QCOMPARE(seqs, (QList<qint64>{7, 6, 5, 4, 3, 2, 1}));
    for (const auto &stored : serverChat().messages) {
        if (stored.senderId != m_me) {
            continue;
        }
        const auto it = std::find_if(list().state().cbegin(), list().state().cend(),
                                     [&](const MessageItem &item) { return item->id == stored.msgId; });
        QVERIFY(it != list().state().cend());
        QCOMPARE((*it)->clientMsgId, std::optional<QString>(stored.clientMsgId));
        QVERIFY(tempIds.contains(stored.clientMsgId));
    }
    QVERIFY(settle([&] {
        const auto rows = storedRows();
        return rows.size() == 7 && std::none_of(rows.cbegin(), rows.cend(),
                                                [&](const auto &row) { return tempIds.contains(row.id); });
    }));
}

// A quote can point at a text that has no server id yet. When the reply to the quoted text brings
// that id, list and store must both move the quote over to it, or it would go on naming an id that
// no message has.
void TestMessageSends::quotesFollowTheirConfirmedText()
{
    WsSession *ws = mySession();
    ws->setStalled(true);
    overrideSend([](const Json &stored) { return ServerReply::ok(stored).after(1s); });
    const std::shared_ptr<bool> first = start(list().sendTextMessage(u"original"_s));
    const QString tempId = list().state().first()->id;
    // Waits until the first send has used up the one-time override, so the second one gets the
    // normal reply without a delay.
    QVERIFY(server().waitForRequests("POST", u"/message/send"_s));
    // A reply to it while it is still unconfirmed quotes its temporary id.
    QVERIFY(finish(list().sendTextMessage(u"answer"_s, nimbrel::ReplyInfo{tempId, u"我"_s, u"original"_s})));
    // The temporary id goes to the server as it stands; sender_id is empty because the quote given
    // above names no sender id.
    const Json sentQuote = server()->requestsTo("POST", u"/message/send"_s).last().json->at("reply_to");
    QCOMPARE(sentQuote,
             (Json{{"msg_id", tempId}, {"sender_id", ""}, {"sender_name", "我"}, {"content", "original"}}));

    // With the websocket still held, the delayed reply is the one way for the server id to arrive.
    m_s->clock().advance(1s);
    QVERIFY(settle([&] { return *first; }));
    const QString serverId = serverChat().messages.front().msgId;
    const MessageItem answer =
        *std::find_if(list().state().cbegin(), list().state().cend(),
                      [](const MessageItem &item) { return item->content == u"answer"_s; });
    QCOMPARE(answer->replyTo->msgId, serverId);
    QCOMPARE(answer->replyTo->content, u"original"_s);
    QVERIFY(settle([&] {
        const auto rows = storedRows();
        return std::any_of(rows.cbegin(), rows.cend(), [&](const auto &row) {
            return row.id == answer->id && row.replyToId == serverId;
        });
    }));
}

void TestMessageSends::answerAfterSignOutTouchesNoStore_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("sent") << true;
    QTest::newRow("refused: queued for its writer") << false;
}

// An answer may arrive after its account has signed out. The store must then stay as it was, while
// a refused text still reaches the queue under its writer's id.
void TestMessageSends::answerAfterSignOutTouchesNoStore()
{
    QFETCH(bool, accepted);

    server()->override("POST", u"/message/send"_s, ServerReply::hang(), 1);
    const std::shared_ptr<bool> done = start(list().sendTextMessage(u"late"_s));
    const QString tempId = list().state().first()->id;
    QVERIFY(server().waitForHanging());
    // The local row must be written before sign-out, or the later comparison would have nothing to
    // find unchanged.
    QVERIFY(settle([&] { return storedRows().size() == 1; }));

    // Sign-out: the lists go and the queue has no owner any more.
    m_s->releaseList();
    m_s->account().container().discardFamily(messageListProvider);
    // The writer's id expected on the queued item below therefore cannot come from the queue's
    // current owner.
    m_s->queue().queue().setOwner(std::nullopt);
    if (accepted) {
        server()->releaseHanging();
    } else {
        server()->releaseHanging(ServerReply::envelope(50001, u"refused"_s));
    }
    QVERIFY(settle([&] { return *done; }));

    const auto rows = storedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().id, tempId);
    QCOMPARE(rows.first().status, nimbrel::storage::MsgStatus::Sending);
    if (accepted) {
        QVERIFY(m_s->queue().items().isEmpty());
    } else {
        QCOMPARE(m_s->queue().items().size(), 1);
        QCOMPARE(m_s->queue().items().first().id, tempId);
        QCOMPARE(m_s->queue().items().first().ownerId, std::optional<QString>(m_me));
    }
}

// --- edits, reactions, recalls, forwards ------------------------------------------------------------

void TestMessageSends::changesWaitForTheServer_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");

    for (const bool accepted : {true, false}) {
        const char *answer = accepted ? "accepted" : "refused";
        QTest::addRow("edit %s", answer) << u"edit"_s << u"/message/edit"_s << accepted;
        QTest::addRow("add reaction %s", answer) << u"add"_s << u"/message/reaction/add"_s << accepted;
        QTest::addRow("remove reaction %s", answer)
            << u"remove"_s << u"/message/reaction/remove"_s << accepted;
        QTest::addRow("recall %s", answer) << u"recall"_s << u"/message/revoke"_s << accepted;
    }
}

// Changes a confirmed message while its request hangs. The entry must equal its snapshot until the
// answer comes, and after a refusal too; after acceptance it shows the change. Unlike a new text,
// a change has no provisional state in the list.
void TestMessageSends::changesWaitForTheServer()
{
    QFETCH(QString, change);
    QFETCH(QString, path);
    QFETCH(bool, accepted);

    server().backend().sendMessage(m_chatId, m_me, 1, Json{{"text", "mine"}}, u"c1"_s, Json());
    QVERIFY(flushFrames());
    const QString msgId = serverChat().messages.front().msgId;
    // Removing needs a reaction to remove. It is added before the path is held, and so belongs to
    // the snapshot.
    if (change == u"remove") {
        QCOMPARE(finish(list().addReaction(msgId, u"👍"_s, u"Ann"_s)), std::optional<bool>(true));
    }
    // The peer's read report of the marker comes after it: a second marker lets it through.
    QVERIFY(flushFrames());
    const auto mineNow = [&] {
        return *std::find_if(list().state().cbegin(), list().state().cend(),
                             [&](const MessageItem &item) { return item->id == msgId; });
    };
    const MessageItem before = mineNow();

    server()->override("POST", path, ServerReply::hang(), 1);
    std::shared_ptr<nimbrel::test::TaskOutcome<bool>> result;
    if (change == u"edit") {
        result = start(list().editMessage(msgId, u"changed"_s));
    } else if (change == u"add") {
        result = start(list().addReaction(msgId, u"🎉"_s, u"Ann"_s));
    } else if (change == u"remove") {
        result = start(list().removeReaction(msgId, u"👍"_s));
    } else {
        result = start(list().revokeMessage(msgId));
    }
    QVERIFY(server().waitForHanging());
    m_s->account().settle();
    QVERIFY(mineNow() == before); // nothing changes before the server has answered

    if (accepted) {
        server()->releaseHanging();
    } else {
        server()->releaseHanging(ServerReply::failure(403, 403, u"not yours"_s));
    }
    QVERIFY(settle([&] { return result->done; }));
    QCOMPARE(result->value, std::optional<bool>(accepted));
    QVERIFY(flushFrames()); // and the server's own event for the change, when there is one
    const MessageItem after = mineNow();
    if (!accepted) {
        QVERIFY(after == before);
        return;
    }
    if (change == u"edit") {
        QCOMPARE(after->content, u"changed"_s);
        QVERIFY(after->isEdited);
        QVERIFY(after->editedAt);
    } else if (change == u"add") {
        // The own reaction, also announced by the server's event, shows once.
        QCOMPARE(after.reactionList().size(), 1);
        QCOMPARE(after.reactionList().first().emoji, u"🎉"_s);
        QCOMPARE(after.reactionList().first().userId, m_me);
    } else if (change == u"remove") {
        QVERIFY(after.reactionList().isEmpty());
    } else {
        QVERIFY(after->isDeleted);
    }
}

void TestMessageSends::forwardingLeavesTheListAlone()
{
    server().backend().sendMessage(m_chatId, m_me, 1, Json{{"text", "pass it on"}}, u"c1"_s, Json());
    QVERIFY(flushFrames());
    QVERIFY(flushFrames());
    const QString msgId = serverChat().messages.front().msgId;
    const QString target = server().backend().addPrivateChat(m_me, m_bob);
    const QList<MessageItem> before = list().state();

    m_s->account().container().read(nimbrel::realNameGateProvider).markRequired(); // forwarding is not gated
    const std::optional<std::optional<QString>> forwarded = finish(list().forwardMessage(msgId, target));
    QVERIFY(forwarded);
    QCOMPARE(forwarded->value_or(u"(none)"_s), u"(none)"_s);
    QCOMPARE(server().backend().chat(target)->messages.size(), size_t(1));
    const std::optional<std::optional<QString>> refused = finish(list().forwardMessage(u"missing"_s, target));
    QVERIFY(refused && *refused && !(*refused)->isEmpty());
    m_s->account().settle();
    QCOMPARE(list().state(), before);
}

// --- wallet entries -------------------------------------------------------------------------------

void TestMessageSends::walletKeys_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<std::optional<QString>>("key");

    // Typed explicitly, because a value streamed into a row must have exactly the column's type.
    const std::optional<QString> none;
    QTest::newRow("id") << u"{\"id\":\"9\"}"_s << u"rp:"_s << std::optional<QString>(u"rp:9"_s);
    QTest::newRow("red packet id as a number")
        << u"{\"red_packet_id\":42}"_s << u"rp:"_s << std::optional<QString>(u"rp:42"_s);
    QTest::newRow("transfer id") << u"{\"transfer_id\":\"t7\",\"amount\":5}"_s << u"tf:"_s
                                 << std::optional<QString>(u"tf:t7"_s);
    // The null id is passed over, red_packet_id 5 becomes text, and the prefix rp: in front makes
    // rp:5.
    QTest::newRow("a null id gives way to the next key")
        << u"{\"id\":null,\"red_packet_id\":5}"_s << u"rp:"_s << std::optional<QString>(u"rp:5"_s);
    QTest::newRow("an empty id") << u"{\"id\":\"\"}"_s << u"rp:"_s << none;
    QTest::newRow("no key") << u"{\"amount\":5}"_s << u"tf:"_s << none;
    QTest::newRow("not an object") << u"[1]"_s << u"rp:"_s << none;
    QTest::newRow("not JSON") << u"{oops"_s << u"rp:"_s << none;
    QTest::newRow("empty") << QString() << u"rp:"_s << none;
}

void TestMessageSends::walletKeys()
{
    QFETCH(QString, json);
    QFETCH(QString, prefix);
    QFETCH(std::optional<QString>, key);
    QCOMPARE(MessageListNotifier::walletMessageKey(json, prefix), key);
}

// Wallet entries are added without a send request and count as sent at once. A packet's id comes
// from its record, so adding the same packet twice gives two entries in the list but one row in
// the store.
void TestMessageSends::walletEntriesShowAtOnce()
{
    m_s->account()
        .container()
        .read(nimbrel::realNameGateProvider)
        .markRequired(); // wallet entries are not gated
    const QString packet = u"{\"red_packet_id\":42,\"total_amount\":10}"_s;
    list().addRedPacketMessage(packet, u"a.png"_s, u"Ann"_s);
    list().addRedPacketMessage(packet, u"a.png"_s, u"Ann"_s);
    // The argument order differs from the packet call: avatar and name come first, the record
    // last. This record has no usable id, so the entry falls back to one made from the current
    // time.
    list().addTransferMessage(std::nullopt, u"Ann"_s, u"not json"_s);
    QCOMPARE(list().state().size(), 3);
    const MessageItem transfer = list().state().first();
    QCOMPARE(transfer->type, nimbrel::MessageItemType::Transfer);
    QCOMPARE(transfer->id, u"local_tf_%1"_s.arg(m_s->clock().nowMs()));
    for (const MessageItem &packetItem : list().state().mid(1)) {
        QCOMPARE(packetItem->id, u"rp:42"_s);
        QCOMPARE(packetItem->clientMsgId, std::optional<QString>(u"rp:42"_s));
        QCOMPARE(packetItem->type, nimbrel::MessageItemType::RedPacket);
        QCOMPARE(packetItem->status, MessageStatus::Sent);
        QVERIFY(packetItem->isRead);
        QVERIFY(packetItem->isMe);
        QCOMPARE(packetItem->senderAvatar, std::optional<QString>(u"a.png"_s));
        QCOMPARE(packetItem->content, packet);
    }
    QCOMPARE(sendRequests(), 0);
    QVERIFY(settle([&] { return storedRows().size() == 2; })); // one record per id
}

void TestMessageSends::walletEntryMeetsTheServersCopy_data()
{
    QTest::addColumn<bool>("copyFirst");
    QTest::newRow("the server's copy arrives first") << true;
    QTest::newRow("the local entry comes first") << false;
}

// A red packet sent through the server: the server posts its message (pushed to the sender too)
// while the wallet page adds the local entry of the record it got back. One card stays.
void TestMessageSends::walletEntryMeetsTheServersCopy()
{
    QFETCH(bool, copyFirst);
    // The desk is called directly, not over HTTP. It is given a balance that covers the packet,
    // 10000 cents against 8.88, and the pay password that the request repeats.
    nimbrel::server::WalletDesk &desk = nimbrel::server::WalletDesk::of(server().backend());
    desk.account(m_me).balanceCents = 10000;
    desk.setPayPassword(m_me, u"246810"_s);
    const ServerReply reply = desk.sendPacketFor(m_me, Json{{"chat_id", m_chatId.toStdString()},
                                                            {"total_count", 1},
                                                            {"total_amount", 8.88},
                                                            {"pay_password", "246810"},
                                                            {"message", "hi"}});
    const std::optional<Json> envelope = nimbrel::parseJson(reply.body());
    QVERIFY(envelope && envelope->contains("data"));
    const QString record = QString::fromStdString(envelope->at("data").dump());

    if (copyFirst) {
        QVERIFY(flushFrames());
        list().addRedPacketMessage(record, std::nullopt, u"Ann"_s);
    } else {
        list().addRedPacketMessage(record, std::nullopt, u"Ann"_s);
        QVERIFY(flushFrames());
    }
    const auto packets = [this] {
        QList<MessageItem> found;
        for (const MessageItem &item : list().state()) {
            if (item->type == nimbrel::MessageItemType::RedPacket) {
                found.append(item);
            }
        }
        return found;
    };
    // One card is left and it is confirmed, even if the local entry was there first.
    QCOMPARE(packets().size(), 1);
    QVERIFY(packets().first().isConfirmed());
    // The amount field picks out packet rows, so the marker's row does not count.
    QVERIFY(settle([&] {
        const QList<nimbrel::storage::MessageModel> rows = storedRows();
        return std::count_if(rows.cbegin(), rows.cend(), [](const nimbrel::storage::MessageModel &row) {
                   return row.content.contains(u"total_amount"_s);
               }) == 1;
    }));
}

NIMBREL_TEST_MAIN(TestMessageSends)
#include "tst_message_sends.moc"
