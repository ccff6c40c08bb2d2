#pragma once

// The rules of the moment notifications page, on the raw items of its four lists:
//
//   const QList<Json> shown = mergeInteractions(listOf(comments), listOf(likes), clearedAt);
//   label->setText(formatNotificationTime(item, clock().now()));
//   const QStringList pictures = validMediaUrls(mediaUrlsOf(item), apiHttpsOrigin());

#include "core/services/api/api_response.h"
#include "core/utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

// The tabs, in their order.
enum class NotificationTab { MyMoments = 0, MyLikes = 1, Interactions = 2 };
inline constexpr int kNotificationTabCount = 3;

// The tab a page opens on: 0..2, anything else clamped.
int clampNotificationTab(int tab);

// "data"."list" of a successful reply when it is an array; else empty.
QList<Json> notificationListOf(const ApiResponse<Json> &reply);

// "created_at" as an instant; the Unix epoch when it is absent or no ISO-8601 text.
QDateTime notificationTimeOf(const Json &item);
// Whether the item shows: always while nothing was cleared, else only strictly after the time.
bool isAfterCleared(const Json &item, const std::optional<QDateTime> &clearedAt);
// The comments followed by the likes, those after the cleared time, newest first (a stable order
// for equal times). Both lists are taken over: callers done with theirs move them in.
QList<Json> mergeInteractions(QList<Json> comments, QList<Json> likes,
                              const std::optional<QDateTime> &clearedAt);

// The tiles' relative time of "created_at": empty for none, the text itself when it does not parse,
// "just now", minutes, hours, days below a week, then "M-D" in local time.
QString formatNotificationTime(const QString &createdAt, const QDateTime &now);

// Entries of fewer than 5 characters dropped, "http://localhost:8080" replaced with `httpsOrigin`.
QStringList validMediaUrls(const QStringList &urls, const QString &httpsOrigin);
// "https://" and the configured API host.
QString apiHttpsOrigin();

// Text of a value: a string as it is, a number in its JSON form, anything else (or absent) empty.
QString notificationText(const Json &item, const char *key);
// "id" as text, else "uuid", else empty.
QString notificationMomentId(const Json &item);
// "visibility" is 4 (absent counts as public).
bool isPrivateNotificationItem(const Json &item);
// An integer key, or `fallback` when absent or not a number.
qint64 notificationInt(const Json &item, const char *key, qint64 fallback);
// "media_urls" through the media address rule, then validMediaUrls.
QStringList notificationPictures(const Json &item);

} // namespace nimbrel
