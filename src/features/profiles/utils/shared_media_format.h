#pragma once

// The texts and icons of a conversation's shared items and of its search hits, kept apart from
// the screens so each rule reads (and is tested) on its own:
//
//   row.subtitle = formatSharedFileSize(size) + u" · "_s + sender + u" · "_s + formatSharedDate(at, now);
//   badge = formatMediaDuration(item.duration().value_or(0));      // "1:05", "62:05"
//   for (const QString &url : extractUrls(text)) { ... }            // "https?://[^\s]+"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

// Which of the profiles a shared-media or search screen belongs to; the group and channel screens
// differ only in what a tap on a file does.
enum class ProfileVariant { User, Group, Channel };

enum class FileIconKind { Pdf, Document, Spreadsheet, Slides, Archive, Audio, Video, Image, Generic };

// "HH:mm" today, "MM-dd" earlier this year, else "yyyy-MM-dd".
QString formatSharedDate(const QDateTime &at, const QDateTime &now);
// A search hit's time: "HH:mm" today, "MM-dd HH:mm" earlier this year, else "yyyy-MM-dd".
QString formatHitTime(const QDateTime &at, const QDateTime &now);
// "1023 B", "1.5 KB", "1.0 MB", "1.0 GB"; always a point as the decimal separator.
QString formatSharedFileSize(qint64 bytes);
// Whole seconds as "m:ss"; the minutes neither padded nor wrapped at 60.
QString formatMediaDuration(qint64 milliseconds);
// By the extension after the name's last point (the whole name without one), in lower case.
FileIconKind fileIconKind(const std::optional<QString> &fileName);
// Every web address in the text, left to right: "http://" or "https://" (lower case) and everything
// up to the next white space.
QStringList extractUrls(const QString &text);

} // namespace nimbrel
