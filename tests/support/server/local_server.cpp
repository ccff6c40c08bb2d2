/*
 * Runs an HTTP and WebSocket server on the local machine whose answers a test can steer. A plain
 * request is recorded, announced by a signal, and then answered by the newest matching override,
 * the API routes or the files. `perform` carries out the reply: it sends it now or later, holds
 * the request, or drops the connection. WebSocket upgrades bypass the recording; they are checked
 * first by acceptsUpgrade and become sessions in acceptWebSockets, through which events are
 * pushed. Held requests wait in m_hanging until they are released or dropped.
 */
#include "support/server/local_server.h"

#include "support/server/multipart_form.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>
#include <core/utils/log.h>

#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

namespace nimbrel::server {
namespace {

const QString kLocalServerLogArea = QStringLiteral("Server");

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

bool isWebSocketUpgrade(const QHttpServerRequest &request)
{
    return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

// Parameters after the type do no harm: "application/json; charset=utf-8" matches by its start,
// and "application/problem+json" by its suffix.
bool isJsonType(QByteArrayView contentType)
{
    return contentType.trimmed().startsWith("application/json") ||
           QByteArray(contentType.toByteArray()).toLower().contains("+json");
}

} // namespace

LocalServer::LocalServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &LocalServer::acceptWebSockets);
}

LocalServer::~LocalServer()
{
    qDeleteAll(m_sessions);
}

// Listens on the loopback address only. With port 0 the system picks a free port, so m_port is
// read back from the socket instead of being copied from the argument.
bool LocalServer::start(quint16 port)
{
    auto *tcp = new QTcpServer(this);
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        log(kLocalServerLogArea,
            QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(tcp->errorString()));
        // Nothing is left over from a failed attempt, so start can be called again with another
        // port.
        delete tcp;
        return false;
    }
    bind(tcp);
    m_port = tcp->serverPort();
    return true;
}

QString LocalServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Wraps the fixed reply in a handler that returns a copy on each call, so both kinds of override
// share one path.
int LocalServer::override(QByteArray method, const QString &pathPattern, ServerReply reply, int times)
{
    return override(
        std::move(method), pathPattern, [reply](const ServerRequest &) { return reply; }, times);
}

// Overrides are appended, and `route` searches from the end, so a later one hides an earlier one
// for the same request. A positive `times` is the number of requests it answers; with 0 or less it
// stays until removed.
int LocalServer::override(QByteArray method, const QString &pathPattern, Handler handler, int times)
{
    const int id = ++m_nextOverrideId;
    m_overrides.append(Override{id, std::move(method), RoutePattern(pathPattern), std::move(handler), times});
    return id;
}

void LocalServer::setWebSocketHandler(const QString &path, SocketHandler handler)
{
    // An empty handler takes the path out again, so acceptWebSockets never finds one it cannot
    // call.
    if (handler) {
        m_socketHandlers.insert(path, std::move(handler));
    } else {
        m_socketHandlers.remove(path);
    }
}

void LocalServer::removeOverride(int id)
{
    m_overrides.removeIf([id](const Override &o) { return o.id == id; });
}

void LocalServer::clearOverrides()
{
    m_overrides.clear();
}

// `path` must be given decoded, as fileFor decodes the request's path before the lookup: "/a
// b.png" answers a request for "/a%20b.png". Setting the same path again replaces the file.
void LocalServer::setFile(const QString &path, QByteArray body, QByteArray contentType)
{
    m_files.insert(path, {std::move(body), std::move(contentType)});
}

void LocalServer::removeFile(const QString &path)
{
    m_files.remove(path);
}

// "*" stands for every method. The path must equal the recorded one exactly, which for an API
// request has no API prefix; the query plays no part.
QList<ServerRequest> LocalServer::requestsTo(QByteArrayView method, const QString &path) const
{
    QList<ServerRequest> out;
    for (const ServerRequest &r : m_requests) {
        if ((method == "*" || r.method == method) && r.path == path) {
            out.append(r);
        }
    }
    return out;
}

void LocalServer::clearRequests()
{
    m_requests.clear();
}

int LocalServer::hangingCount() const
{
    // A held request whose socket has since been deleted stays in the list but is not counted.
    return int(std::count_if(m_hanging.begin(), m_hanging.end(),
                             [](const Hanging &h) { return !h.socket.isNull(); }));
}

void LocalServer::releaseHanging()
{
    // The list is emptied before anything is written, so a request held while this runs goes into
    // the new list and is not lost or answered twice.
    const QList<Hanging> held = std::exchange(m_hanging, {});
    for (const Hanging &h : held) {
        // Overrides are left out because the one that held the request could match again; the
        // client gets what the routes or files answer.
        write(h.request, answerFor(h.request, /*useOverrides=*/false), h.socket);
    }
}

void LocalServer::releaseHanging(const ServerReply &reply)
{
    const QList<Hanging> held = std::exchange(m_hanging, {});
    for (const Hanging &h : held) {
        // The reply goes straight to `write`, so its delay is not applied.
        write(h.request, reply, h.socket);
    }
}

void LocalServer::dropHanging()
{
    const QList<Hanging> held = std::exchange(m_hanging, {});
    for (const Hanging &h : held) {
        if (h.socket) {
            h.socket->abort();
        }
    }
}

QList<WsSession *> LocalServer::openSessions() const
{
    QList<WsSession *> out;
    for (WsSession *s : m_sessions) {
        if (s->isOpen()) {
            out.append(s);
        }
    }
    return out;
}

// Reaches every open session of each named user and returns the number of sessions, not of frames.
// With m_pushCopies at 2 and three matching sessions, six frames go out and the result is 3.
int LocalServer::pushToUsers(const QStringList &userIds, const QString &type, const Json &fields)
{
    int delivered = 0;
    for (WsSession *s : m_sessions) {
        if (s->isOpen() && userIds.contains(s->userId())) {
            for (int copy = 0; copy < m_pushCopies; ++copy) {
                s->push(type, fields);
            }
            ++delivered;
        }
    }
    return delivered;
}

int LocalServer::pushToAll(const QString &type, const Json &fields)
{
    int delivered = 0;
    for (WsSession *s : openSessions()) {
        for (int copy = 0; copy < m_pushCopies; ++copy) {
            s->push(type, fields);
        }
        ++delivered;
    }
    return delivered;
}

// Takes over every plain request by returning true, even when the reply is held, delayed or
// dropped, since `perform` then looks after the socket.
bool LocalServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    if (isWebSocketUpgrade(request)) {
        return acceptsUpgrade(request, socket);
    }
    const ServerRequest recorded = record(request);
    // Recorded and announced before it is answered, so listeners can already find the request in
    // the record while the client is still waiting.
    m_requests.append(recorded);
    Q_EMIT requestRecorded(recorded);
    perform(recorded, answerFor(recorded, /*useOverrides=*/true), socket);
    return true;
}

bool LocalServer::acceptsUpgrade(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Returning true without answering lets the WebSocket handshake go on; false makes the server
    // refuse the upgrade and close the connection after what was written.
    if (m_socketHandlers.contains(request.url().path())) {
        // Paths with their own socket handler skip the token check; that handler deals with the
        // connection itself.
        return true;
    }
    if (request.url().path() != kWebSocketPath) {
        socket->write(ServerReply::failure(404, 404, QStringLiteral("Not found")).toHttp());
        return false;
    }
    const QString token = request.query().queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (m_tokenResolver && !m_tokenResolver(token)) {
        if (m_logging) {
            log(kLocalServerLogArea, QStringLiteral("WebSocket refused: unknown token"));
        }
        socket->write(ServerReply::signInRequired().toHttp());
        return false;
    }
    return true;
}

void LocalServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // handleRequest answers every plain request itself; this is only a safe last answer.
    if (m_logging) {
        log(kLocalServerLogArea, QStringLiteral("no handler for ") + request.url().path());
    }
    socket->write(ServerReply::failure(404, 404, QStringLiteral("Not found")).toHttp());
    socket->disconnectFromHost();
}

ServerRequest LocalServer::record(const QHttpServerRequest &request)
{
    ServerRequest r;
    r.index = m_nextIndex++;
    r.method = methodName(request.method());
    r.rawPath = request.url().path(QUrl::FullyEncoded);
    // The prefix counts only as a whole path segment: the prefix alone or followed by "/" is an
    // API path, while one that merely begins with the same letters is not. For the prefix alone,
    // `path` becomes empty.
    r.isApi = r.rawPath.startsWith(kApiPrefix) &&
              (r.rawPath.size() == kApiPrefix.size() || r.rawPath[kApiPrefix.size()] == u'/');
    r.path = r.isApi ? r.rawPath.mid(kApiPrefix.size()) : r.rawPath;
    r.query = request.query();
    r.headers = request.headers();
    r.body = request.body();
    r.receivedAt = clock().now();
    const QByteArray contentType = r.header("content-type");
    if (!multipartBoundary(contentType).isEmpty()) {
        if (auto parts = parseMultipartForm(contentType, r.body)) {
            r.parts = std::move(*parts);
        } else {
            // A broken form is only marked here, so whoever answers the request can still see it
            // and decide what to reply.
            r.multipartMalformed = true;
        }
    } else if (!r.body.isEmpty() && (contentType.isEmpty() || isJsonType(contentType))) {
        // A body without a content type is tried as JSON too. Bodies of other types stay available
        // only as raw bytes.
        r.json = parseJson(r.body);
    }
    return r;
}

ServerReply LocalServer::answerFor(const ServerRequest &request, bool useOverrides)
{
    // A handler that throws (a test's override, a settings value of the wrong type) answers 500
    // instead of taking the process down.
    try {
        return route(request, useOverrides);
    } catch (const std::exception &e) {
        log(kLocalServerLogArea,
            request.describe() + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(kLocalServerLogArea, request.describe() + QStringLiteral(" failed"));
    }
    return ServerReply::failure(500, 500, QStringLiteral("Internal server error"));
}

ServerReply LocalServer::route(const ServerRequest &request, bool useOverrides)
{
    if (useOverrides) {
        // Goes from newest to oldest and stops at the first match. Removing an entry inside the
        // loop is harmless because the function returns right after it.
        for (qsizetype i = m_overrides.size() - 1; i >= 0; --i) {
            Override &o = m_overrides[i];
            if ((o.method != "*" && o.method != request.method) || !o.pattern.match(request.path)) {
                continue;
            }
            Handler handler = o.handler; // the override may go away below
            // Counted before the handler runs, so a handler that throws has still used up its
            // turn. With `times` 2, the first match leaves 1 and the second removes the override.
            if (o.remaining > 0 && --o.remaining == 0) {
                m_overrides.removeAt(i);
            }
            return handler(request);
        }
    }
    // An API path with no route ends here with a JSON 404 and is never looked up among the files.
    if (request.isApi) {
        if (std::optional<ServerReply> reply = m_routes.dispatch(request)) {
            return *reply;
        }
        return ServerReply::failure(404, 404, QStringLiteral("Not found"));
    }
    if (std::optional<ServerReply> file = fileFor(request)) {
        return *file;
    }
    return ServerReply::raw(404, "Not Found");
}

std::optional<ServerReply> LocalServer::fileFor(const ServerRequest &request) const
{
    if (request.method != "GET" && request.method != "HEAD") {
        return std::nullopt;
    }
    const QString path = QUrl::fromPercentEncoding(request.rawPath.toUtf8());
    // Files set by setFile win over the file source, which is asked only when the path is not
    // among them.
    if (auto it = m_files.constFind(path); it != m_files.cend()) {
        return fileReply(request, it->first, it->second);
    }
    if (m_fileSource) {
        if (auto file = m_fileSource(path)) {
            return fileReply(request, file->first, file->second);
        }
    }
    return std::nullopt;
}

// Answers 200 with the whole body, 206 with one range, or 416 when the range cannot be met. For
// 1000 bytes, "bytes=200-" gives 200 to 999, "bytes=-100" gives 900 to 999, and "bytes=0-4999" is
// cut to 0 to 999.
ServerReply fileReply(const ServerRequest &request, const QByteArray &body, const QByteArray &contentType)
{
    // Players seek by asking for one byte range ("bytes=START-END", "bytes=START-" or "bytes=-SUFFIX").
    const QByteArray range = request.header("range").trimmed();
    const qint64 size = body.size();
    // Several ranges at once are not split up; such a request gets the whole file, as does one
    // without a byte range.
    if (!range.startsWith("bytes=") || range.contains(',')) {
        return ServerReply::raw(200, body, contentType).withHeader("Accept-Ranges", "bytes");
    }
    const QByteArray spec = range.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    bool okFirst = true;
    bool okLast = true;
    qint64 first = 0;
    qint64 last = size - 1;
    if (dash < 0) {
        okFirst = false;
    } else if (dash == 0) {
        const qint64 suffix = spec.mid(1).toLongLong(&okLast);
        // A suffix longer than the file starts at 0, so the whole file is sent as the range.
        first = std::max<qint64>(0, size - suffix);
        okLast = okLast && suffix > 0;
    } else {
        first = spec.left(dash).toLongLong(&okFirst);
        if (dash + 1 < spec.size()) {
            last = std::min(size - 1, spec.mid(dash + 1).toLongLong(&okLast));
        }
    }
    // An empty file always ends here when a range is asked for, as no first byte lies below size
    // 0. The reply names the real size so that the client can ask again.
    if (!okFirst || !okLast || first < 0 || first >= size || last < first) {
        return ServerReply::raw(416, QByteArray())
            .withHeader("Content-Range", "bytes */" + QByteArray::number(size))
            .withHeader("Accept-Ranges", "bytes");
    }
    // Both ends are inclusive, hence the + 1: 200 to 299 is 100 bytes.
    return ServerReply::raw(206, body.mid(first, last - first + 1), contentType)
        .withHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) +
                                         '/' + QByteArray::number(size))
        .withHeader("Accept-Ranges", "bytes");
}

void LocalServer::perform(const ServerRequest &request, const ServerReply &reply, QTcpSocket *socket)
{
    // The socket may be deleted while a reply is held or delayed; the guard then turns null, and
    // `write` checks for that.
    QPointer<QTcpSocket> guard(socket);
    switch (reply.action()) {
    case ServerReply::Action::Drop:
        if (m_logging) {
            log(kLocalServerLogArea, request.describe() + QStringLiteral(" -> dropped"));
        }
        socket->abort();
        return;
    case ServerReply::Action::Hang:
        if (m_logging) {
            log(kLocalServerLogArea, request.describe() + QStringLiteral(" -> held"));
        }
        m_hanging.append(Hanging{request, guard});
        Q_EMIT requestHanging(request.index);
        return;
    case ServerReply::Action::Answer:
        break;
    }
    if (reply.delay() > Millis(0)) {
        // The request and the reply are captured by value, because the references passed in are
        // gone by the time the delay ends.
        Timer::singleShot(reply.delay(), socket,
                          [this, request, reply, guard] { write(request, reply, guard); });
        return;
    }
    write(request, reply, guard);
}

void LocalServer::write(const ServerRequest &request, const ServerReply &reply, QPointer<QTcpSocket> socket)
{
    // The client may have left in the meantime. Nothing is then written or logged.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    if (m_logging) {
        log(kLocalServerLogArea,
            request.describe() + QStringLiteral(" -> ") + QString::number(reply.status()));
    }
    QByteArray http = reply.toHttp();
    if (request.method == "HEAD") {
        // HEAD gets the same headers as GET without the body. The cut falls after the four bytes
        // of the blank line, which must stay to end the headers.
        http.truncate(http.indexOf("\r\n\r\n") + 4);
    }
    socket->write(http);
    if (request.header("connection").compare("close", Qt::CaseInsensitive) == 0) {
        // Closes only after the pending bytes are sent, unlike the abort used for dropped
        // requests.
        socket->disconnectFromHost();
    }
}

void LocalServer::acceptWebSockets()
{
    // One signal may stand for several waiting connections, so the loop runs until none is left.
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (auto handler = m_socketHandlers.constFind(socket->requestUrl().path());
            handler != m_socketHandlers.cend()) {
            (*handler)(std::move(socket));
            continue;
        }
        const QString token =
            QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        QString userId;
        // The token is resolved again although acceptsUpgrade has checked it, because the user id
        // is needed here and the token may have become invalid since. Without a resolver every
        // token is accepted and the user id stays empty.
        if (m_tokenResolver) {
            const std::optional<QString> user = m_tokenResolver(token);
            if (!user) {
                if (m_logging) {
                    log(kLocalServerLogArea, QStringLiteral("WebSocket refused: unknown token"));
                }
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid token"));
                // Ownership leaves the unique_ptr so that the socket is deleted from the event
                // loop and not in the middle of closing.
                socket.release()->deleteLater();
                continue;
            }
            userId = *user;
        }
        auto *session = new WsSession(std::move(socket), userId, this);
        // Sessions stay in this list after they close, which is why the push functions and
        // openSessions test isOpen.
        m_sessions.append(session);
        connect(session, &WsSession::frameReceived, this,
                [this, session](const Json &frame) { Q_EMIT frameReceived(session, frame); });
        if (m_logging) {
            log(kLocalServerLogArea,
                QStringLiteral("WebSocket session %1 opened (user %2)").arg(session->id()).arg(userId));
            connect(session, &WsSession::closed, this, [session] {
                log(kLocalServerLogArea, QStringLiteral("WebSocket session %1 closed").arg(session->id()));
            });
        }
        // Emitted last, when the session is already listed and its frames are connected, so a
        // listener can push to it at once.
        Q_EMIT sessionOpened(session);
    }
}

} // namespace nimbrel::server
