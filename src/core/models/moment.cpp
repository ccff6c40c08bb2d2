/*
 * Converts a moment's kind and visibility to and from their wire numbers, makes changed copies,
 * builds the publish body and defines equality and hashing. The with methods copy the whole record
 * and set only their own fields. Qt's implicit sharing lets such a copy keep the same list
 * storage, and the equality operator relies on that.
 */
#include "core/models/moment.h"

#include "core/utils/json.h"

namespace nimbrel {

int momentContentTypeCode(MomentContentType type)
{
    switch (type) {
    case MomentContentType::Image:
        return 2;
    case MomentContentType::Video:
        return 3;
    case MomentContentType::Text:
        break;
    }
    return 1;
}

MomentContentType momentContentTypeFromCode(qint64 code)
{
    switch (code) {
    case 2:
        return MomentContentType::Image;
    case 3:
        return MomentContentType::Video;
    default:
        return MomentContentType::Text;
    }
}

int momentVisibilityCode(MomentVisibility visibility)
{
    // Depends on the order of the enumerators: Public is 0 and travels as 1, Private is 3 and
    // travels as 4. Reordering them would change the numbers sent, while momentVisibilityFromCode
    // has its numbers written out and would no longer match.
    return int(visibility) + 1;
}

MomentVisibility momentVisibilityFromCode(qint64 code)
{
    switch (code) {
    case 2:
        return MomentVisibility::Contacts;
    case 3:
        return MomentVisibility::Selected;
    case 4:
        return MomentVisibility::Private;
    default:
        return MomentVisibility::Public;
    }
}

Moment Moment::withLike(bool liked, qint64 count) const
{
    Moment copy = *this;
    copy.isLiked = liked;
    copy.likeCount = count;
    return copy;
}

Moment Moment::withCommentCount(qint64 count) const
{
    Moment copy = *this;
    copy.commentCount = count;
    return copy;
}

Moment Moment::withVisibility(MomentVisibility next) const
{
    Moment copy = *this;
    copy.visibility = next;
    return copy;
}

Json Moment::toJson() const
{
    Json out = Json::object();
    out["content"] = content;
    out["content_type"] = momentContentTypeCode(contentType);
    out["media_urls"] = mediaUrls;
    out["video_thumbnail"] = videoThumbnail ? Json(*videoThumbnail) : Json(nullptr);
    out["topics"] = topics;
    out["visibility"] = momentVisibilityCode(visibility);
    // The key is present either way: no selection is sent as null, an empty selection as an empty
    // array.
    out["selected_contacts"] = selectedContacts ? Json(*selectedContacts) : Json(nullptr);
    return out;
}

namespace {

bool sameList(const QStringList &a, const QStringList &b)
{
    // Compares the storage, not the elements, so the cost does not grow with the list. Two lists
    // filled separately with the same texts count as different.
    return a.isSharedWith(b);
}

bool sameList(const std::optional<QStringList> &a, const std::optional<QStringList> &b)
{
    if (!a || !b) {
        // Reached when at least one side is missing: two missing lists are equal, a missing one
        // and an empty one are not.
        return a.has_value() == b.has_value();
    }
    return sameList(*a, *b);
}

} // namespace

bool Moment::operator==(const Moment &other) const
{
    return id == other.id && userId == other.userId && userName == other.userName &&
           userAvatar == other.userAvatar && content == other.content &&
           videoThumbnail == other.videoThumbnail && contentType == other.contentType &&
           visibility == other.visibility && sameList(mediaUrls, other.mediaUrls) &&
           sameList(topics, other.topics) && sameList(selectedContacts, other.selectedContacts) &&
           createdAt == other.createdAt && createdAt.timeSpec() == other.createdAt.timeSpec() &&
           likeCount == other.likeCount && commentCount == other.commentCount &&
           shareCount == other.shareCount && isLiked == other.isLiked;
}

size_t qHash(const Moment &m, size_t seed) noexcept
{
    // The has_value() flags keep a missing text apart from an empty one, which value_or alone
    // would turn into the same input. Moments that differ only in their lists share a hash, and
    // operator== then tells them apart.
    return qHashMulti(seed, m.id, m.userId, m.userName, m.userAvatar.value_or(QString()),
                      m.userAvatar.has_value(), m.content, int(m.contentType),
                      m.videoThumbnail.value_or(QString()), m.videoThumbnail.has_value(), int(m.visibility),
                      m.createdAt.toMSecsSinceEpoch(), m.likeCount, m.commentCount, m.shareCount, m.isLiked);
}

} // namespace nimbrel
