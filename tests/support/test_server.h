#pragma once

// A local server for one test: a real HTTP + WebSocket server on 127.0.0.1 with a free port,
// pointed at by NIMBREL_API_HOST for as long as the fixture lives, with an empty in-memory backend
// attached (sign-in, users, conversations, messages, uploads). WebSocket connections need a token
// the backend issued (signIn()).
//
//   TestServer server;                                        // listening, env set
//   server->override("GET", u"/user/me"_s, ServerReply::failure(500, 500, u"boom"_s));
//   ... start the client call ...
//   QVERIFY(server.waitForRequests("GET", u"/user/me"_s));    // real time, spins the event loop
//   QCOMPARE(server->requests().last().bearerToken(), u"t1"_s);
//
//   const QString token = server.signIn();                    // a user of the in-memory backend
//   ... open the client's WebSocket with the token ...
//   WsSession *ws = server.waitForSession();                  // the first WebSocket session
//   ws->push(u"new_message"_s, {{"chat_id", "c1"}, {"message", ...}});
//   QVERIFY(server.waitForFrame(ws, u"subscribe"_s));
//
// Waits use the real clock (sockets need the real event loop) and check what the server has
// recorded, so an event that happened before the wait began still counts. The co_await forms
// (untilRequests, untilSession, untilFrame) suit tests written as coroutines.

#include "support/server/backend.h"
#include "support/server/local_server.h"

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace nimbrel::test {

class TestServer {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

    TestServer();
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    bool isListening() const { return m_server.port() != 0; }
    server::LocalServer &server() { return m_server; }
    server::Backend &backend() { return m_backend; }
    // A valid token for the user with this name, creating the user (password "secret1") when new.
    QString signIn(const QString &username = QStringLiteral("tester"));
    // The uuid of that user (after signIn).
    QString userId(const QString &username = QStringLiteral("tester")) const;
    server::LocalServer *operator->() { return &m_server; }
    // "http://127.0.0.1:PORT"
    QString origin() const { return m_server.origin(); }
    // The address of an API path: origin + "/api/v1" + path.
    QUrl apiUrl(const QString &path) const;
    // The WebSocket address with its query: "ws://127.0.0.1:PORT/api/v1/ws?device_type=...&token=...".
    QUrl webSocketUrl(const QString &token, const QString &deviceType = QStringLiteral("linux")) const;

    // True once `count` requests (of this method and API path, when given) are in the log.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = kDefaultTimeout);
    bool waitForRequests(QByteArrayView method, const QString &path, int count = 1,
                         std::chrono::milliseconds timeout = kDefaultTimeout);
    // The index-th WebSocket session (from 0), once it has opened; nullptr on timeout.
    server::WsSession *waitForSession(int index = 0, std::chrono::milliseconds timeout = kDefaultTimeout);
    // The count-th frame of this type that the client sent on the session; none on timeout.
    std::optional<Json> waitForFrame(server::WsSession *session, const QString &type, int count = 1,
                                     std::chrono::milliseconds timeout = kDefaultTimeout);
    // True once the session has closed.
    bool waitForClose(server::WsSession *session, std::chrono::milliseconds timeout = kDefaultTimeout);
    // True once `count` requests are held by hang() replies.
    bool waitForHanging(int count = 1, std::chrono::milliseconds timeout = kDefaultTimeout);

    // The co_await forms of the waits. They copy their arguments before they first suspend, so
    // temporaries may be passed.
    QCoro::Task<bool> untilRequests(QByteArrayView method, QStringView path, int count = 1,
                                    std::chrono::milliseconds timeout = kDefaultTimeout);
    QCoro::Task<server::WsSession *> untilSession(int index = 0,
                                                  std::chrono::milliseconds timeout = kDefaultTimeout);
    QCoro::Task<std::optional<Json>> untilFrame(server::WsSession *session, QStringView type, int count = 1,
                                                std::chrono::milliseconds timeout = kDefaultTimeout);

    // Spins the event loop until the condition holds or the time is up.
    static bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout);

private:
    int countOf(QByteArrayView method, const QString &path) const;
    static std::optional<Json> nthFrame(server::WsSession *session, const QString &type, int count);

    server::Backend m_backend; // outlives the server, whose routes call it
    server::LocalServer m_server;
    QByteArray m_previousApiHost;
    bool m_hadApiHost = false;
};

} // namespace nimbrel::test
