#pragma once

// A location of the route table: a path and an optional query, as written in links and pushes.
//
//   const RouteLocation loc = RouteLocation::parse(u"/chat/42?name=Ann+Lee&type=group");
//   loc.path();                   // "/chat/42"
//   loc.queryValue(u"name");      // "Ann Lee"
//   RouteLocation(u"/user/7"_s, {{u"name"_s, u"A B"_s}}).toString();   // "/user/7?name=A+B"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace nimbrel {

using RouteQuery = QList<std::pair<QString, QString>>;

class RouteLocation {
public:
    RouteLocation() = default;
    // The path is normalised (see normalisePath); the query is kept in its order.
    explicit RouteLocation(QString path, RouteQuery query = {});

    // Splits at the first "?" (a "#" fragment is dropped) and decodes the query as a form: "+" is a
    // space, "%XX" sequences are decoded as UTF-8, a key without "=" has the empty value. The path
    // stays encoded: path parameters are decoded one segment at a time when a route matches, so an
    // encoded "/" inside an id never splits it.
    static RouteLocation parse(QStringView location);

    // "/" for an empty path; one leading "/", no trailing "/" (except the root), no empty segments.
    static QString normalisePath(QStringView path);
    // Form encoding of one query key or value: a space becomes "+", every byte outside the
    // unreserved set (letters, digits, "-", ".", "_", "~", "*") is percent-encoded.
    static QString encodeQueryComponent(QStringView text);
    // "k=v&k2=v2" in the given order, each part form-encoded; empty for an empty query.
    static QString encodeQuery(const RouteQuery &query);

    const QString &path() const { return m_path; }
    const RouteQuery &query() const { return m_query; }
    // The value of a key; when a key repeats, the last one counts.
    std::optional<QString> queryValue(QStringView key) const;

    // The path, then "?" and the encoded query when there is one.
    QString toString() const;

    bool operator==(const RouteLocation &other) const = default;

private:
    QString m_path = QStringLiteral("/");
    RouteQuery m_query;
};

} // namespace nimbrel
