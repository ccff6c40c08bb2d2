#pragma once

// What a page builder and the redirect know about one match of a location.

#include "core/router/route_location.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>

namespace nimbrel {

struct RouterState {
    // The whole location being opened, path and query.
    RouteLocation uri;
    // The part of the path this match covers ("/wallet" for the parent of "/wallet/recharge").
    QString matchedLocation;
    // The route's pattern from the root ("/chat/:chatId"); empty for a location that matches nothing.
    QString fullPath;
    // The route's name; may be empty.
    QString name;
    // Decoded path parameters of this match and of its parents.
    QHash<QString, QString> pathParameters;
    // The value handed along with the navigation, untouched.
    QVariant extra;
    // Identifies the page built for this match in the navigator's stack.
    QString pageKey;

    QString path() const { return uri.path(); }
    QString location() const { return uri.toString(); }
    QString pathParameter(const QString &key) const { return pathParameters.value(key); }
    std::optional<QString> queryParameter(QStringView key) const { return uri.queryValue(key); }
};

} // namespace nimbrel
