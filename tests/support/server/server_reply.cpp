/*
 * Builds replies as plain values and writes them out as HTTP/1.1 bytes. The enveloped replies pass
 * down one chain: ok and failure call envelope, which calls json, so the body's shape is decided
 * in one place. The drop and hang replies set only the action and keep the default status 200 with
 * an empty body, so look at action() before using toHttp().
 */
#include "support/server/server_reply.h"
#include <core/utils/json.h>

#include <QHash>

namespace nimbrel::server {
namespace {

const QString kSuccessMessage = QStringLiteral("success");

} // namespace

QByteArray reasonPhrase(int status)
{
    static const QHash<int, QByteArray> phrases = {
        {200, "OK"},
        {201, "Created"},
        {204, "No Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {304, "Not Modified"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {413, "Payload Too Large"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {418, "I'm a teapot"},
        {422, "Unprocessable Entity"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    return phrases.value(status, "Unknown");
}

ServerReply ServerReply::ok(Json data)
{
    return envelope(0, kSuccessMessage, std::move(data));
}

ServerReply ServerReply::envelope(qint64 code, const QString &message, Json data, int status)
{
    Json body = Json::object();
    body["code"] = code;
    body["message"] = message;
    body["data"] = std::move(data);
    return json(body, status);
}

ServerReply ServerReply::failure(int status, qint64 code, const QString &message)
{
    // Null data still leaves a "data" key in the body, so refusals have the same three keys as
    // successes.
    return envelope(code, message, nullptr, status);
}

ServerReply ServerReply::signInRequired()
{
    return failure(401, 401, QStringLiteral("Your session has ended. Please sign in again."));
}

ServerReply ServerReply::json(const Json &body, int status)
{
    ServerReply r;
    r.m_status = status;
    r.m_body = dumpJson(body);
    return r;
}

ServerReply ServerReply::raw(int status, QByteArray body, QByteArray contentType)
{
    ServerReply r;
    r.m_status = status;
    r.m_body = std::move(body);
    r.m_contentType = std::move(contentType);
    return r;
}

ServerReply ServerReply::drop()
{
    ServerReply r;
    r.m_action = Action::Drop;
    return r;
}

ServerReply ServerReply::hang()
{
    ServerReply r;
    r.m_action = Action::Hang;
    return r;
}

// Changes this reply and returns a reference to it, so a chain that starts from a temporary must
// end in a ServerReply value; a kept reference would dangle after the statement.
ServerReply &&ServerReply::after(Millis delay) &&
{
    m_delay = delay;
    return std::move(*this);
}

ServerReply &&ServerReply::withHeader(QByteArray name, QByteArray value) &&
{
    // Adds without replacing: a name given twice is sent twice.
    m_headers.append({std::move(name), std::move(value)});
    return std::move(*this);
}

QByteArray ServerReply::toHttp() const
{
    QByteArray out;
    // Room for a usual head; longer headers only make the array grow.
    out.reserve(m_body.size() + 256);
    out += "HTTP/1.1 " + QByteArray::number(m_status) + ' ' + reasonPhrase(m_status) + "\r\n";
    bool hasContentType = false;
    for (const auto &[name, value] : m_headers) {
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            continue; // always computed from the body
        }
        // A content type among the added headers takes the place of m_contentType, so the two are
        // not both sent.
        hasContentType = hasContentType || name.compare("content-type", Qt::CaseInsensitive) == 0;
        out += name + ": " + value + "\r\n";
    }
    if (!hasContentType && !m_contentType.isEmpty()) {
        out += "Content-Type: " + m_contentType + "\r\n";
    }
    // Counts bytes, not characters; the empty line after it ends the head.
    out += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n";
    out += m_body;
    return out;
}

} // namespace nimbrel::server
