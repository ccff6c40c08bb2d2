#pragma once

#include "support/server/route_table.h"
#include "support/server/server_reply.h"
#include "support/server/server_request.h"
#include "support/server/ws_session.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class QWebSocket;

namespace nimbrel::server {

// A real HTTP + WebSocket server on 127.0.0.1 (one port for both), running on the Qt event loop of
// the process that owns it. REST calls live under "/api/v1", the WebSocket at "/api/v1/ws".
//
// Every request is logged (requests()) and answered by, in this order: the newest matching
// override, the route table (an attached Backend fills it), a static file, else 404. Overrides let
// a test script any answer: a status and body, a delay, a dropped connection, or a request held
// open until releaseHanging().
class LocalServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<ServerReply(const ServerRequest &)>;
    // Resolves a WebSocket token to its user's id; none refuses the connection.
    using TokenResolver = std::function<std::optional<QString>(const QString &token)>;

    static constexpr int kAlways = -1;
    static constexpr QStringView kApiPrefix = u"/api/v1";
    static constexpr QStringView kWebSocketPath = u"/api/v1/ws";

    explicit LocalServer(QObject *parent = nullptr);
    ~LocalServer() override;

    // Listens on 127.0.0.1 only; port 0 picks a free port. False when the port cannot be bound.
    bool start(quint16 port = 0);
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT": the value for NIMBREL_API_HOST.
    QString origin() const;

    RouteTable &routes() { return m_routes; }
    // Another WebSocket path: its connections go to the handler as they open, unchecked (whoever
    // takes them checks what the client sends first). Only paths under "/api/v1" other than the
    // main one.
    using SocketHandler = std::function<void(std::unique_ptr<QWebSocket> socket)>;
    void setWebSocketHandler(const QString &path, SocketHandler handler);
    void setTokenResolver(TokenResolver resolver) { m_tokenResolver = std::move(resolver); }

    // Overrides: method "*" matches any method; the pattern is a RoutePattern matched against the
    // API path ("/chat/:id") for API requests and against the full path otherwise. The newest
    // override wins; `times` limits how many requests it answers (kAlways: until removed).
    int override(QByteArray method, const QString &pathPattern, ServerReply reply, int times = kAlways);
    int override(QByteArray method, const QString &pathPattern, Handler handler, int times = kAlways);
    void removeOverride(int id);
    void clearOverrides();

    // Static files for downloads, by full path ("/files/a.pdf"); an empty body is a valid file.
    void setFile(const QString &path, QByteArray body, QByteArray contentType = "application/octet-stream");
    void removeFile(const QString &path);
    // Files the routes serve (uploads): path -> body and content type; consulted after setFile's.
    using FileSource = std::function<std::optional<QPair<QByteArray, QByteArray>>(const QString &path)>;
    void setFileSource(FileSource source) { m_fileSource = std::move(source); }

    // The request log, oldest first.
    const QList<ServerRequest> &requests() const { return m_requests; }
    QList<ServerRequest> requestsTo(QByteArrayView method, const QString &path) const;
    void clearRequests();

    // Requests held open by a hang() reply.
    int hangingCount() const;
    // Answers every held request as it would be answered without overrides, or with `reply`.
    void releaseHanging();
    void releaseHanging(const ServerReply &reply);
    // Closes the connections of the held requests without an answer.
    void dropHanging();

    // WebSocket sessions, in the order they opened (closed ones stay, with isOpen() false).
    const QList<WsSession *> &sessions() const { return m_sessions; }
    QList<WsSession *> openSessions() const;
    // Pushes {"type", "seq", ...fields} to every open session of these users; gives how many got it.
    int pushToUsers(const QStringList &userIds, const QString &type, const Json &fields);
    int pushToAll(const QString &type, const Json &fields);

    // Every pushed frame goes out this many times, as a server that repeats itself would (1: once).
    void setPushCopies(int copies) { m_pushCopies = copies < 1 ? 1 : copies; }

    // Writes one line per request and session to the log (on by default).
    void setLogging(bool on) { m_logging = on; }

Q_SIGNALS:
    void requestRecorded(const nimbrel::server::ServerRequest &request);
    void requestHanging(qint64 index);
    void sessionOpened(nimbrel::server::WsSession *session);
    void frameReceived(nimbrel::server::WsSession *session, const nimbrel::Json &frame);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Override {
        int id;
        QByteArray method;
        RoutePattern pattern;
        Handler handler;
        int remaining;
    };
    struct Hanging {
        ServerRequest request;
        QPointer<QTcpSocket> socket;
    };

    bool acceptsUpgrade(const QHttpServerRequest &request, QTcpSocket *socket);
    ServerRequest record(const QHttpServerRequest &request);
    ServerReply answerFor(const ServerRequest &request, bool useOverrides);
    ServerReply route(const ServerRequest &request, bool useOverrides);
    std::optional<ServerReply> fileFor(const ServerRequest &request) const;
    void perform(const ServerRequest &request, const ServerReply &reply, QTcpSocket *socket);
    void write(const ServerRequest &request, const ServerReply &reply, QPointer<QTcpSocket> socket);
    void acceptWebSockets();

    quint16 m_port = 0;
    RouteTable m_routes;
    TokenResolver m_tokenResolver;
    QList<Override> m_overrides;
    int m_nextOverrideId = 0;
    QHash<QString, QPair<QByteArray, QByteArray>> m_files;
    FileSource m_fileSource;
    QList<ServerRequest> m_requests;
    qint64 m_nextIndex = 0;
    QList<Hanging> m_hanging;
    QList<WsSession *> m_sessions;
    QHash<QString, SocketHandler> m_socketHandlers;
    bool m_logging = true;
    int m_pushCopies = 1;
};

// A stored file as the server answers a GET for it: whole, or the one byte range asked for (206;
// 416 for a range outside the file).
ServerReply fileReply(const ServerRequest &request, const QByteArray &body, const QByteArray &contentType);

} // namespace nimbrel::server
