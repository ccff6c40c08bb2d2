#pragma once

// A path pattern of the route table: literal segments and ":name" parameters, each matching one
// whole non-empty segment ("/group/:groupId/profile").

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

class RoutePattern {
public:
    struct Match {
        int consumed = 0; // segments taken from the front of the path
        QHash<QString, QString> parameters;
    };

    explicit RoutePattern(QStringView pattern);

    // Matches the pattern against `segments` from `offset` on; parameter values are percent-decoded.
    std::optional<Match> matchPrefix(const QStringList &segments, int offset) const;
    // The path with the parameters filled in (each value percent-encoded as one segment); none when a
    // parameter has no value.
    std::optional<QString> fill(const QHash<QString, QString> &parameters) const;

    // The pattern joined below a parent's ("/wallet" + "recharge" -> "/wallet/recharge").
    static QString join(QStringView parent, QStringView child);
    // The non-empty segments of a path, still encoded.
    static QStringList segmentsOf(QStringView path);

    const QString &pattern() const { return m_pattern; }
    QStringList parameterNames() const;

private:
    struct Segment {
        QString text;
        bool parameter = false;
    };
    QString m_pattern;
    QList<Segment> m_segments;
};

} // namespace nimbrel
