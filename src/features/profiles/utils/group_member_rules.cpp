/*
 * Turns a group's details, the user's role and the state of the member list into plain decisions
 * and texts, keeping no state of its own. GroupDetails::of flattens details that may be absent;
 * groupOffer derives the permissions from them, and memberTap asks groupOffer again, so the tap
 * and the offer cannot disagree. The >= comparisons rely on role numbers rising from member over
 * admin to creator. Durations and ages use the largest unit that fits and drop the remainder.
 */
#include "features/profiles/utils/group_member_rules.h"

#include "core/i18n/app_localizations.h"
#include "core/router/route_location.h"
#include "features/chat/providers/paged_members_provider.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {
constexpr qint64 kGroupMemberRulesMinutesPerHour = 60;
constexpr qint64 kMinutesPerDay = 24 * kGroupMemberRulesMinutesPerHour;
constexpr qint64 kGroupMemberRulesSecondsPerMinute = 60;
constexpr qint64 kGroupMemberRulesSecondsPerHour = 3600;
constexpr qint64 kGroupMemberRulesSecondsPerDay = 24 * kGroupMemberRulesSecondsPerHour;
constexpr qint64 kGroupMemberRulesDaysShownAsAge = 7;
} // namespace

GroupDetails GroupDetails::of(const std::optional<wire::Chat> &details)
{
    if (!details) {
        return {};
    }
    return {.loaded = true,
            .myRole = details->myRole,
            .joinApproval = details->joinApproval,
            .canViewMemberProfile = details->canViewMemberProfile()};
}

GroupOffer groupOffer(const GroupDetails &details)
{
    // The role counts only once the details are loaded. The join section checks loaded as well,
    // since kNone alone would offer joining while the details are still on their way.
    const qint64 role = details.loaded ? details.myRole : wire::ChatRole::kNone;
    const bool admin = role >= wire::ChatRole::kAdmin;
    return {.moreButton = role >= wire::ChatRole::kMember,
            .editEntry = admin,
            .leaveEntry = role == wire::ChatRole::kMember || role == wire::ChatRole::kAdmin,
            .deleteEntry = role == wire::ChatRole::kCreator,
            .addMembersCell = admin,
            .joinRequestsCell = admin && details.joinApproval,
            .joinSection = details.loaded && role == wire::ChatRole::kNone,
            .memberSheet = admin};
}

MemberTap memberTap(const GroupDetails &details)
{
    // Managing comes first: an admin or creator gets the sheet even where profiles are closed to
    // members.
    if (groupOffer(details).memberSheet) {
        return MemberTap::ActionSheet;
    }
    if (!details.loaded || details.canViewMemberProfile) {
        return MemberTap::OpenProfile;
    }
    return MemberTap::NotAllowed;
}

// The creator manages both admins and members, an admin only those below admin, and nobody manages
// a creator. So a creator tapping an unmuted admin gets ViewProfile, RemoveAdmin, Mute, Remove,
// while an admin tapping another admin gets ViewProfile alone.
QList<MemberAction> memberActions(qint64 myRole, const wire::ChatMember &member)
{
    QList<MemberAction> actions{MemberAction::ViewProfile};
    const bool iOwn = myRole == wire::ChatRole::kCreator;
    if (iOwn && member.role == wire::ChatRole::kAdmin) {
        actions << MemberAction::RemoveAdmin;
    } else if (iOwn && member.role < wire::ChatRole::kAdmin) {
        actions << MemberAction::SetAdmin;
    }
    const bool bothAdmins = myRole == wire::ChatRole::kAdmin && member.role == wire::ChatRole::kAdmin;
    const bool manages =
        myRole >= wire::ChatRole::kAdmin && member.role != wire::ChatRole::kCreator && !bothAdmins;
    if (manages) {
        actions << (member.isMuted ? MemberAction::Unmute : MemberAction::Mute) << MemberAction::Remove;
    }
    return actions;
}

MemberFooter memberFooter(const PagedMembersState &members, const GroupDetails &details)
{
    // Failure is tested before progress: after a failed page hasMore may still be true, and the
    // spinner would then hide the retry.
    if (members.failed && details.loaded && details.myRole == wire::ChatRole::kNone) {
        return MemberFooter::NoPermission;
    }
    if (members.failed) {
        return MemberFooter::Retry;
    }
    if ((members.loading && members.members.isEmpty()) || members.hasMore) {
        return MemberFooter::Progress;
    }
    return MemberFooter::Space;
}

bool showsMemberTotal(const PagedMembersState &members)
{
    return !(members.loading && members.total <= 0);
}

bool shouldLoadMoreMembers(int index, int held, bool hasMore)
{
    // With 50 rows held, row 35 is the first to ask; with 15 or fewer, each row does.
    return hasMore && index >= held - kMembersBeforeEndToLoad;
}

QString muteDurationText(qint64 minutes)
{
    if (minutes <= 0) {
        return nimbrel::tr(u"gc_duration_permanent"_s);
    }
    if (minutes < kGroupMemberRulesMinutesPerHour) {
        return nimbrel::tr(u"gc_duration_minutes"_s, {{u"n", QString::number(minutes)}});
    }
    // Whole hours only: 90 minutes reads as 1 hour, 1439 as 23 hours, and 1440 is the first to
    // read as a day.
    if (minutes < kMinutesPerDay) {
        return nimbrel::tr(u"gc_duration_hours"_s,
                           {{u"n", QString::number(minutes / kGroupMemberRulesMinutesPerHour)}});
    }
    return nimbrel::tr(u"gc_duration_days"_s, {{u"n", QString::number(minutes / kMinutesPerDay)}});
}

QString groupRequestFailureText(qint64 code, const std::optional<QString> &message, const QString &failedKey)
{
    constexpr qint64 kFailedOnThisSide = -1;
    const QString text = message.value_or(QString());
    // Only this code uses failedKey; any other shows the message as it came, or an empty text
    // without one.
    if (code == kFailedOnThisSide) {
        return nimbrel::tr(failedKey, {{u"error", text}});
    }
    return text;
}

QString memberProfileLocation(const wire::ChatMember &member)
{
    RouteQuery query{{u"name"_s, member.displayName()}};
    if (member.avatar && !member.avatar->isEmpty()) {
        query.append({u"avatar"_s, *member.avatar});
    }
    // Encoding turns a slash inside the id into %2F, so the id cannot split into two path
    // segments.
    const QString path = u"/user/"_s + QString::fromLatin1(QUrl::toPercentEncoding(member.userId));
    return RouteLocation(path, query).toString();
}

QString joinRequestTimeText(const QDateTime &at, const QDateTime &now)
{
    // A request stamped later than `now` gives a negative age and reads as just now. From 604800
    // seconds (seven days) on, the local month and day replace the age.
    const qint64 seconds = at.secsTo(now);
    if (seconds < kGroupMemberRulesSecondsPerMinute) {
        return nimbrel::tr(u"just_now"_s);
    }
    if (seconds < kGroupMemberRulesSecondsPerHour) {
        return nimbrel::tr(u"gc_minutes_ago"_s,
                           {{u"n", QString::number(seconds / kGroupMemberRulesSecondsPerMinute)}});
    }
    if (seconds < kGroupMemberRulesSecondsPerDay) {
        return nimbrel::tr(u"gc_hours_ago"_s,
                           {{u"n", QString::number(seconds / kGroupMemberRulesSecondsPerHour)}});
    }
    if (seconds < kGroupMemberRulesDaysShownAsAge * kGroupMemberRulesSecondsPerDay) {
        return nimbrel::tr(u"gc_days_ago"_s,
                           {{u"n", QString::number(seconds / kGroupMemberRulesSecondsPerDay)}});
    }
    const QDate local = at.toLocalTime().date();
    return nimbrel::tr(u"gc_date_md"_s,
                       {{u"month", QString::number(local.month())}, {u"day", QString::number(local.day())}});
}

} // namespace nimbrel
