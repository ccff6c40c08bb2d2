#pragma once

// The official announcements' records as the server sends them:
//
//   const Announcement a = Announcement::fromJson(data);   // absent or mistyped fields keep defaults
//   if (a.isLink()) { openAnnouncementLink(page, a.linkUrl, ...); }
//
// AnnouncementSummary is what the conversation list's entry row draws; AnnouncementPage one page of
// the announcement list.

#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace nimbrel {

struct Announcement {
    qint64 id = 0;
    QString title;
    QString cover;                        // a media path or address; empty without a cover
    QString summary;                      // a short plain-text abstract
    QString content;                      // the body, an HTML fragment
    QString linkUrl;                      // an address that stands instead of the body
    std::optional<QDateTime> publishedAt; // local time
    qint64 viewCount = 0;

    // Opened by its link instead of showing a body of its own.
    bool isLink() const { return !linkUrl.isEmpty(); }

    // Reads what it can: an absent, null or mistyped field keeps its default; numbers with a
    // fraction are cut; a time that does not parse is none.
    static Announcement fromJson(const Json &value);

    bool operator==(const Announcement &) const = default;
};

struct AnnouncementSummary {
    std::optional<Announcement> latest;
    qint64 unread = 0;
    bool hidden = false;

    // From the summary reply's "data" object: "hidden" counts only as the JSON boolean true.
    static AnnouncementSummary fromJson(const Json &data);

    bool operator==(const AnnouncementSummary &) const = default;
};

struct AnnouncementPage {
    QList<Announcement> items; // in the order of the reply
    bool hasMore = false;

    // From the list reply's "data" object: entries that are not objects are skipped; "has_more"
    // counts only as the JSON boolean true.
    static AnnouncementPage fromJson(const Json &data);

    bool operator==(const AnnouncementPage &) const = default;
};

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::Announcement)
