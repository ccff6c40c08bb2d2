#pragma once

// The texts of a contact row and of the new-friends badge.
//
//   contactLastSeenText(contact.lastSeen, clock().now());   // "just_now", "3 min ago", ...
//   contactStatusLine(contact, clock().now());              // {Online, "online"}
//   friendRequestBadgeText(120);                            // "99+"

#include "features/contacts/providers/contact_item.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace nimbrel {

// How long ago `seen` was against `now`, in whole minutes, hours or days (each rounded down): under a
// minute (a time in the future too) "just_now", then minutes, hours, days, and from 7 days on
// "long_time_ago".
QString contactLastSeenText(const QDateTime &seen, const QDateTime &now);

struct ContactStatusLine {
    enum class Kind { Online, LastSeen, Bio, None };
    Kind kind = Kind::None;
    QString text;

    bool operator==(const ContactStatusLine &) const = default;
};

// The second line of a contact row: online wins over the last-seen time, which wins over the bio.
ContactStatusLine contactStatusLine(const ContactItem &contact, const QDateTime &now);

// The count in the badge: empty for none, the count up to 99, then "99+".
QString friendRequestBadgeText(qint64 count);

} // namespace nimbrel
