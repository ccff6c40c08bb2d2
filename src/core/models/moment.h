#pragma once

// One post of the moments feed, as every moments screen and the desktop home share it. Records are
// values: a change makes a copy (withLike, withCommentCount, withVisibility), so a list that maps
// one post into a new copy leaves the others as they were. Reading from the wire is
// features/moments/models/moment_json.h.

#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

// Travels as 1, 2, 3 under "content_type".
enum class MomentContentType { Text, Image, Video };
// Travels as 1 to 4 under "visibility".
enum class MomentVisibility { Public, Contacts, Selected, Private };

int momentContentTypeCode(MomentContentType type);
// 2 is Image, 3 is Video, anything else Text.
MomentContentType momentContentTypeFromCode(qint64 code);
int momentVisibilityCode(MomentVisibility visibility);
// 1 to 4; any other number is Public.
MomentVisibility momentVisibilityFromCode(qint64 code);

struct Moment {
    QString id;
    QString userId;
    QString userName;
    std::optional<QString> userAvatar; // absolute when not empty
    QString content;
    MomentContentType contentType = MomentContentType::Text;
    QStringList mediaUrls; // absolute
    std::optional<QString> videoThumbnail;
    QStringList topics;
    MomentVisibility visibility = MomentVisibility::Public;
    std::optional<QStringList> selectedContacts; // none differs from an empty list
    QDateTime createdAt;                         // local time
    qint64 likeCount = 0;
    qint64 commentCount = 0;
    qint64 shareCount = 0;
    bool isLiked = false; // by the signed-in user

    Moment withLike(bool liked, qint64 count) const;
    Moment withCommentCount(qint64 count) const;
    Moment withVisibility(MomentVisibility visibility) const;

    // What the publish call sends: no id, author, time or counters.
    Json toJson() const;

    // Value equality as the feed's cards use it to skip a rebuild: the three lists count as equal
    // only when they are the very same shared list (a copy made by withLike and the others keeps
    // them), so two moments read apart from the same record differ; times must be the same instant
    // in the same local-or-UTC kind.
    bool operator==(const Moment &other) const;
};

// Combines every field but the three lists.
size_t qHash(const Moment &moment, size_t seed = 0) noexcept;

} // namespace nimbrel
