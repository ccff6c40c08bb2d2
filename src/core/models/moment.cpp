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
    out["selected_contacts"] = selectedContacts ? Json(*selectedContacts) : Json(nullptr);
    return out;
}

size_t qHash(const Moment &m, size_t seed) noexcept
{
    return qHashMulti(seed, m.id, m.userId, m.userName, m.userAvatar.value_or(QString()),
                      m.userAvatar.has_value(), m.content, int(m.contentType),
                      m.videoThumbnail.value_or(QString()), m.videoThumbnail.has_value(), int(m.visibility),
                      m.createdAt.toMSecsSinceEpoch(), m.likeCount, m.commentCount, m.shareCount, m.isLiked);
}

} // namespace nimbrel
