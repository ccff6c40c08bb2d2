#pragma once

// The texts of an announcement card and of the dividers between days:
//
//   announcementTimeText(item->createdAt, clock().now());   // "just_now", "2 minutes ago", "03/07 09:05"
//   announcementViewsText(announcementViews(item->id));     // "4.7k"
//   announcementDayLabel(day, today);                        // "today", "yesterday", "3/7", "2024/3/7"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace nimbrel {

// The lowest and the highest views figure.
inline constexpr int kMinAnnouncementViews = 2000;
inline constexpr int kMaxAnnouncementViews = 9999;

// How long ago, in whole units: under a minute (or in the future) "just_now", then minutes, hours
// and days, and from 7 days on the local time as "MM/dd HH:mm".
QString announcementTimeText(const QDateTime &createdAt, const QDateTime &now);

// A figure from 2000 to 9999 made from the message id alone, the same on every run and machine.
int announcementViews(const QString &messageId);
// The figure in thousands with one decimal and "k" (2000: "2.0k", 9999: "10.0k").
QString announcementViewsText(int views);

// The label of a day's divider, counted in local calendar days.
QString announcementDayLabel(const QDate &day, const QDate &today);

// Where an announcement's picture is fetched from: an http or https address as it stands, a path
// on the server's origin (as the server gives its uploads); none for any other address, which is
// never opened.
std::optional<QString> announcementPictureAddress(const QString &reference);

} // namespace nimbrel
