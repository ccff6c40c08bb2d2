/*
 * Looks things up in a received request, where a missing header, query value or part gives an
 * empty result or null instead of an error.
 */
#include "support/server/server_request.h"

namespace nimbrel::server {

QByteArray ServerRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QString ServerRequest::bearerToken() const
{
    const QByteArray value = header("authorization").trimmed();
    constexpr QByteArrayView kScheme = "bearer ";
    // Checked before first(), which needs that many bytes: "Bearer " without a token is trimmed to
    // 6 bytes and stops here.
    if (value.size() <= kScheme.size() ||
        QByteArrayView(value).first(kScheme.size()).compare(kScheme, Qt::CaseInsensitive) != 0) {
        return {};
    }
    return QString::fromUtf8(value.mid(kScheme.size()).trimmed());
}

QString ServerRequest::queryValue(const QString &key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

const MultipartPart *ServerRequest::part(const QString &name) const
{
    for (const MultipartPart &p : parts) {
        if (p.name == name) {
            // Points into this request's own list, so it must not outlive the request.
            return &p;
        }
    }
    return nullptr;
}

QString ServerRequest::describe() const
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

} // namespace nimbrel::server
