#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

// Request paths that carry ids. Every id is percent-encoded as exactly one path segment, so an id
// can never add segments, climb with "..", or start a query:
//
//   const auto path = apiPath(u"/chat/%1/members/%2"_s, {chatId, userId});
//   if (!path) co_return ApiResponse<Json>::failure(-1, tr(u"sv_unknown_error_occurred"_s));
//   co_return co_await api.del(*path);
//
// Placeholders are %1 to %9. An empty id (or one that is only "." or "..") gives none: callers send no
// request and fail.
std::optional<QString> apiPath(const QString &pattern, const QStringList &ids);

// One id as a path segment ("a/b c" -> "a%2Fb%20c"); empty for an id that cannot be one.
QString encodePathSegment(const QString &id);

} // namespace nimbrel
