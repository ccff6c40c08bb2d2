/*
 * Runs sendHttp() against a raw TCP peer on loopback and checks the failure kind, status and body
 * it reports. The peer's mode picks one way to misbehave, and exchange() sends a single request
 * and waits for its outcome. Peer and client share one thread, so the wait has to keep the event
 * loop running or the peer could not accept or answer. The timeout tests shorten one phase and
 * leave the others long, so the reported kind shows which timer fired.
 */
#include "support/test_main.h"

#include <core/services/api/http_exchange.h>

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

using nimbrel::HttpOutcome;
using nimbrel::HttpTimeouts;
using nimbrel::Millis;
using nimbrel::TransportFailure;
using namespace std::chrono_literals;

// Lets the type be used as a test column. The macro has to stand at global scope, outside the
// namespaces.
Q_DECLARE_METATYPE(TransportFailure)
Q_DECLARE_METATYPE(HttpTimeouts)

namespace {

// Given to the phase under test while the others get kLong, so 300 ms run out long before 20 s and
// only one timer can be the cause.
constexpr Millis kShort = 300ms;
constexpr Millis kLong = 20s;
// Once this much is unread, Qt stops taking data from the socket, and the sender soon finds no
// room. An unlimited buffer would swallow the whole body even if the peer never read it.
constexpr qint64 kPeerReadBuffer = 64 * 1024;
// Has to be far larger than the peer's read buffer and the system's socket buffers together, or
// the upload would finish and the send phase could not stall.
constexpr qsizetype kLargeBody = 64 * 1024 * 1024;

// A peer on loopback that misbehaves in one chosen way.
class RawPeer : public QObject {
public:
    enum class Mode {
        Silent,            // accepts and never reads nor answers
        StallAfterHeaders, // reads the request head, then stops reading
        NoAnswer,          // reads everything, answers nothing
        Answer,            // answers `answer` once the request head has come
        AnswerThenClose,   // the same, then closes the connection
        AnswerThenStall,   // answers the head and part of the body, then nothing
        Trickle,           // answers the body in small pieces, one every trickleInterval
        Drop,              // closes the connection once the request head has come
    };

    explicit RawPeer(Mode mode, QByteArray answer = {})
        : m_mode(mode)
        , m_answer(std::move(answer))
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    quint16 port() const { return m_server.serverPort(); }
    // Lets a test wait until its request has really reached the peer.
    int connections() const { return m_connections; }

    // Read only when the request head has arrived, so a test may change both values after
    // construction. Each chunk is one byte of the body.
    int trickleChunks = 8;
    Millis trickleInterval = 150ms;

private:
    // One signal can stand for several waiting connections, so the loop takes them until none is
    // left.
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            // The server owns the sockets it hands out; this makes them children of the peer
            // instead.
            socket->setParent(this);
            socket->setReadBufferSize(kPeerReadBuffer);
            // With no read handler the TCP connection stands but nothing is ever answered, which
            // leaves a TLS handshake hanging.
            if (m_mode == Mode::Silent) {
                continue;
            }
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
        }
    }

    // Works in two stages: it collects bytes until the blank line that ends the request head, then
    // acts once according to the mode. The "head" property on the socket marks the change, so
    // later calls cannot answer a second time.
    void onRead(QTcpSocket *socket)
    {
        // After the head only NoAnswer goes on reading, so that an upload can complete.
        // StallAfterHeaders leaves the data where it is, the read buffer fills up and the sender
        // gets stuck.
        if (socket->property("head").toBool()) {
            if (m_mode == Mode::NoAnswer) {
                socket->readAll();
            }
            return;
        }
        // The head can arrive in pieces and the blank line can be split between two of them, so
        // the search covers all that was collected and not just the newest bytes.
        m_received += socket->readAll();
        if (!m_received.contains("\r\n\r\n")) {
            return;
        }
        socket->setProperty("head", true);
        switch (m_mode) {
        case Mode::Answer:
            socket->write(m_answer);
            break;
        case Mode::AnswerThenClose:
            socket->write(m_answer);
            // Closes only after the pending bytes are written. The abort() used for Drop would
            // discard them.
            socket->disconnectFromHost();
            break;
        case Mode::AnswerThenStall:
            // Promises 1000 bytes and sends 8, so the client keeps waiting for the other 992 on an
            // open connection.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          "1000\r\n\r\n{\"code\":");
            break;
        case Mode::Trickle:
            trickle(socket);
            break;
        case Mode::Drop:
            socket->abort();
            break;
        // StallAfterHeaders and NoAnswer write nothing; they differ only in how later data is
        // treated above.
        default:
            break;
        }
    }

    // Sends the head at once and then one byte per tick. Content-Length equals the number of
    // chunks, so the reply is complete exactly when the timer stops.
    void trickle(QTcpSocket *socket)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(trickleChunks) + "\r\n\r\n");
        // As a child of the socket the timer goes away with it and cannot write to a deleted
        // socket.
        auto *timer = new QTimer(socket);
        timer->setInterval(trickleInterval);
        // The lambda owns its countdown, hence mutable: with 8 chunks it writes at 8 down to 1 and
        // stops when the count reaches 0.
        connect(timer, &QTimer::timeout, socket, [socket, timer, left = trickleChunks]() mutable {
            socket->write("x");
            if (--left == 0) {
                timer->stop();
            }
        });
        timer->start();
    }

    Mode m_mode;
    QByteArray m_answer;
    QByteArray m_received;
    QTcpServer m_server;
    int m_connections = 0;
};

// Blocks the caller but not the event loop. The manager is a local variable, which works because
// waitFor() returns only after the coroutine has finished with it.
HttpOutcome exchange(const QString &address, const QByteArray &verb, nimbrel::HttpBody body,
                     const HttpTimeouts &timeouts)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    return QCoro::waitFor(nimbrel::sendHttp(nam, request, verb, std::move(body), timeouts));
}

// Uses the numeric address the peer listens on, so no name lookup can add to the connect phase.
QString loopback(const char *scheme, quint16 port)
{
    return u"%1://127.0.0.1:%2/api/v1/x"_s.arg(QLatin1String(scheme)).arg(port);
}

} // namespace

// One round trip: the three timed phases and how failures are sorted into kinds.
class TestHttpExchange : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachPhaseTimesOutAsItsKind_data();
    void eachPhaseTimesOutAsItsKind();
    void steadyTransfersNeverTimeOut();
    void outcomesAreSorted_data();
    void outcomesAreSorted();
    void refusedConnectionIsAConnectionError();
    void abortFromOutsideIsCancelled();
};

void TestHttpExchange::eachPhaseTimesOutAsItsKind_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<qsizetype>("bodySize");
    QTest::addColumn<HttpTimeouts>("timeouts");
    QTest::addColumn<TransportFailure>("failure");

    // The TCP connection itself succeeds here, so this row shows that the TLS handshake still
    // counts as connecting.
    QTest::newRow("connect: TLS handshake never answered")
        << int(RawPeer::Mode::Silent) << u"https"_s << qsizetype(0) << HttpTimeouts{kShort, kLong, kLong}
        << TransportFailure::ConnectionTimeout;
    QTest::newRow("send: peer stops reading the body")
        << int(RawPeer::Mode::StallAfterHeaders) << u"http"_s << kLargeBody
        << HttpTimeouts{kLong, kShort, kLong} << TransportFailure::SendTimeout;
    QTest::newRow("receive: no answer")
        << int(RawPeer::Mode::NoAnswer) << u"http"_s << qsizetype(0) << HttpTimeouts{kLong, kLong, kShort}
        << TransportFailure::ReceiveTimeout;
    // The peer takes all 4 MiB, so the send phase is over and the short receive timeout has to be
    // the one that applies.
    QTest::newRow("receive: whole body taken, no answer")
        << int(RawPeer::Mode::NoAnswer) << u"http"_s << qsizetype(4 * 1024 * 1024)
        << HttpTimeouts{kLong, kLong, kShort} << TransportFailure::ReceiveTimeout;
    // The head and the first bytes do arrive, so the receive timeout also has to cover a pause
    // inside the body.
    QTest::newRow("receive: answer stalls midway")
        << int(RawPeer::Mode::AnswerThenStall) << u"http"_s << qsizetype(0)
        << HttpTimeouts{kLong, kLong, kShort} << TransportFailure::ReceiveTimeout;
}

void TestHttpExchange::eachPhaseTimesOutAsItsKind()
{
    QFETCH(int, mode);
    QFETCH(QString, scheme);
    QFETCH(qsizetype, bodySize);
    QFETCH(HttpTimeouts, timeouts);
    QFETCH(TransportFailure, failure);

    RawPeer peer{RawPeer::Mode(mode)};
    nimbrel::HttpBody body;
    // Size 0 leaves the body unset and goes out as GET; any other size is sent as POST.
    if (bodySize > 0) {
        body = QByteArray(bodySize, 'a');
    }
    const HttpOutcome out = exchange(loopback(qPrintable(scheme), peer.port()), bodySize > 0 ? "POST" : "GET",
                                     std::move(body), timeouts);
    QCOMPARE(out.failure, failure);
    QVERIFY(out.error.startsWith(nimbrel::transportFailureName(failure)));
}

void TestHttpExchange::steadyTransfersNeverTimeOut()
{
    // Each piece comes well inside the receive timeout, the whole reply takes longer than it.
    RawPeer peer{RawPeer::Mode::Trickle};
    // Eight pieces 150 ms apart take about 1200 ms, more than the 800 ms allowed, while each gap
    // stays below it. A receive timer that did not start again on progress would fail here.
    peer.trickleChunks = 8;
    peer.trickleInterval = 150ms;
    const HttpOutcome out = exchange(loopback("http", peer.port()), "GET", {}, {kLong, kLong, 800ms});
    QCOMPARE(out.failure, TransportFailure::None);
    QCOMPARE(out.body, QByteArray(8, 'x'));
}

void TestHttpExchange::outcomesAreSorted_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<TransportFailure>("failure");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("socketFailure");

    // Derives Content-Length from the body, so these replies are complete and only the status
    // decides the outcome.
    const auto answer = [](int status, const QByteArray &body) {
        return "HTTP/1.1 " + QByteArray::number(status) +
               " X\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    QTest::newRow("200") << int(RawPeer::Mode::Answer) << answer(200, "{}") << TransportFailure::None << 200
                         << QByteArray("{}") << false;
    QTest::newRow("204 empty") << int(RawPeer::Mode::Answer) << answer(204, "") << TransportFailure::None
                               << 204 << QByteArray() << false;
    QTest::newRow("404 keeps its body")
        << int(RawPeer::Mode::Answer) << answer(404, "nope") << TransportFailure::BadResponse << 404
        << QByteArray("nope") << false;
    QTest::newRow("500") << int(RawPeer::Mode::Answer) << answer(500, R"({"code":1})")
                         << TransportFailure::BadResponse << 500 << QByteArray(R"({"code":1})") << false;
    // The reply has no Location header, so there is nothing to follow and the redirect itself
    // counts as a bad response.
    QTest::newRow("302 without a place to go")
        << int(RawPeer::Mode::Answer) << answer(302, "") << TransportFailure::BadResponse << 302
        << QByteArray() << false;
    // The peer closes before sending a byte, so there is no status to report and it stays 0.
    QTest::newRow("connection dropped after the request")
        << int(RawPeer::Mode::Drop) << QByteArray() << TransportFailure::Unclassified << 0 << QByteArray()
        << true;
    // Only 9 of the 100 promised bytes arrive. The status 200 is still reported, but the partial
    // body is withheld and the failure is marked as one of the socket.
    QTest::newRow("success cut off midway is no success")
        << int(RawPeer::Mode::AnswerThenClose)
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"code\":0")
        << TransportFailure::Unclassified << 200 << QByteArray() << true;
}

void TestHttpExchange::outcomesAreSorted()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, answer);
    QFETCH(TransportFailure, failure);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, socketFailure);

    RawPeer peer{RawPeer::Mode(mode), answer};
    // All phases are long, so a timeout cannot be mistaken for the outcome under test.
    const HttpOutcome out = exchange(loopback("http", peer.port()), "GET", {}, {kLong, kLong, kLong});
    QCOMPARE(out.failure, failure);
    QCOMPARE(out.status, status);
    QCOMPARE(out.body, body);
    QCOMPARE(out.socketFailure, socketFailure);
}

void TestHttpExchange::refusedConnectionIsAConnectionError()
{
    quint16 closedPort = 0;
    {
        // Borrows a free port from the system and gives it up at the end of the block, so that
        // nothing listens there when the request is made.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const HttpOutcome out = exchange(loopback("http", closedPort), "GET", {}, {kLong, kLong, kLong});
    QCOMPARE(out.failure, TransportFailure::ConnectionError);
    QCOMPARE(out.status, 0);
}

void TestHttpExchange::abortFromOutsideIsCancelled()
{
    RawPeer peer{RawPeer::Mode::NoAnswer};
    QNetworkAccessManager nam;
    auto task = nimbrel::sendHttp(nam, QNetworkRequest(QUrl(loopback("http", peer.port()))), "GET", {},
                                  {kLong, kLong, kLong});
    // Runs the event loop until the peer has accepted, so the abort hits a request that is under
    // way.
    QTRY_COMPARE(peer.connections(), 1);
    // The manager is the parent of its replies, which is how the test reaches a reply that
    // sendHttp() does not hand out.
    for (QNetworkReply *reply : nam.findChildren<QNetworkReply *>()) {
        reply->abort();
    }
    // The task is awaited only after the abort; waiting first would block until the 20 s receive
    // timeout.
    const HttpOutcome out = QCoro::waitFor(std::move(task));
    QCOMPARE(out.failure, TransportFailure::Cancelled);
}

NIMBREL_TEST_MAIN(TestHttpExchange)
#include "tst_http_exchange.moc"
