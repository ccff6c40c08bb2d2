#pragma once

// Reading moments from the wire, and the texts every moments screen shows of them.
//
//   QString why;
//   std::optional<Moment> moment = momentFromJson(item, &why);   // none: a value of a wrong type
//   label->setText(momentTimeAgo(moment->createdAt));              // "5m ago", "3w ago", "4/12"

#include "core/models/moment.h"
#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace nimbrel {

// "id" and "user_id" of any type as text; a non-empty avatar, thumbnail and every media address made
// absolute on the API host; "created_at" in local time (now when missing). A present value of the
// wrong type, or a time that is no ISO-8601 text, fails the record.
std::optional<Moment> momentFromJson(const Json &object, QString *error = nullptr);
// Every element in order; none when the value is no list or one element cannot be read.
std::optional<QList<Moment>> momentsFromJson(const Json &list, QString *error = nullptr);

// How long ago, on the clock in effect: "just now", minutes, hours, days, weeks below 30 days, then
// the month and day. Each step is truncated.
QString momentTimeAgo(const QDateTime &createdAt);
// The same without weeks: from 7 days on the month and day.
QString commentTimeAgo(const QDateTime &createdAt);

QString momentVisibilityLabel(MomentVisibility visibility);

} // namespace nimbrel
