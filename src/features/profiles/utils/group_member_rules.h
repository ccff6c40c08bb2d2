#pragma once

// What a group's profile offers for the user's role, the member sheet's entries for the user and the
// member, the footer under the member rows and the texts the member actions report. Plain functions
// of the values they are given, so the page and its tests share one reading.

#include "core/services/api/models/chat.h"
#include "core/services/api/models/chat_member.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace nimbrel {

struct PagedMembersState;

// The next page of members is asked for once a row this close to the end of the held list is built.
inline constexpr int kMembersBeforeEndToLoad = 15;
// The header collapses once the page is scrolled further than this, in pixels.
inline constexpr int kHeaderCollapseOffset = 110;

// The details as the page reads them: the user's role counts as 0 while they are absent.
struct GroupDetails {
    bool loaded = false; // the details arrived (false while loading and after a failure)
    qint64 myRole = wire::ChatRole::kNone;
    bool joinApproval = false;
    // Whether a tap on a member may open the member's profile; allowed while the details are absent.
    bool canViewMemberProfile = true;

    static GroupDetails of(const std::optional<wire::Chat> &details);
};

// What the page offers for one role.
struct GroupOffer {
    bool moreButton = false;
    bool editEntry = false;
    bool leaveEntry = false;
    bool deleteEntry = false;
    bool addMembersCell = false;
    bool joinRequestsCell = false;
    bool joinSection = false;
    bool memberSheet = false; // a tap on a member opens the member sheet (else the profile)

    bool operator==(const GroupOffer &) const = default;
};
GroupOffer groupOffer(const GroupDetails &details);

// What a tap on a member row does.
enum class MemberTap { ActionSheet, OpenProfile, NotAllowed };
MemberTap memberTap(const GroupDetails &details);

// The entries of the member sheet, in their order.
enum class MemberAction { ViewProfile, RemoveAdmin, SetAdmin, Unmute, Mute, Remove };
QList<MemberAction> memberActions(qint64 myRole, const wire::ChatMember &member);

// What stands under the member rows.
enum class MemberFooter { NoPermission, Retry, Progress, Space };
MemberFooter memberFooter(const PagedMembersState &members, const GroupDetails &details);
// The member total beside the heading is hidden only while a first load runs with no total yet.
bool showsMemberTotal(const PagedMembersState &members);
// Whether building the member row at `index` asks for the next page.
bool shouldLoadMoreMembers(int index, int held, bool hasMore);

// "Muted for {duration}": permanent, minutes, whole hours or whole days of the minutes sent.
QString muteDurationText(qint64 minutes);

// The red snack bar of a failed group request: the server's message for its refusal; for a failure
// found on this side (code -1: the request did not get through) the text of `failedKey` carrying it.
QString groupRequestFailureText(qint64 code, const std::optional<QString> &message, const QString &failedKey);

// The router location of a member's profile: the id as one encoded segment, the shown name and
// (when the member has one) the avatar in the query.
QString memberProfileLocation(const wire::ChatMember &member);

// A join request's age as the request list writes it; computed once, when the card is built.
QString joinRequestTimeText(const QDateTime &at, const QDateTime &now);

} // namespace nimbrel
