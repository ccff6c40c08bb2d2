/*
 * Builds moments, comments and topics from JSON and makes the translated age and visibility texts
 * shown with them. The three record readers share one pattern: a JsonReader collects the fields
 * and any failure, and wire::finish gives either the filled record or none. A list of moments is
 * read element by element through the single-moment reader and stops at the first failure. Both
 * public age functions go through one local function that differs only in whether it has a step
 * for weeks.
 */
#include "features/moments/models/moment_json.h"

#include "core/utils/json.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_config.h"
#include "core/services/api/models/wire_reader.h"
#include "core/utils/clock.h"
#include "features/moments/models/comment.h"
#include "features/moments/models/topic.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr qint64 kMomentJsonDaysPerWeek = 7;
constexpr qint64 kWeeksUntilDays = 30;

enum class Weeks { Shown, Skipped };

// Each limit is tested on an already truncated count, from the smallest unit up, so the order of
// the tests matters. 59 minutes stay minutes, 95 minutes give 1 hour and 47 hours give 1 day. An
// invalid createdAt makes msecsTo return 0 and reads as just now.
QString timeAgo(const QDateTime &createdAt, Weeks weeks)
{
    // duration_cast truncates toward zero: a time in the future is "just now".
    const std::chrono::milliseconds elapsed{createdAt.msecsTo(clock().now())};
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
    const qint64 hours = std::chrono::duration_cast<std::chrono::hours>(elapsed).count();
    const qint64 days = std::chrono::duration_cast<std::chrono::days>(elapsed).count();
    // Negative counts also end here: 90 seconds ahead truncates to -1 minute.
    if (minutes < 1) {
        return tr(u"mo_just_now"_s);
    }
    if (minutes < 60) {
        return tr(u"mo_minutes_ago"_s, {{u"n"_s, minutes}});
    }
    if (hours < 24) {
        return tr(u"mo_hours_ago"_s, {{u"n"_s, hours}});
    }
    if (days < kMomentJsonDaysPerWeek) {
        return tr(u"mo_days_ago"_s, {{u"n"_s, days}});
    }
    // 10 days give 10 / 7 = 1 week and 29 days give 4; day 30 goes on to the date. With
    // Weeks::Skipped the date already starts at day 7.
    if (weeks == Weeks::Shown && days < kWeeksUntilDays) {
        return tr(u"mo_weeks_ago"_s, {{u"n"_s, days / kMomentJsonDaysPerWeek}});
    }
    // The date is taken in local time, since near midnight the UTC day can differ. The text
    // carries no year.
    const QDate local = createdAt.toLocalTime().date();
    return tr(u"mo_month_day"_s, {{u"month"_s, local.month()}, {u"day"_s, local.day()}});
}

// A time in local time; now when absent.
QDateTime localTimeOrNow(JsonReader &reader, const char *key)
{
    return wire::timeOrNow(reader, key).toLocalTime();
}

} // namespace

std::optional<Moment> momentFromJson(const Json &object, QString *error)
{
    JsonReader r(object, u"moment"_s);
    Moment m;
    // anyText reads the object directly, past the reader's own checks, so it runs only while the
    // reader has no failure.
    if (r.ok()) {
        m.id = wire::anyText(object, "id");
        m.userId = wire::anyText(object, "user_id");
    }
    m.userName = r.string("user_name");
    m.userAvatar = wire::mediaReference(r.optString("user_avatar"));
    m.content = r.string("content");
    m.contentType = momentContentTypeFromCode(r.integer("content_type", 1));
    // value_or returns the list by value, and the range-for keeps that temporary alive for the
    // whole loop. A missing list leaves mediaUrls empty.
    for (const QString &url : r.optStringList("media_urls").value_or(QStringList())) {
        m.mediaUrls.append(ApiConfig::getMediaUrl(url));
    }
    m.videoThumbnail = wire::mediaReference(r.optString("video_thumbnail"));
    m.topics = r.optStringList("topics").value_or(QStringList());
    m.visibility = momentVisibilityFromCode(r.integer("visibility", 1));
    // Unlike topics, this stays optional, so an absent list remains distinct from an empty one.
    m.selectedContacts = r.optStringList("selected_contacts");
    m.createdAt = localTimeOrNow(r, "created_at");
    m.likeCount = r.integer("like_count");
    m.commentCount = r.integer("comment_count");
    m.shareCount = r.integer("share_count");
    m.isLiked = r.boolean("is_liked");
    return wire::finish(r, std::move(m), error);
}

std::optional<QList<Moment>> momentsFromJson(const Json &list, QString *error)
{
    if (!list.is_array()) {
        if (error) {
            *error = u"not a list"_s;
        }
        return std::nullopt;
    }
    QList<Moment> out;
    out.reserve(qsizetype(list.size()));
    // One unreadable element discards the whole list, including the moments already read. The
    // error names its zero-based position, so a failure in the third element starts with "[2]: ".
    for (std::size_t i = 0; i < list.size(); ++i) {
        QString why;
        std::optional<Moment> moment = momentFromJson(list[i], &why);
        if (!moment) {
            if (error) {
                *error = u"[%1]: %2"_s.arg(i).arg(why);
            }
            return std::nullopt;
        }
        out.append(std::move(*moment));
    }
    return out;
}

QString momentTimeAgo(const QDateTime &createdAt)
{
    return timeAgo(createdAt, Weeks::Shown);
}

QString commentTimeAgo(const QDateTime &createdAt)
{
    return timeAgo(createdAt, Weeks::Skipped);
}

QString momentVisibilityLabel(MomentVisibility visibility)
{
    switch (visibility) {
    case MomentVisibility::Contacts:
        return tr(u"mo_vis_contacts"_s);
    case MomentVisibility::Selected:
        return tr(u"mo_vis_selected"_s);
    case MomentVisibility::Private:
        return tr(u"mo_vis_private"_s);
    case MomentVisibility::Public:
        break;
    }
    // Public and values outside the enumeration both end here.
    return tr(u"mo_vis_public"_s);
}

std::optional<Comment> Comment::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, u"comment"_s);
    Comment c;
    if (r.ok()) {
        c.id = wire::anyText(object, "id");
        c.userId = wire::anyText(object, "user_id");
    }
    c.userName = r.string("user_name");
    c.userAvatar = wire::mediaReference(r.optString("user_avatar"));
    c.content = r.string("content");
    c.likeCount = r.integer("like_count");
    c.createdAt = localTimeOrNow(r, "created_at");
    return wire::finish(r, std::move(c), error);
}

// Inside the class the plain name timeAgo means this member and hides the local function above, so
// the call goes through commentTimeAgo.
QString Comment::timeAgo() const
{
    return commentTimeAgo(createdAt);
}

// The id may be of another JSON type than text, hence anyText under the same guard as in the other
// readers, while the name must be text.
std::optional<Topic> Topic::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, u"topic"_s);
    Topic t;
    if (r.ok()) {
        t.id = wire::anyText(object, "id");
    }
    t.name = r.string("name");
    t.postCount = r.integer("post_count");
    t.isHot = r.boolean("is_hot");
    return wire::finish(r, std::move(t), error);
}

} // namespace nimbrel
