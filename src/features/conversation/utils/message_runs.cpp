/*
 * Works out how the message list is divided into rows, runs and days, and builds the texts shown
 * for dates, notices and mentions. Everything is computed from the arguments, apart from the
 * translated words and the local time zone. The start and the end of a run both rest on
 * continuesRun, and entryKey and sameEntry share one test for the client id, so each pair gives
 * matching answers.
 */
#include "features/conversation/utils/message_runs.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/json.h"
#include "core/utils/local_time.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// An empty client id counts as none; otherwise all such messages would share the key "c:".
bool hasClientKey(const MessageItem &item)
{
    return item->clientMsgId.has_value() && !item->clientMsgId->isEmpty();
}

// A text member of a JSON object; none when absent or null, and also when it is not a text.
std::optional<QString> textMember(const Json &object, const char *key, bool &wrongKind)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    // The flag is set here and never cleared, so the caller starts it at false and can carry it
    // through several calls.
    if (!it->is_string()) {
        wrongKind = true;
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QString entryKey(const MessageItem &item)
{
    // The prefixes keep a client id and a server id with the same text from becoming one key.
    return hasClientKey(item) ? u"c:"_s + *item->clientMsgId : u"i:"_s + item->id;
}

bool sameEntry(const MessageItem &a, const MessageItem &b)
{
    if (a.isSameValue(b)) {
        return true;
    }
    const bool clientA = hasClientKey(a);
    // One item with a client id and one without have different prefixes in entryKey, so they
    // cannot match. This function and entryKey must change together.
    if (clientA != hasClientKey(b)) {
        return false;
    }
    return clientA ? *a->clientMsgId == *b->clientMsgId : a->id == b->id;
}

bool continuesRun(const MessageItem &earlier, const MessageItem &later)
{
    if (earlier->senderId != later->senderId) {
        return false;
    }
    // Truncated toward zero: 5 min 59 s is 5 whole minutes; a negative gap keeps the run.
    const qint64 minutes = earlier->createdAt.msecsTo(later->createdAt) / 60'000;
    return minutes <= kRunMaxGapMinutes;
}

bool startsRun(const MessageItem *older, const MessageItem &item)
{
    return !older || !continuesRun(*older, item);
}

// Asks the same question as startsRun does for the newer message, so one message ends a run
// exactly where the next starts one.
bool endsRun(const MessageItem &item, const MessageItem *newer)
{
    return !newer || !continuesRun(item, *newer);
}

bool isSameLocalDay(const QDateTime &a, const QDateTime &b)
{
    return toDisplayDate(a) == toDisplayDate(b);
}

bool needsDateDivider(const MessageItem *older, const MessageItem &item)
{
    return !older || !isSameLocalDay((*older)->createdAt, item->createdAt);
}

QString dateDividerText(const QDateTime &time, const QDate &today)
{
    const QDate date = toDisplayDate(time);
    if (date == today) {
        return tr(u"today"_s);
    }
    // Tested before the year, so 31 December seen on 1 January reads as yesterday and not as a
    // full date.
    if (date == today.addDays(-1)) {
        return tr(u"yesterday"_s);
    }
    if (date.year() == today.year()) {
        return tr(u"cd_date_month_day"_s, {{u"m", date.month()}, {u"d", date.day()}});
    }
    return tr(u"cd_date_full"_s, {{u"y", date.year()}, {u"m", date.month()}, {u"d", date.day()}});
}

QString systemNoticeText(const QString &content)
{
    const std::optional<Json> parsed = parseJson(content.toUtf8());
    if (!parsed || !parsed->is_object()) {
        return content;
    }
    // One flag serves both reads below. A name of the wrong kind returns the raw content, while an
    // absent or null name is replaced by a general word.
    bool wrongKind = false;
    const std::optional<QString> type = textMember(*parsed, "type", wrongKind);
    if (wrongKind || !type) {
        return content;
    }
    if (*type == u"red_packet_claimed") {
        const std::optional<QString> name = textMember(*parsed, "claimer_name", wrongKind);
        if (wrongKind) {
            return content;
        }
        return tr(u"cd_red_packet_claimed_by"_s, {{u"name", name.value_or(tr(u"user"_s))}});
    }
    if (*type == u"transfer_accepted") {
        const std::optional<QString> name = textMember(*parsed, "receiver_name", wrongKind);
        if (wrongKind) {
            return content;
        }
        return tr(u"cd_transfer_received_by"_s, {{u"name", name.value_or(tr(u"cd_the_other_party"_s))}});
    }
    return content;
}

QString recallNoticeText(const MessageItem &item)
{
    QString name;
    // Own messages are tested first, so their sender name plays no part.
    if (item->isMe) {
        name = tr(u"cd_you"_s);
    } else if (!item->senderName.isEmpty()) {
        name = item->senderName;
    } else {
        name = tr(u"cd_the_other_party"_s);
    }
    return tr(u"cd_recalled_a_message"_s, {{u"name", name}});
}

bool offersReEdit(const MessageItem &item)
{
    return item->isMe && item->type == MessageItemType::Text && !item->content.trimmed().isEmpty();
}

std::pair<QString, int> insertMention(const QString &text, std::optional<int> caret, const QString &name)
{
    // For "hi all" with the caret at 3 and the name "Bo", "@Bo " goes in at 3. The text becomes
    // "hi @Bo all" and the caret 3 + 4 = 7, right before "all". Positions count UTF-16 units, as
    // QString does.
    const int at = (!caret || *caret < 0 || *caret > text.size()) ? int(text.size()) : *caret;
    const QString mention = u"@"_s + name + u' ';
    QString next = text;
    next.insert(at, mention);
    return {next, at + int(mention.size())};
}

} // namespace nimbrel
