/*
 * Derives the texts and counts a conversation row shows, and changes and compares rows as plain
 * values. The time text walks through rising age limits, so each test relies on the earlier ones
 * having failed. Both comparisons rest on one tuple of shown fields, which the stricter one
 * extends with the rest.
 */
#include "features/chat/providers/chat_item.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/clock.h"
#include "core/utils/local_time.h"

#include <array>
#include <tuple>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr qint64 kChatItemSecondsPerMinute = 60;
constexpr qint64 kChatItemSecondsPerHour = 60 * kChatItemSecondsPerMinute;
constexpr qint64 kChatItemSecondsPerDay = 24 * kChatItemSecondsPerHour;
constexpr qint64 kChatItemDaysPerWeek = 7;

// Monday (1) to Sunday (7), as QDate::dayOfWeek numbers them.
const std::array<QString, 7> kWeekdayKeys{
    u"ch_weekday_mon"_s, u"ch_weekday_tue"_s, u"ch_weekday_wed"_s, u"ch_weekday_thu"_s,
    u"ch_weekday_fri"_s, u"ch_weekday_sat"_s, u"ch_weekday_sun"_s,
};

QString clockText(const QDateTime &time)
{
    return time.toString(u"HH:mm"_s);
}

// Every field a row view shows, in declaration order.
auto shownFields(const ChatItem &r)
{
    // The tuple holds references, so comparing copies nothing, but it must not outlive the row. A
    // new field that views show has to be added here, or rows differing only in it compare equal.
    return std::tie(r.id, r.name, r.avatar, r.lastMessage, r.lastMessageTime, r.unreadCount, r.isPinned,
                    r.isMuted, r.type, r.lastMessageSender, r.lastMessageType, r.isSentByMe, r.peerUserId,
                    r.peerUserUuid, r.storedMemberCount, r.emojiAvatar, r.nicknameColor, r.isDissolved);
}

template <typename T> void chatItemSetIfGiven(T &field, const std::optional<T> &value)
{
    if (value) {
        field = *value;
    }
}

// Chosen over the plain overload when the field is itself optional, as with avatar; an unset value
// leaves it untouched.
template <typename T> void chatItemSetIfGiven(std::optional<T> &field, const std::optional<T> &value)
{
    if (value) {
        field = value;
    }
}

} // namespace

qint64 ChatItem::memberCount() const
{
    return storedMemberCount > 0 ? storedMemberCount : qint64(members.size());
}

QString ChatItem::time() const
{
    if (!lastMessageTime || !lastMessageTime->isValid()) {
        return {};
    }
    const QDateTime at = toDisplayTime(*lastMessageTime);
    const QDateTime now = toDisplayTime(clock().now());
    // Negative when the message's time is ahead of the clock; -5 passes the first test below and
    // reads as just now.
    const qint64 elapsed = at.secsTo(now);
    if (elapsed < kChatItemSecondsPerMinute) {
        return tr(u"just_now"_s);
    }
    if (elapsed < kChatItemSecondsPerHour) {
        // Whole minutes, rounded down: 60 seconds give 1 and 3599 give 59.
        return tr(u"ch_minutes_ago"_s, {{u"n", elapsed / kChatItemSecondsPerMinute}});
    }
    if (elapsed < kChatItemSecondsPerDay) {
        // At 10:00 a message sent at 11:00 the day before is 23 hours old, so it still shows as
        // 11:00.
        return clockText(at);
    }
    if (elapsed < 2 * kChatItemSecondsPerDay) {
        return tr(u"ch_yesterday_time"_s, {{u"time", clockText(at)}});
    }
    if (elapsed < kChatItemDaysPerWeek * kChatItemSecondsPerDay) {
        // dayOfWeek gives 1 to 7 for a valid date, so Sunday's 7 becomes index 6, the last key.
        return tr(kWeekdayKeys[size_t(at.date().dayOfWeek() - 1)]) + u' ' + clockText(at);
    }
    // Seen on 10 January, a message of 30 December has another year and so gets the long form.
    if (at.date().year() == now.date().year()) {
        return QString::number(at.date().month()) + u'/' + QString::number(at.date().day());
    }
    return QString::number(at.date().year()) + u'/' + QString::number(at.date().month()) + u'/' +
           QString::number(at.date().day());
}

ChatItem ChatItem::copyWith(const ChatItemChanges &changes) const
{
    // Starting from a full copy keeps what the changes cannot name, such as the id, type and
    // members.
    ChatItem next = *this;
    chatItemSetIfGiven(next.name, changes.name);
    chatItemSetIfGiven(next.avatar, changes.avatar);
    chatItemSetIfGiven(next.lastMessage, changes.lastMessage);
    chatItemSetIfGiven(next.lastMessageTime, changes.lastMessageTime);
    chatItemSetIfGiven(next.unreadCount, changes.unreadCount);
    chatItemSetIfGiven(next.isPinned, changes.isPinned);
    chatItemSetIfGiven(next.isMuted, changes.isMuted);
    chatItemSetIfGiven(next.lastMessageSender, changes.lastMessageSender);
    chatItemSetIfGiven(next.lastMessageType, changes.lastMessageType);
    chatItemSetIfGiven(next.isSentByMe, changes.isSentByMe);
    chatItemSetIfGiven(next.description, changes.description);
    chatItemSetIfGiven(next.isDissolved, changes.isDissolved);
    return next;
}

bool ChatItem::operator==(const ChatItem &other) const
{
    return shownFields(*this) == shownFields(other);
}

bool ChatItem::isIdenticalTo(const ChatItem &other) const
{
    return *this == other && members == other.members && description == other.description &&
           createdAt == other.createdAt;
}

} // namespace nimbrel
