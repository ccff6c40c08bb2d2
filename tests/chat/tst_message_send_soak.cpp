#include "support/conversation_session.h"
#include "support/manual_clock.h"
#include "support/server/ws_session.h"
#include "support/test_main.h"

#include <core/utils/json.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTest>

#include <random>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::Json;
using nimbrel::MessageItem;
using nimbrel::MessageStatus;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;

namespace {

// Own texts and as many from the peer; NIMBREL_SOAK_MESSAGES sets another count (a smaller one for
// a quick run while working on the sends).
constexpr int kDefaultMessages = 500;
constexpr unsigned kDefaultSeed = 20261216;
// A client id meets at most this many made-up failures, so the offline queue (which gives a text
// up at its fifth failure) always delivers it in the end.
constexpr int kMaxFailuresPerText = 2;
constexpr qint64 kSettleTimeoutMs = 60000;

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// What the server does with one send.
enum class SendFate {
    Normal,
    Held,
    FailedAfterStoring,
    FailedBeforeStoring,
    DroppedAfterStoring,
    SuccessWithoutData
};

} // namespace

// The user's own texts and a peer's, interleaved, through a server that holds, fails and drops
// replies, repeats every frame and cuts the WebSocket, and a network that comes and goes: the list, the store
// and the server end up telling the same history.
class TestMessageSendSoak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ownAndPeerTextsConverge();

private:
    ServerReply answerSend(const ServerRequest &request);
    void pump();
    void dropConnection();

    std::unique_ptr<nimbrel::test::ConversationSession> m_s;
    std::mt19937 m_random;
    QHash<QString, int> m_failures; // by client id
    QHash<int, int> m_fates;        // how often each fate came
    int m_offlineSpells = 0;
    int m_connectionDrops = 0;
};

ServerReply TestMessageSendSoak::answerSend(const ServerRequest &request)
{
    nimbrel::server::Backend &backend = m_s->server().backend();
    const Json &body = *request.json;
    const QString clientId = nimbrel::test::jsonText(body, "client_msg_id");
    const auto store = [&] {
        const auto stored =
            backend.sendMessage(nimbrel::test::jsonText(body, "chat_id"), m_s->me(), body.value("type", 1),
                                body.at("content"), clientId, body.value("reply_to", Json()));
        return std::get<Json>(stored);
    };
    std::discrete_distribution<int> fates({60, 12, 7, 7, 7, 7});
    auto fate = SendFate(fates(m_random));
    if (fate != SendFate::Normal && fate != SendFate::Held && m_failures[clientId] >= kMaxFailuresPerText) {
        fate = SendFate::Normal;
    }
    ++m_fates[int(fate)];
    switch (fate) {
    case SendFate::Normal:
        return ServerReply::ok(store());
    case SendFate::Held:
        return ServerReply::ok(store()).after(
            std::chrono::milliseconds(std::uniform_int_distribution(200, 3000)(m_random)));
    case SendFate::FailedAfterStoring:
        ++m_failures[clientId];
        store();
        return ServerReply::failure(502, 502, u"gateway"_s);
    case SendFate::FailedBeforeStoring:
        ++m_failures[clientId];
        return ServerReply::envelope(50001, u"busy"_s);
    case SendFate::DroppedAfterStoring:
        ++m_failures[clientId];
        store();
        return ServerReply::drop();
    case SendFate::SuccessWithoutData:
        ++m_failures[clientId];
        store();
        return ServerReply::ok();
    }
    return ServerReply::ok(store());
}

// Cuts the user's WebSocket without a close frame; frames pushed until the client is back are lost
// to it and must come back through its catching up.
void TestMessageSendSoak::dropConnection()
{
    for (nimbrel::server::WsSession *session : m_s->server()->openSessions()) {
        if (session->userId() == m_s->me()) {
            session->abort();
            ++m_connectionDrops;
        }
    }
}

void TestMessageSendSoak::pump()
{
    m_s->clock().advance(0ms);
    QCoreApplication::processEvents();
}

void TestMessageSendSoak::ownAndPeerTextsConverge()
{
    const int messages = envInt("NIMBREL_SOAK_MESSAGES", kDefaultMessages);
    m_random.seed(unsigned(envInt("NIMBREL_SOAK_SEED", int(kDefaultSeed))));
    m_s = std::make_unique<nimbrel::test::ConversationSession>();
    QVERIFY(m_s->isReady());
    m_s->server()->setLogging(false);
    m_s->server()->setPushCopies(2);
    m_s->server()->override("POST", u"/message/send"_s,
                            [this](const ServerRequest &request) { return answerSend(request); });
    const QString chatId = m_s->chatId();
    nimbrel::server::Backend &backend = m_s->server().backend();

    QElapsedTimer elapsed;
    elapsed.start();
    QList<std::shared_ptr<bool>> sends;
    int own = 0;
    int peer = 0;
    int offlineSteps = 0;
    std::uniform_int_distribution<int> percent(0, 99);
    while (own < messages || peer < messages) {
        const int roll = percent(m_random);
        if (roll < 45 && own < messages) {
            sends.append(m_s->start(m_s->list().sendTextMessage(u"own %1"_s.arg(++own))));
        } else if (roll < 90 && peer < messages) {
            ++peer;
            backend.sendMessage(chatId, m_s->bob(), 1, Json{{"text", u"peer %1"_s.arg(peer).toStdString()}},
                                u"p%1"_s.arg(peer), Json());
        } else if (roll < 92) {
            dropConnection();
        } else if (roll < 95 && offlineSteps == 0) {
            offlineSteps = std::uniform_int_distribution(5, 30)(m_random);
            m_s->queue().setOnline(false);
            ++m_offlineSpells;
        }
        if (offlineSteps > 0 && --offlineSteps == 0) {
            m_s->queue().setOnline(true);
        }
        if (percent(m_random) < 30) {
            m_s->clock().advance(std::chrono::milliseconds(std::uniform_int_distribution(1, 700)(m_random)));
        }
        pump();
    }
    m_s->queue().setOnline(true);

    // Everything in flight ends: held replies, the client's and the queue's retries.
    QVERIFY(m_s->settle(
        [&] {
            m_s->clock().advance(1s);
            const bool sent =
                std::all_of(sends.cbegin(), sends.cend(), [](const auto &done) { return *done; });
            return sent && m_s->queue().items().isEmpty() && !m_s->queue().queue().isProcessing();
        },
        std::chrono::milliseconds(kSettleTimeoutMs)));
    QVERIFY(m_s->flushFrames());

    // The list is the server's history, newest first, each message once.
    const auto &history = m_s->serverChat().messages;
    QStringList serverIds;
    for (auto it = history.crbegin(); it != history.crend(); ++it) {
        serverIds.append(it->msgId);
    }
    QStringList listIds;
    QSet<QString> clientIds;
    qint64 previousSeq = std::numeric_limits<qint64>::max();
    for (const MessageItem &item : m_s->list().state()) {
        listIds.append(item->id);
        QVERIFY2(item->seq < previousSeq, qPrintable(u"out of order at "_s + item->id));
        previousSeq = item->seq;
        QVERIFY2(item->status != MessageStatus::Sending && item->status != MessageStatus::Failed,
                 qPrintable(u"%1 (%2) still %3"_s.arg(item->id, item->clientMsgId.value_or(QString()),
                                                      item->status == MessageStatus::Sending ? u"sending"_s
                                                                                             : u"failed"_s)));
        if (item->clientMsgId) {
            QVERIFY2(!clientIds.contains(*item->clientMsgId), qPrintable(*item->clientMsgId));
            clientIds.insert(*item->clientMsgId);
        }
    }
    QCOMPARE(listIds.size(), serverIds.size());
    QCOMPARE(listIds, serverIds);

    // The server holds each own text once.
    QHash<QString, int> ownTexts;
    for (const auto &message : history) {
        if (message.senderId == m_s->me()) {
            ++ownTexts[QString::fromStdString(message.content.at("text").get<std::string>())];
        }
    }
    QCOMPARE(ownTexts.size(), messages);
    QVERIFY(std::all_of(ownTexts.cbegin(), ownTexts.cend(), [](int count) { return count == 1; }));

    // The store holds what the list shows.
    QHash<QString, qint64> shown;
    for (const MessageItem &item : m_s->list().state()) {
        shown.insert(item->id, item->seq);
    }
    QVERIFY(m_s->settle([&] {
        QHash<QString, qint64> stored;
        for (const auto &row : m_s->storedRows()) {
            if (row.status == nimbrel::storage::MsgStatus::Sending ||
                row.status == nimbrel::storage::MsgStatus::Failed) {
                return false;
            }
            stored.insert(row.id, row.seq);
        }
        return stored == shown;
    }));
    qInfo("%d own and %d peer texts in %lld ms; %d send requests (%d held, %d failed, %d dropped, %d without "
          "data), %d offline spells, %d connection drops",
          messages, messages, elapsed.elapsed(), m_s->requests("POST", u"/message/send"_s),
          m_fates.value(int(SendFate::Held)),
          m_fates.value(int(SendFate::FailedAfterStoring)) +
              m_fates.value(int(SendFate::FailedBeforeStoring)),
          m_fates.value(int(SendFate::DroppedAfterStoring)), m_fates.value(int(SendFate::SuccessWithoutData)),
          m_offlineSpells, m_connectionDrops);
}

NIMBREL_TEST_MAIN(TestMessageSendSoak)
#include "tst_message_send_soak.moc"
