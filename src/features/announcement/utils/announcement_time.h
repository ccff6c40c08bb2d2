#pragma once

// The time texts of the announcement screens, read against a "now" (the clock's by default):
//
//   announcementFeedTime(a.publishedAt);   // the list cards and the detail: "09:05", "Yesterday 09:05", "3/7
//   09:05" announcementListTime(a.publishedAt);   // the conversation-list row: "just now", "5 min ago",
//   "09:05", "3/7"
//
// Days are counted between local calendar dates; a time ahead of now is "just now" in the row.

#include <QDateTime>
#include <QString>

#include <optional>

namespace nimbrel {

QString announcementFeedTime(const std::optional<QDateTime> &time);
QString announcementFeedTime(const std::optional<QDateTime> &time, const QDateTime &now);

QString announcementListTime(const std::optional<QDateTime> &time);
QString announcementListTime(const std::optional<QDateTime> &time, const QDateTime &now);

} // namespace nimbrel
