#pragma once

// One HTTP round trip on a QNetworkAccessManager, with the three timeouts of a REST call and the
// outcome sorted into the kinds the client reports:
//
//   HttpOutcome out = co_await sendHttp(nam, request, "GET", {}, {.connect = 30s, .receive = 30s});
//   if (out.failure == TransportFailure::ReceiveTimeout) ...
//
// QNetworkAccessManager has only a whole-transfer timeout, so the phases are timed here, through
// the application clock:
//  - connect: from the start until the connection is up (TLS done, or the first byte of the request
//    written);
//  - send: while the request is written, restarted by every bit of upload progress (a large upload
//    that keeps moving never times out; one that stalls does);
//  - receive: from the request's last byte until the reply ends, restarted by every bit of the
//    reply that arrives.
// A phase without a duration is not timed.

#include "core/utils/clock.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <variant>

class QHttpMultiPart;
class QNetworkAccessManager;

namespace nimbrel {

enum class TransportFailure {
    None,
    ConnectionTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    BadResponse, // a reply with a status outside 200-299
    Cancelled,   // aborted from outside (the client was disposed)
    ConnectionError,
    Unclassified,
    ReplyTooLarge, // the reply passed the size limit; it was aborted and nothing of it is kept
};

QString transportFailureName(TransportFailure failure);

struct HttpTimeouts {
    std::optional<Millis> connect;
    std::optional<Millis> send;
    std::optional<Millis> receive;
};

struct HttpOutcome {
    TransportFailure failure = TransportFailure::None;
    int status = 0; // the HTTP status when a reply came, else 0
    QByteArray body;
    QString error;              // what went wrong, for logs; empty on success
    bool socketFailure = false; // an unclassified failure of the connection itself
    // How often the request went out: the network layer re-sends by itself once into a connection
    // the server closed, so a failed exchange may have reached the server twice.
    int sends = 0;

    bool ok() const { return failure == TransportFailure::None; }
};

// No body, bytes, or a multipart form (taken over: it is deleted with the reply).
using HttpBody = std::variant<std::monostate, QByteArray, QHttpMultiPart *>;

// Sends the request and waits for its end. Never throws. Aborting the reply from outside (for
// example through QNetworkAccessManager's children) ends it as Cancelled. A reply that announces or
// reaches more than `maxReplyBytes` is aborted as soon as that shows and ends as ReplyTooLarge.
QCoro::Task<HttpOutcome> sendHttp(QNetworkAccessManager &nam, QNetworkRequest request, QByteArray verb,
                                  HttpBody body, HttpTimeouts timeouts,
                                  std::optional<qint64> maxReplyBytes = std::nullopt);

} // namespace nimbrel
