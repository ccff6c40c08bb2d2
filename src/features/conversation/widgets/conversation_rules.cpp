/*
 * Turns chat details, mute status and a time handed in by the caller into what the conversation
 * screen shows, without keeping state of its own. chooseBottomArea settles dissolved, removed and
 * not-joined conversations itself and leaves the rest to muteCheck, which may end in mutedUntil.
 * The choice carries a text key and a count, and becomes words only in BottomChoice::text(). For
 * pinned messages, pinnedShownIndex first makes a valid position out of the stored index, and the
 * other pinned functions work from that position.
 */
#include "features/conversation/widgets/conversation_rules.h"

#include "features/chat/utils/message_kind.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr qint64 kConversationRulesSecondsPerMinute = 60;
constexpr qint64 kConversationRulesSecondsPerHour = 3600;
constexpr qint64 kConversationRulesSecondsPerDay = 86400;
constexpr qint64 kCompactFrom = 10000;
constexpr double kChineseCompactUnit = 10000.0;
constexpr double kCompactUnit = 1000.0;
constexpr int kMaxIndicatorSegments = 4;

BottomChoice mutedBar(const QString &key, std::optional<qint64> count = std::nullopt)
{
    return {.kind = BottomKind::MutedBar, .textKey = key, .count = count};
}

// Rules for the whole conversation come before the user's own mute. An empty choice means the
// composer, because that is the default kind. Without details the two role rules are skipped and
// only the personal mute can still produce a bar.
BottomChoice muteCheck(const BottomInputs &in, const std::optional<wire::Chat> &c)
{
    if (!in.signedIn) {
        return {};
    }
    if (c && in.type == ChatType::Channel && c->myRole < wire::ChatRole::kAdmin) {
        return mutedBar(u"cd_channel_admin_only_post"_s);
    }
    if (c && in.type == ChatType::Group && !c->canSendMessage && c->myRole < wire::ChatRole::kAdmin) {
        return mutedBar(u"cd_group_all_muted"_s);
    }
    // A mute status that is loading or has no value counts as not muted, so the composer stays.
    if (in.mute.isLoading || !in.mute.value || !in.mute.value->isMuted) {
        return {};
    }
    // A mute without an end has no remaining time to count, so its text takes no number.
    if (!in.mute.value->muteEndTime) {
        return mutedBar(u"cd_you_are_muted"_s);
    }
    return mutedUntil(*in.mute.value->muteEndTime, in.now);
}

} // namespace

QString BottomChoice::text() const
{
    // The composer has no key; returning early keeps an empty key out of the translation lookup.
    if (textKey.isEmpty()) {
        return {};
    }
    return count ? nimbrel::tr(textKey, {{u"count", *count}}) : nimbrel::tr(textKey);
}

BottomChoice mutedUntil(const QDateTime &end, const QDateTime &now)
{
    const qint64 ms = now.msecsTo(end);
    if (ms < 0) {
        return {};
    }
    const qint64 seconds = ms / 1000;
    // Days and hours are rounded down, minutes up: 90000 s (25 hours) gives 1 day, 7199 s gives 1
    // hour, and 61 s gives (61 + 59) / 60 = 2 minutes.
    if (seconds >= kConversationRulesSecondsPerDay) {
        return mutedBar(u"cd_muted_remaining_days"_s, seconds / kConversationRulesSecondsPerDay);
    }
    if (seconds >= kConversationRulesSecondsPerHour) {
        return mutedBar(u"cd_muted_remaining_hours"_s, seconds / kConversationRulesSecondsPerHour);
    }
    // A started minute counts as a whole one.
    return mutedBar(u"cd_muted_remaining_minutes"_s,
                    (seconds + kConversationRulesSecondsPerMinute - 1) / kConversationRulesSecondsPerMinute);
}

BottomChoice chooseBottomArea(const BottomInputs &in)
{
    if (in.type == ChatType::Private) {
        return {};
    }
    const std::optional<wire::Chat> &c = in.details.value;
    const bool isChannel = in.type == ChatType::Channel;
    // Checked before any role, so members and admins of a dissolved conversation get this bar too.
    if (c && c->status == wire::kChatStatusDissolved) {
        return {.kind = BottomKind::DissolvedBar,
                .textKey = isChannel ? u"cd_channel_dissolved"_s : u"cd_group_dissolved"_s};
    }
    // The removed flag counts only while the user has no role; with a role the checks below
    // decide.
    if (c && c->myRole == wire::ChatRole::kNone && c->removed) {
        return {.kind = BottomKind::DissolvedBar, .textKey = u"cd_removed_from_group"_s};
    }
    // Until loading ends, a missing role proves nothing. Going to muteCheck here keeps the join
    // button from showing up for someone who turns out to be a member.
    if (in.details.isLoading) {
        return muteCheck(in, c);
    }
    if (c && c->myRole != wire::ChatRole::kNone) {
        return muteCheck(in, c);
    }
    // Loading is over and no membership is known. Details that came back without a chat lead here
    // as well. isChannel travels with the choice so that the click handler need not work out the
    // type again.
    if (!c || !c->pendingRequest) {
        return {.kind = BottomKind::JoinButton,
                .textKey = isChannel ? u"cd_join_channel"_s : u"cd_join_group"_s,
                .isChannel = isChannel};
    }
    return {.kind = BottomKind::PendingRequestBar, .textKey = u"cd_request_pending_approval"_s};
}

bool isOfficialConversation(ChatType type, const QString &chatId, const ChatDetailState &details,
                            const QSet<QString> &officialUsers, const QSet<QString> &officialChats)
{
    if (!details.isLoading && details.value) {
        // A private conversation is judged by its peer, and a missing peer id means not official.
        if (type == ChatType::Private) {
            return details.value->targetUserId && officialUsers.contains(*details.value->targetUserId);
        }
        return officialChats.contains(chatId);
    }
    if (!details.isLoading) {
        return false; // loaded without a conversation, or the load failed
    }
    // The id of a group or channel is known before its details, so it can be answered while
    // loading; a private conversation has to wait for the peer.
    return type != ChatType::Private && officialChats.contains(chatId);
}

QString compactCount(qint64 count, const QString &languageCode)
{
    if (count < kCompactFrom) {
        return QString::number(count);
    }
    // The prefix test also covers regional codes such as zh_TW. A count of 12345 becomes 12345 /
    // 10000 = "1.2" for Chinese and 12345 / 1000 = "12.3" otherwise.
    const double unit = languageCode.startsWith(u"zh") ? kChineseCompactUnit : kCompactUnit;
    return nimbrel::tr(u"cd_count_compact"_s, {{u"n", QString::number(double(count) / unit, 'f', 1)}});
}

QList<SubtitleRun> subtitleRuns(ChatType type, const ChatDetailState &details, int typingCount,
                                const QString &languageCode)
{
    // Typing outranks everything else, even details that are still loading.
    if (typingCount > 0) {
        return {{type == ChatType::Private ? nimbrel::tr(u"typing"_s)
                                           : nimbrel::tr(u"cd_people_typing"_s, {{u"count", typingCount}}),
                 true}};
    }
    if (details.isLoading) {
        return {{type == ChatType::Private ? u"..."_s : nimbrel::tr(u"loading"_s), false}};
    }
    const std::optional<wire::Chat> &c = details.value;
    switch (type) {
    case ChatType::Private:
        // In a private conversation onlineCount serves as a yes or no for the peer.
        if (c && c->onlineCount >= 1) {
            return {{nimbrel::tr(u"online"_s), true}};
        }
        // A failed load and a missing conversation both come back without details: nothing.
        return c ? QList<SubtitleRun>{{nimbrel::tr(u"offline"_s), false}} : QList<SubtitleRun>{};
    case ChatType::Group: {
        if (!c) {
            return {};
        }
        // The text is split into runs because only the online part is highlighted; the comma is a
        // run of its own and stays plain.
        QList<SubtitleRun> runs{{nimbrel::tr(u"cd_members_count"_s, {{u"count", c->memberCount}}), false}};
        if (c->onlineCount > 0) {
            runs.append({nimbrel::tr(u"cd_comma"_s), false});
            runs.append({nimbrel::tr(u"cd_online_count"_s, {{u"count", c->onlineCount}}), true});
        }
        return runs;
    }
    case ChatType::Channel:
        if (!c) {
            return {};
        }
        return {
            {nimbrel::tr(u"cd_subscribers_count"_s, {{u"count", compactCount(c->memberCount, languageCode)}}),
             false}};
    }
    return {};
}

int pinnedShownIndex(int currentIndex, int count)
{
    // An index past the end, as when the list has become shorter, falls back to the last message.
    // With count 0 both steps give -1, which the final max turns into 0.
    int shown = currentIndex < 0 ? count - 1 : currentIndex;
    if (shown >= count) {
        shown = count - 1;
    }
    return std::max(shown, 0);
}

int pinnedPreviousIndex(int shownIndex, int count)
{
    // Adding count before the remainder keeps the value from going negative: from 0 of 3 it gives
    // (0 + 3 - 1) % 3 = 2. The test on count avoids a division by zero.
    return count > 0 ? (shownIndex + count - 1) % count : 0;
}

PinnedIndicator pinnedIndicator(int count, int shownIndex)
{
    // Up to four messages have a segment each; more are spread over four. Message 7 of 10 (counted
    // from 0) lights 7 * 4 / 10 = segment 2. An empty list still yields one segment, with 0
    // active.
    const int segments = std::clamp(count, 1, kMaxIndicatorSegments);
    const int active = count <= kMaxIndicatorSegments ? shownIndex
                                                      : std::clamp(shownIndex * kMaxIndicatorSegments / count,
                                                                   0, kMaxIndicatorSegments - 1);
    return {.segments = segments, .active = std::clamp(active, 0, segments - 1)};
}

QString pinnedLabel(int count, int shownIndex)
{
    const QString label = nimbrel::tr(u"cd_pinned_message"_s);
    // Positions count from 0 but are shown from 1.
    return count >= 2 ? label + u"  #"_s + QString::number(shownIndex + 1) : label;
}

QString pinnedPreview(const MessageItem &message)
{
    return labelText(messageKindInfo(message->type).pinned, message->content, message->fileName,
                     message->contactName);
}

} // namespace nimbrel
