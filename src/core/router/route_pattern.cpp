/*
 * Splits a pattern into literal and parameter segments once, then uses them both ways:
 * matchPrefix() reads parameters out of a path and fill() writes them into one. Literals are
 * compared in their encoded form, while parameter values are decoded on matching and encoded on
 * filling, so a value survives the round trip.
 */
#include "core/router/route_pattern.h"

#include <QUrl>

namespace nimbrel {

RoutePattern::RoutePattern(QStringView pattern)
    : m_pattern(pattern.toString())
{
    for (const QString &segment : segmentsOf(pattern)) {
        if (segment.startsWith(QLatin1Char(':'))) {
            m_segments.append({segment.mid(1), true});
        } else {
            m_segments.append({segment, false});
        }
    }
}

std::optional<RoutePattern::Match> RoutePattern::matchPrefix(const QStringList &segments, int offset) const
{
    // Keeps the at() calls below within the list.
    if (offset + m_segments.size() > segments.size()) {
        return std::nullopt;
    }
    Match match;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const QString &actual = segments.at(offset + i);
        const Segment &expected = m_segments.at(i);
        if (expected.parameter) {
            match.parameters.insert(expected.text, QUrl::fromPercentEncoding(actual.toUtf8()));
        } else if (actual != expected.text) {
            return std::nullopt;
        }
    }
    // Segments left over are no failure; the caller compares the count with the path.
    // "/group/:groupId" on "group", "7", "profile" consumes 2, and "/" consumes 0.
    match.consumed = int(m_segments.size());
    return match;
}

std::optional<QString> RoutePattern::fill(const QHash<QString, QString> &parameters) const
{
    QString path;
    for (const Segment &segment : m_segments) {
        path += QLatin1Char('/');
        if (!segment.parameter) {
            path += segment.text;
            continue;
        }
        const auto it = parameters.constFind(segment.text);
        // An empty value would leave an empty segment, which normalising drops, so the path would
        // no longer fit this pattern.
        if (it == parameters.constEnd() || it->isEmpty()) {
            return std::nullopt;
        }
        // A "/" in the value is encoded as well: "a/b" becomes "a%2Fb" and stays one segment.
        path += QString::fromLatin1(QUrl::toPercentEncoding(*it));
    }
    return path.isEmpty() ? QStringLiteral("/") : path;
}

QString RoutePattern::join(QStringView parent, QStringView child)
{
    // An absolute child stands alone and ignores the parent.
    if (child.startsWith(QLatin1Char('/'))) {
        return child.toString();
    }
    QString joined = parent.toString();
    if (!joined.endsWith(QLatin1Char('/'))) {
        joined += QLatin1Char('/');
    }
    return joined + child.toString();
}

QStringList RoutePattern::segmentsOf(QStringView path)
{
    QStringList out;
    for (QStringView segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        out.append(segment.toString());
    }
    return out;
}

QStringList RoutePattern::parameterNames() const
{
    QStringList names;
    for (const Segment &segment : m_segments) {
        if (segment.parameter) {
            names.append(segment.text);
        }
    }
    return names;
}

} // namespace nimbrel
