/*
 * Matches a request path against a route pattern segment by segment and collects the named parts.
 * The path is split before it is decoded, so an encoded slash stays inside its segment.
 */
#include "support/server/route_pattern.h"

#include <QUrl>

namespace nimbrel::server {
namespace {

const QString kWildcard = QStringLiteral("*");

QStringList segmentsOf(const QString &path)
{
    QStringList segments = path.split(QLatin1Char('/'));
    if (!segments.isEmpty() && segments.first().isEmpty()) {
        // "/a/b" splits into "", "a" and "b", and the empty first part is dropped. A trailing
        // slash still leaves an empty last segment.
        segments.removeFirst(); // the leading "/"
    }
    return segments;
}

QString decoded(const QString &segment)
{
    return QUrl::fromPercentEncoding(segment.toUtf8());
}

} // namespace

RoutePattern::RoutePattern(const QString &pattern)
    : m_text(pattern)
    , m_segments(segmentsOf(pattern))
{
}

std::optional<RoutePattern::Params> RoutePattern::match(const QString &encodedPath) const
{
    const QStringList path = segmentsOf(encodedPath);
    Params params;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const QString &expected = m_segments[i];
        // Tested before the length check, so a final "*" also matches when nothing is left.
        // Otherwise it takes the rest, slashes included.
        if (expected == kWildcard && i == m_segments.size() - 1) {
            params.insert(kWildcard, decoded(path.mid(i).join(QLatin1Char('/'))));
            return params;
        }
        if (i >= path.size()) {
            return std::nullopt;
        }
        if (expected.startsWith(QLatin1Char(':'))) {
            if (path[i].isEmpty()) {
                return std::nullopt;
            }
            params.insert(expected.mid(1), decoded(path[i]));
        } else if (decoded(path[i]) != expected) {
            return std::nullopt;
        }
    }
    // Refuses a path with segments beyond the pattern's end.
    if (path.size() != m_segments.size()) {
        return std::nullopt;
    }
    return params;
}

} // namespace nimbrel::server
