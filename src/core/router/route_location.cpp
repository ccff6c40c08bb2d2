/*
 * Turns link text into a normalised path with decoded query pairs, and back into text. The
 * constructor normalises the path it is given, so locations that differ only in extra slashes
 * compare equal. The query is held decoded and encoded again by toString(), while the path stays
 * encoded throughout.
 */
#include "core/router/route_location.h"

#include <QByteArray>
#include <QUrl>

namespace nimbrel {
namespace {

QString decodeFormComponent(QStringView text)
{
    // "+" has to go before the percent-decoding, or an encoded plus would become a space too:
    // "a%2Bb+c" gives "a+b c".
    QString plus = text.toString();
    plus.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(plus.toUtf8());
}

} // namespace

RouteLocation::RouteLocation(QString path, RouteQuery query)
    : m_path(normalisePath(path))
    , m_query(std::move(query))
{
}

RouteLocation RouteLocation::parse(QStringView location)
{
    // The fragment is cut first, so a "?" behind the "#" does not start a query.
    if (const qsizetype hash = location.indexOf(QLatin1Char('#')); hash >= 0) {
        location = location.left(hash);
    }
    const qsizetype mark = location.indexOf(QLatin1Char('?'));
    const QStringView pathPart = mark < 0 ? location : location.left(mark);
    RouteQuery query;
    if (mark >= 0) {
        const QStringView queryPart = location.mid(mark + 1);
        for (QStringView pair : queryPart.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            // Only the first "=" splits: "a=b=c" gives the key "a" and the value "b=c".
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            const QStringView key = eq < 0 ? pair : pair.left(eq);
            const QStringView value = eq < 0 ? QStringView() : pair.mid(eq + 1);
            query.append({decodeFormComponent(key), decodeFormComponent(value)});
        }
    }
    return RouteLocation(pathPart.toString(), std::move(query));
}

QString RouteLocation::normalisePath(QStringView path)
{
    QString out;
    out.reserve(path.size() + 1);
    // "//chat/42/" becomes "/chat/42"; "." and ".." are kept as ordinary segments.
    for (QStringView segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        out += QLatin1Char('/');
        out += segment;
    }
    return out.isEmpty() ? QStringLiteral("/") : out;
}

QString RouteLocation::encodeQueryComponent(QStringView text)
{
    static const QByteArray kUnreserved = QByteArrayLiteral("-._*");
    // Spaces are spared here so that they can become "+" next; a literal "+" is already "%2B" by
    // then, so the two stay distinct.
    QByteArray encoded = text.toUtf8().toPercentEncoding(kUnreserved + ' ');
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
}

QString RouteLocation::encodeQuery(const RouteQuery &query)
{
    QString out;
    for (const auto &[key, value] : query) {
        if (!out.isEmpty()) {
            out += QLatin1Char('&');
        }
        out += encodeQueryComponent(key) + QLatin1Char('=') + encodeQueryComponent(value);
    }
    return out;
}

std::optional<QString> RouteLocation::queryValue(QStringView key) const
{
    // Searching from the back lets the last duplicate win. A key with an empty value is still
    // found, unlike a missing key.
    for (auto it = m_query.crbegin(); it != m_query.crend(); ++it) {
        if (it->first == key) {
            return it->second;
        }
    }
    return std::nullopt;
}

QString RouteLocation::toString() const
{
    if (m_query.isEmpty()) {
        return m_path;
    }
    return m_path + QLatin1Char('?') + encodeQuery(m_query);
}

} // namespace nimbrel
