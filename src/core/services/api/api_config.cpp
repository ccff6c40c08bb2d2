/*
 * Works out where the server is and builds the REST, WebSocket and media addresses from that one
 * origin. The origin comes from the environment variable when it holds a usable host, else from
 * the build setting, and is cached per thread until the variable's bytes change. The public
 * methods only append to this origin or swap its scheme, so an address they build follows a change
 * of the variable on the next call.
 */
#include "core/services/api/api_config.h"

#include "build_info.h"
#include "core/utils/log.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QLatin1String kApiBasePath("/api/v1");
constexpr QLatin1String kWebSocketPath("/ws");

// The origin written by a host setting: "host", "host:port", "http://host:port" or "https://host".
// Anything else gives none.
std::optional<QString> originOf(const QString &setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(text.contains(u"://"_s) ? text : u"https://"_s + text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http"_s && scheme != u"https"_s)) {
        return std::nullopt;
    }
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host());
    const int defaultPort = scheme == u"https"_s ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort) {
        origin.setPort(url.port());
    }
    return origin.toString(QUrl::FullyEncoded);
}

// The origin for the present environment, worked out again only when the variable changes.
const QString &currentOrigin()
{
    struct Cache {
        bool filled = false;
        QByteArray setting;
        QString origin;
    };
    // One cache per thread needs no lock. The returned reference points into it and changes with
    // the next refill, so callers build their own strings from it.
    thread_local Cache cache;

    const QByteArray setting = qgetenv(ApiConfig::kApiHostVariable);
    if (cache.filled && cache.setting == setting) {
        return cache.origin;
    }
    std::optional<QString> origin;
    if (!setting.trimmed().isEmpty()) {
        origin = originOf(QString::fromUtf8(setting));
        if (!origin) {
            log(u"API", u"Ignoring %1: not a host, host:port or http(s) address"_s.arg(
                            QLatin1String(ApiConfig::kApiHostVariable)));
        }
    }
    if (!origin) {
        origin = originOf(QStringLiteral(NIMBREL_DEFAULT_API_HOST));
    }
    cache = {true, setting, origin.value_or(QString())};
    return cache.origin;
}

bool isLoopbackHost(const QString &host)
{
    return host == u"localhost"_s || host == u"127.0.0.1"_s;
}

} // namespace

QString ApiConfig::apiOrigin()
{
    return currentOrigin();
}

QString ApiConfig::apiBaseUrl()
{
    return currentOrigin() + kApiBasePath;
}

QString ApiConfig::wsUrl()
{
    QString origin = currentOrigin();
    if (origin.startsWith(u"http"_s)) {
        origin.replace(0, 4, u"ws"_s);
    }
    return origin + kApiBasePath + kWebSocketPath;
}

QString ApiConfig::getMediaUrl(const QString &reference)
{
    if (reference.isEmpty()) {
        return QString();
    }
    if (!reference.startsWith(u"http://"_s) && !reference.startsWith(u"https://"_s)) {
        return currentOrigin() + (reference.startsWith(u'/') ? reference : u'/' + reference);
    }
    const QUrl url(reference, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty() || !isLoopbackHost(url.host())) {
        return reference;
    }
    // Path and query are taken fully encoded, so escapes such as "%20" survive the move to the
    // other origin.
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(u'/')) {
        path.prepend(u'/');
    }
    QString out = currentOrigin() + path;
    const QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) {
        out += u'?' + query;
    }
    return out;
}

QString ApiConfig::getMediaUrl(const std::optional<QString> &reference)
{
    return reference ? getMediaUrl(*reference) : QString();
}

} // namespace nimbrel
