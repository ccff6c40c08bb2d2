#include "features/chat/providers/chat_item.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/clock.h"
#include "core/utils/local_time.h"

#include <array>
#include <tuple>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr qint64 kSecondsPerMinute = 60;
constexpr qint64 kSecondsPerHour = 60 * kSecondsPerMinute;
constexpr qint64 kSecondsPerDay = 24 * kSecondsPerHour;
constexpr qint64 kDaysPerWeek = 7;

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
    return std::tie(r.id, r.name, r.avatar, r.lastMessage, r.lastMessageTime, r.unreadCount, r.isPinned,
                    r.isMuted, r.type, r.lastMessageSender, r.lastMessageType, r.isSentByMe, r.peerUserId,
                    r.peerUserUuid, r.storedMemberCount, r.emojiAvatar, r.nicknameColor, r.isDissolved);
}

template <typename T> void setIfGiven(T &field, const std::optional<T> &value)
{
    if (value) {
        field = *value;
    }
}

template <typename T> void setIfGiven(std::optional<T> &field, const std::optional<T> &value)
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
    const qint64 elapsed = at.secsTo(now);
    if (elapsed < kSecondsPerMinute) {
        return tr(u"just_now"_s);
    }
    if (elapsed < kSecondsPerHour) {
        return tr(u"ch_minutes_ago"_s, {{u"n", elapsed / kSecondsPerMinute}});
    }
    if (elapsed < kSecondsPerDay) {
        return clockText(at);
    }
    if (elapsed < 2 * kSecondsPerDay) {
        return tr(u"ch_yesterday_time"_s, {{u"time", clockText(at)}});
    }
    if (elapsed < kDaysPerWeek * kSecondsPerDay) {
        return tr(kWeekdayKeys[size_t(at.date().dayOfWeek() - 1)]) + u' ' + clockText(at);
    }
    if (at.date().year() == now.date().year()) {
        return QString::number(at.date().month()) + u'/' + QString::number(at.date().day());
    }
    return QString::number(at.date().year()) + u'/' + QString::number(at.date().month()) + u'/' +
           QString::number(at.date().day());
}

ChatItem ChatItem::copyWith(const ChatItemChanges &changes) const
{
    ChatItem next = *this;
    setIfGiven(next.name, changes.name);
    setIfGiven(next.avatar, changes.avatar);
    setIfGiven(next.lastMessage, changes.lastMessage);
    setIfGiven(next.lastMessageTime, changes.lastMessageTime);
    setIfGiven(next.unreadCount, changes.unreadCount);
    setIfGiven(next.isPinned, changes.isPinned);
    setIfGiven(next.isMuted, changes.isMuted);
    setIfGiven(next.lastMessageSender, changes.lastMessageSender);
    setIfGiven(next.lastMessageType, changes.lastMessageType);
    setIfGiven(next.isSentByMe, changes.isSentByMe);
    setIfGiven(next.description, changes.description);
    setIfGiven(next.isDissolved, changes.isDissolved);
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
