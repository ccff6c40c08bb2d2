// What the REST client adds to a request: one GET through ApiClient (URL and headers, timers of the
// three phases, the shared-GET table, logging, envelope) against the same GET on a bare
// QNetworkAccessManager, both to a minimal keep-alive HTTP server on loopback; and the decoding of
// a 30-message history page into the raw JSON envelope.

#include "bench_main.h"

#include <core/services/api/api_client.h>
#include <core/services/api/api_config.h>
#include <core/utils/json.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace {

// Two of the three benchmarks time a GET, by hand and through the client, against one server
// object that lives in the same process. Client and server share a thread, so a request is
// answered only while the benchmark spins the event loop waiting for it. The client finds the
// server through an environment variable, which is set before the client is made. The third
// benchmark uses no network: it builds a page of history once and decodes the same bytes over and
// over.
constexpr int kMessagesPerPage = 30;

// Entries differ only in their counters: i = 0 gives id "100000" and seq 1, i = 29 gives "100029"
// and seq 30. The result is the serialised envelope, so the decoder starts from bytes as it would
// with a reply.
QByteArray historyPage(int count)
{
    nimbrel::Json list = nimbrel::Json::array();
    for (int i = 0; i < count; ++i) {
        nimbrel::Json m;
        m["id"] = std::to_string(100000 + i);
        m["chat_id"] = "c-42";
        m["sender_id"] = 7;
        m["sender_name"] = "Ann";
        m["sender_avatar"] = "/uploads/avatars/7.jpg";
        m["type"] = 1;
        m["seq"] = i + 1;
        m["content"] = {{"text", "Hello there, this is message number " + std::to_string(i)}};
        m["client_msg_id"] = "5f0c7a1e-2d8b-4c61-9a3e-" + std::to_string(700000000000 + i);
        m["reactions"] = nimbrel::Json::array();
        m["is_edited"] = false;
        m["created_at"] = "2026-03-01T10:15:30.123Z";
        list.push_back(m);
    }
    nimbrel::Json envelope;
    envelope["code"] = 0;
    envelope["message"] = "ok";
    envelope["data"] = {{"list", list}, {"has_more", true}};
    return nimbrel::dumpJson(envelope);
}

// Answers every request on a connection with the same small JSON reply, keeping it open.
class KeepAliveServer : public QObject {
public:
    KeepAliveServer()
    {
        const QByteArray body = R"({"code":0,"message":"ok","data":{"id":"u1","nickname":"Ann"}})";
        // The length has to match the body exactly: the connection stays open, so it is the
        // client's only way to tell where a reply ends.
        m_reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body;
        // No port is named, so the system picks a free one; origin() is meaningful only after this
        // call.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    void answer(QTcpSocket *socket)
    {
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        qsizetype end = 0;
        // A read may end inside a request or carry more than one. Each blank line found earns one
        // reply, and the rest, such as a lone "GET /us", stays in the socket's buffer for the next
        // read.
        while ((end = pending.indexOf("\r\n\r\n")) >= 0) {
            pending.remove(0, end + 4); // GET requests: no body
            socket->write(m_reply);
        }
    }

    QTcpServer m_server;
    QByteArray m_reply;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// Built on the first call, from inside a benchmark and not during static initialisation; both GET
// benchmarks then use the same port.
KeepAliveServer &server()
{
    static KeepAliveServer instance;
    return instance;
}

void BM_BareNetworkAccessManagerGet(benchmark::State &state)
{
    QNetworkAccessManager nam;
    const QUrl url(server().origin() + QStringLiteral("/api/v1/user/me"));
    for (auto _ : state) {
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer bench-token");
        QNetworkReply *reply = nam.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
    }
}
// Most of a request is spent waiting, which processor time would miss, hence the wall clock.
BENCHMARK(BM_BareNetworkAccessManagerGet)->UseRealTime();

void BM_ApiClientGet(benchmark::State &state)
{
    qputenv(nimbrel::ApiConfig::kApiHostVariable, server().origin().toUtf8());
    nimbrel::ApiClient client;
    client.setToken(QStringLiteral("bench-token"));
    for (auto _ : state) {
        const nimbrel::ApiResponse<nimbrel::Json> response =
            QCoro::waitFor(client.get(QStringLiteral("/user/me")));
        if (!response.isSuccess()) {
            state.SkipWithError("the request failed");
            break;
        }
        benchmark::DoNotOptimize(response.data);
    }
}
BENCHMARK(BM_ApiClientGet)->UseRealTime();

void BM_DecodeHistoryPageEnvelope(benchmark::State &state)
{
    const QByteArray body = historyPage(kMessagesPerPage);
    const QString path = QStringLiteral("/chat/c-42/messages");
    for (auto _ : state) {
        const nimbrel::ApiResponse<nimbrel::Json> envelope =
            nimbrel::ApiClient::envelopeFromBody(body, u"GET", path);
        benchmark::DoNotOptimize(envelope.data);
    }
    // The total over all iterations, from which the library derives bytes per second.
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_DecodeHistoryPageEnvelope);

} // namespace

int main(int argc, char **argv)
{
    // The client's log lines are part of its cost; printing them is not.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return nimbrel::bench::runMain(argc, argv, {.app = nimbrel::bench::App::Core});
}
