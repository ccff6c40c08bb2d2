#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel::server {

// A path pattern such as "/chat/:id/members": literal segments match exactly, ":name" segments
// match any one non-empty segment and capture it (percent-decoded), and a last segment "*" matches
// any rest of the path (captured as "*").
class RoutePattern {
public:
    using Params = QHash<QString, QString>;

    explicit RoutePattern(const QString &pattern);

    const QString &text() const { return m_text; }
    // Matches a request path as sent (percent-encoded); the captured values are decoded.
    std::optional<Params> match(const QString &encodedPath) const;

private:
    QString m_text;
    QStringList m_segments;
};

} // namespace nimbrel::server
