#pragma once

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

namespace nimbrel::server {

// What the server does with one request: answer (optionally after a delay on the application
// clock), drop the connection without an answer, or hold the request open until the test releases
// it.
//
//   ServerReply::ok({{"token", "t"}})                     // 200 {"code":0,"message":"success","data":{...}}
//   ServerReply::envelope(40301, u"verify first"_s)       // 200 with a business code
//   ServerReply::failure(500, 500, u"boom"_s)             // HTTP 500 with an envelope body
//   ServerReply::raw(502, "Bad Gateway", "text/plain")    // any body
//   ServerReply::ok().after(2s)                           // answered 2 s later (a manual clock holds it)
//   ServerReply::drop()                                   // the connection is closed, nothing answered
//                                                         // (QNetworkAccessManager re-sends such a
//                                                         // request once: expect it twice)
//   ServerReply::hang()                                   // held until LocalServer::releaseHanging()
class ServerReply {
public:
    enum class Action { Answer, Drop, Hang };

    ServerReply() = default;

    static ServerReply ok(Json data = nullptr);
    static ServerReply envelope(qint64 code, const QString &message, Json data = nullptr, int status = 200);
    static ServerReply failure(int status, qint64 code, const QString &message);
    // HTTP 401 for a request without a valid sign-in, said in words a user can act on (clients
    // show a refusal's message as it comes).
    static ServerReply signInRequired();
    static ServerReply json(const Json &body, int status = 200);
    static ServerReply raw(int status, QByteArray body, QByteArray contentType = "text/plain; charset=utf-8");
    static ServerReply drop();
    static ServerReply hang();

    ServerReply &&after(Millis delay) &&;
    ServerReply &&withHeader(QByteArray name, QByteArray value) &&;

    Action action() const { return m_action; }
    int status() const { return m_status; }
    const QByteArray &body() const { return m_body; }
    const QByteArray &contentType() const { return m_contentType; }
    const QList<QPair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    Millis delay() const { return m_delay; }

    // The full HTTP/1.1 response: status line, headers (with Content-Length) and body.
    QByteArray toHttp() const;

private:
    Action m_action = Action::Answer;
    int m_status = 200;
    QByteArray m_body;
    QByteArray m_contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> m_headers;
    Millis m_delay{0};
};

// The reason phrase of an HTTP status ("Not Found"); "Unknown" for statuses without one.
QByteArray reasonPhrase(int status);

} // namespace nimbrel::server

Q_DECLARE_METATYPE(nimbrel::server::ServerReply)
