/*
 * Runs one HTTP request as a coroutine and sorts its end into a single outcome. sendHttp starts
 * the reply and attaches two observers to it, one for the phase timeouts and one for the size
 * limit, then sleeps until the reply finishes or is destroyed. The observers deliver no result
 * themselves: they record why they gave up and queue an abort, which Qt reports as a plain
 * cancellation. classify then reads their records to tell a timeout or an oversized reply from a
 * real cancellation, so both must outlive the wait.
 */
#include "core/services/api/http_exchange.h"

#include "core/utils/pending_result.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kFirstSuccessStatus = 200;
constexpr int kLastSuccessStatus = 299;

// Follows one reply through its phases and aborts it when a phase outlasts its timeout.
class ReplyTimeouts : public QObject {
public:
    // The phase only moves forward, and may skip Sending: a request without a body goes from
    // Connecting straight to Receiving.
    enum class Phase { Connecting, Sending, Receiving };

    ReplyTimeouts(QNetworkReply *reply, const HttpTimeouts &timeouts, bool hasBody)
        : m_reply(reply)
        , m_timeouts(timeouts)
    {
        connect(&m_timer, &Timer::timeout, this, [this] { expire(); });
        // Only TLS connections emit this. Plain HTTP leaves Connecting on requestSent, upload
        // progress or the first sign of a reply.
        connect(reply, &QNetworkReply::encrypted, this, [this] { connected(); });
        // requestSent comes once the request has started to go out; a body may still be on its way,
        // and only the upload progress tells when its last byte has left.
        connect(reply, &QNetworkReply::requestSent, this, [this, hasBody] {
            if (hasBody) {
                connected();
            } else {
                receiving();
            }
        });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            // Zero bytes sent proves no connection, and late progress must not extend the receive
            // timeout. For a 1000-byte body, progress of 400 restarts the send timeout and 1000
            // starts the receive phase; with an unknown total, the phase stays Sending until the
            // reply shows itself.
            if (sent <= 0 || m_phase == Phase::Receiving) {
                return;
            }
            connected();
            if (total > 0 && sent >= total) {
                receiving();
            } else {
                restart();
            }
        });
        // A server may answer before the upload is complete, so any sign of a reply ends the
        // earlier phases.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { receiving(); });
        connect(reply, &QNetworkReply::downloadProgress, this, [this] { receiving(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { receiving(); });
        restart();
    }

    Phase phase() const { return m_phase; }
    TransportFailure expired() const { return m_expired; }
    void stop() { m_timer.stop(); }

private:
    void connected()
    {
        if (m_phase == Phase::Connecting) {
            m_phase = Phase::Sending;
            restart();
        }
    }

    // Unlike connected(), this restarts the timer on every call. With a 30 s receive timeout, data
    // arriving at 29 s moves the deadline to 59 s.
    void receiving()
    {
        m_phase = Phase::Receiving;
        restart();
    }

    std::optional<Millis> currentTimeout() const
    {
        switch (m_phase) {
        case Phase::Connecting:
            return m_timeouts.connect;
        case Phase::Sending:
            return m_timeouts.send;
        case Phase::Receiving:
            return m_timeouts.receive;
        }
        return std::nullopt;
    }

    void restart()
    {
        // After an expiry the timer stays off, so signals arriving before the queued abort runs
        // cannot lead to a second expiry that overwrites the reason.
        if (m_expired != TransportFailure::None) {
            return;
        }
        if (const auto timeout = currentTimeout()) {
            m_timer.start(*timeout);
        } else {
            // An untimed phase must also stop the timer of the phase before it, which would
            // otherwise fire and be blamed on the new phase.
            m_timer.stop();
        }
    }

    // Records the reason by the current phase before asking for the abort, because classify has
    // nothing else to tell a timeout by. If the reply still completes before the abort runs, it
    // carries no cancellation error and keeps its normal result.
    void expire()
    {
        switch (m_phase) {
        case Phase::Connecting:
            m_expired = TransportFailure::ConnectionTimeout;
            break;
        case Phase::Sending:
            m_expired = TransportFailure::SendTimeout;
            break;
        case Phase::Receiving:
            m_expired = TransportFailure::ReceiveTimeout;
            break;
        }
        // Aborting finishes the reply at once, which resumes the waiting coroutine; do it from the
        // event loop, not from inside this object's own timer.
        QMetaObject::invokeMethod(
            m_reply, [reply = m_reply] { reply->abort(); }, Qt::QueuedConnection);
    }

    QNetworkReply *m_reply;
    HttpTimeouts m_timeouts;
    Timer m_timer;
    Phase m_phase = Phase::Connecting;
    TransportFailure m_expired = TransportFailure::None;
};

// Verbs are compared exactly, in upper case; one without its own call here, such as PATCH, goes
// out as a custom request. A multipart form becomes a child of the reply because Qt does not take
// it over, and it must live until the upload ends.
QNetworkReply *startReply(QNetworkAccessManager &nam, const QNetworkRequest &request, const QByteArray &verb,
                          HttpBody &body)
{
    if (auto *multipart = std::get_if<QHttpMultiPart *>(&body)) {
        QNetworkReply *reply = verb == "PUT"    ? nam.put(request, *multipart)
                               : verb == "POST" ? nam.post(request, *multipart)
                                                : nam.sendCustomRequest(request, verb, *multipart);
        (*multipart)->setParent(reply);
        return reply;
    }
    if (const auto *bytes = std::get_if<QByteArray>(&body)) {
        return verb == "PUT"    ? nam.put(request, *bytes)
               : verb == "POST" ? nam.post(request, *bytes)
                                : nam.sendCustomRequest(request, verb, *bytes);
    }
    if (verb == "GET") {
        return nam.get(request);
    }
    if (verb == "DELETE") {
        return nam.deleteResource(request);
    }
    if (verb == "POST") {
        return nam.post(request, QByteArray());
    }
    if (verb == "PUT") {
        return nam.put(request, QByteArray());
    }
    return nam.sendCustomRequest(request, verb);
}

// Errors of a reply that never reached a status.
HttpOutcome classifyNetworkError(QNetworkReply::NetworkError error, ReplyTimeouts::Phase phase)
{
    HttpOutcome out;
    // The same socket error means different things before and after a connection was seen, so the
    // phase decides between them.
    const bool beforeConnection = phase == ReplyTimeouts::Phase::Connecting;
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        out.failure = TransportFailure::BadCertificate;
        break;
    case QNetworkReply::TimeoutError:
        out.failure =
            beforeConnection ? TransportFailure::ConnectionTimeout : TransportFailure::ReceiveTimeout;
        break;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        out.failure = TransportFailure::ConnectionError;
        break;
    // Once connected, the server may already have received the request, so the failure is marked
    // as a socket failure instead of a connection error.
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::UnknownNetworkError:
        if (beforeConnection) {
            out.failure = TransportFailure::ConnectionError;
        } else {
            out.failure = TransportFailure::Unclassified;
            out.socketFailure = true;
        }
        break;
    default:
        out.failure = TransportFailure::Unclassified;
        break;
    }
    return out;
}

// Aborts a reply once it announces or delivers more than the limit.
class ReplySizeLimit : public QObject {
public:
    ReplySizeLimit(QNetworkReply *reply, std::optional<qint64> maxBytes)
        : m_reply(reply)
        , m_maxBytes(maxBytes)
    {
        // Without a limit nothing is connected, so the handlers below can dereference m_maxBytes
        // unchecked.
        if (!m_maxBytes) {
            return;
        }
        // The announced length allows an abort before the body arrives; the progress check covers
        // replies that announce none. With a limit of 1000, exactly 1000 bytes pass and 1001 do
        // not.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > *m_maxBytes) {
                exceed();
            }
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            if (received > *m_maxBytes) {
                exceed();
            }
        });
    }

    bool exceeded() const { return m_exceeded; }

private:
    void exceed()
    {
        if (m_exceeded) {
            return;
        }
        m_exceeded = true;
        // From the event loop, not from inside the reply's own signal.
        QMetaObject::invokeMethod(
            m_reply, [reply = m_reply] { reply->abort(); }, Qt::QueuedConnection);
    }

    QNetworkReply *m_reply;
    std::optional<qint64> m_maxBytes;
    bool m_exceeded = false;
};

// The order of the checks matters. The size limit comes first because its abort would otherwise
// read as Cancelled. The status comes before the general error because Qt also sets an error for a
// 404, which must end as BadResponse.
HttpOutcome classify(QNetworkReply &reply, const ReplyTimeouts &timeouts, const ReplySizeLimit &limit)
{
    const QNetworkReply::NetworkError error = reply.error();
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();

    HttpOutcome out;
    if (limit.exceeded()) {
        // Whatever arrived of it is dropped unread, even when it finished before the abort.
        out.failure = TransportFailure::ReplyTooLarge;
    } else if (error == QNetworkReply::OperationCanceledError) {
        out.failure =
            timeouts.expired() != TransportFailure::None ? timeouts.expired() : TransportFailure::Cancelled;
    } else if (status > 0 && (status < kFirstSuccessStatus || status > kLastSuccessStatus)) {
        out.failure = TransportFailure::BadResponse;
    } else if (error != QNetworkReply::NoError) {
        // A success status whose body was cut off counts as a broken connection, never as data.
        out = classifyNetworkError(error, timeouts.phase());
    }
    // Set only now, because classifyNetworkError replaces the whole outcome. It is 0 when no
    // status arrived.
    out.status = status;
    // The body of an error status is kept too, so the caller can read what the server said; other
    // failures leave it empty.
    if (out.failure == TransportFailure::None || out.failure == TransportFailure::BadResponse) {
        out.body = reply.readAll();
    }
    if (!out.ok()) {
        out.error = out.failure == TransportFailure::BadResponse
                        ? u"HTTP status %1"_s.arg(status)
                        : u"%1 (%2)"_s.arg(transportFailureName(out.failure), reply.errorString());
    }
    return out;
}

} // namespace

// The name becomes part of HttpOutcome::error, followed by Qt's own text in brackets.
QString transportFailureName(TransportFailure failure)
{
    switch (failure) {
    case TransportFailure::None:
        return u"none"_s;
    case TransportFailure::ConnectionTimeout:
        return u"connection timeout"_s;
    case TransportFailure::SendTimeout:
        return u"send timeout"_s;
    case TransportFailure::ReceiveTimeout:
        return u"receive timeout"_s;
    case TransportFailure::BadCertificate:
        return u"bad certificate"_s;
    case TransportFailure::BadResponse:
        return u"bad response"_s;
    case TransportFailure::Cancelled:
        return u"cancelled"_s;
    case TransportFailure::ConnectionError:
        return u"connection error"_s;
    case TransportFailure::Unclassified:
        return u"unclassified"_s;
    case TransportFailure::ReplyTooLarge:
        return u"reply too large"_s;
    }
    return u"unknown"_s;
}

QCoro::Task<HttpOutcome> sendHttp(QNetworkAccessManager &nam, QNetworkRequest request, QByteArray verb,
                                  HttpBody body, HttpTimeouts timeouts, std::optional<qint64> maxReplyBytes)
{
    // The phases are timed here; HTTP/1.1 reports each of them (requestSent, progress).
    request.setTransferTimeout(0);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    // Empty bytes count as no body: no upload progress would follow to move the phase on from
    // Sending.
    const bool hasBody = std::holds_alternative<QHttpMultiPart *>(body) ||
                         (std::holds_alternative<QByteArray>(body) && !std::get<QByteArray>(body).isEmpty());
    // Becomes null if the reply is deleted during the wait, for example together with its manager.
    const QPointer<QNetworkReply> reply = startReply(nam, request, verb, body);
    ReplyTimeouts phases(reply, timeouts, hasBody);
    const ReplySizeLimit limit(reply, maxReplyBytes);
    int sends = 0;
    QObject::connect(reply, &QNetworkReply::requestSent, &phases, [&sends] { ++sends; });
    PendingResult<bool> ended;
    // The handlers hold copies that complete the same wait. Using phases as context disconnects
    // them when this coroutine ends.
    QObject::connect(reply, &QNetworkReply::finished, &phases, [ended]() mutable { ended.complete(true); });
    QObject::connect(reply, &QObject::destroyed, &phases, [ended]() mutable { ended.complete(true); });
    // A reply that has already finished will not signal again, and waiting for it would never end.
    if (!reply->isFinished()) {
        co_await ended;
    }
    phases.stop();

    if (!reply) {
        co_return HttpOutcome{
            TransportFailure::Cancelled, 0, {}, u"cancelled (the request was dropped)"_s, false};
    }
    HttpOutcome out = classify(*reply, phases, limit);
    out.sends = sends;
    // Deleted later, not at once, because this code may be running inside the reply's own finished
    // signal.
    reply->deleteLater();
    co_return out;
}

} // namespace nimbrel
