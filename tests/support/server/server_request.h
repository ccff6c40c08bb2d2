#pragma once

#include <core/utils/json.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace nimbrel::server {

// One part of a multipart/form-data body.
struct MultipartPart {
    QString name;     // the form field name
    QString fileName; // empty for plain fields
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray data;

    QString text() const { return QString::fromUtf8(data); }
};

// A request as the server received it, kept in the server's log for tests to assert on.
struct ServerRequest {
    qint64 index = 0;   // position in the server's log, from 0
    QByteArray method;  // "GET", "POST", ...
    QString rawPath;    // the URL path exactly as sent (percent-encoded), "/api/v1/chat/list"
    QString path;       // rawPath without the API prefix for API requests ("/chat/list"), else rawPath
    bool isApi = false; // the path is under "/api/v1"
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::optional<Json> json;        // the body parsed as JSON, when it is JSON
    QList<MultipartPart> parts;      // the parts of a multipart/form-data body
    bool multipartMalformed = false; // declared multipart but unreadable
    QDateTime receivedAt;

    // Header value by case-insensitive name; empty when absent.
    QByteArray header(QByteArrayView name) const;
    // The token of an "Authorization: Bearer <token>" header; empty when absent.
    QString bearerToken() const;
    // A query value by key (decoded); empty when absent.
    QString queryValue(const QString &key) const;
    // The first multipart part with that field name, if any.
    const MultipartPart *part(const QString &name) const;
    // "GET /chat/list" (the API path), for messages.
    QString describe() const;
};

} // namespace nimbrel::server
