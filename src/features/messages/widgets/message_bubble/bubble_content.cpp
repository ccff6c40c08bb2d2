/*
 * Works out what a bubble shows from a message's raw content: whether a text is only emoji, how a
 * call record reads, the time label and the reactions grouped by emoji. The functions are
 * independent of one another and keep no state between calls. Call records are recognised by
 * Chinese words in the text and reported through translation keys.
 */
#include "features/messages/widgets/message_bubble/bubble_content.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/local_time.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// The first code point of an emoji-only cluster lies in one of these.
constexpr CodePointRange kEmojiRanges[] = {
    {0x1F300, 0x1F9FF}, // pictographs, emoticons, transport, supplemental symbols
    {0x2600, 0x27BF},   // miscellaneous symbols and dingbats
    {0xFE00, 0xFE0F},   // variation selectors
    {0x1F1E0, 0x1F1FF}, // regional indicators (flags)
};

// Only the first code point is tested, so joiners and skin tones later in the cluster don't
// matter. A keycap emoji starts with a plain digit and is refused.
bool startsAsEmoji(const QString &cluster)
{
    if (cluster.isEmpty()) {
        return false;
    }
    // Code points above U+FFFF take two QChars: D83D DE00 joins to U+1F600, which lies in the
    // first range.
    const char32_t first = cluster.at(0).isHighSurrogate() && cluster.size() > 1
                               ? QChar::surrogateToUcs4(cluster.at(0), cluster.at(1))
                               : cluster.at(0).unicode();
    for (const CodePointRange &range : kEmojiRanges) {
        if (first >= range.first && first <= range.last) {
            return true;
        }
    }
    return false;
}

const QString kVideoWord = u"视频"_s;

// A trailing call length: minutes, a colon and seconds at the very end of the text.
const QRegularExpression &trailingDuration()
{
    static const QRegularExpression pattern(u"([0-9]+):([0-9]+)\\z"_s);
    return pattern;
}

CallRecordInfo missed(const QString &key)
{
    return {std::nullopt, true, key, tr(key)};
}

QString bubbleContentTwoDigits(qint64 value)
{
    // Pads to at least two digits: 7 gives "07", 125 stays "125".
    return u"%1"_s.arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<EmojiOnly> detectPureEmoji(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    EmojiOnly result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        // Tested before the append, so exactly kMaxClusters clusters pass and one more rejects the
        // text.
        if (result.clusters.size() == EmojiOnly::kMaxClusters) {
            return std::nullopt;
        }
        const QString cluster = trimmed.mid(start, end - start);
        // A space between emoji is a cluster of its own and fails here; trimming removes spaces
        // only at the ends.
        if (!startsAsEmoji(cluster)) {
            return std::nullopt;
        }
        result.clusters.append(cluster);
        start = end;
    }
    if (result.clusters.isEmpty()) {
        return std::nullopt;
    }
    return result;
}

bool isVideoCallText(const QString &text)
{
    return text.contains(kVideoWord);
}

// The outcome words are tested before the length, so a text with both counts as missed. isMe picks
// the wording for the caller's or the called side.
CallRecordInfo parseCallContent(const QString &text, bool isMe)
{
    const QString kindKey = isVideoCallText(text) ? u"video_call"_s : u"voice_call"_s;
    const QString noAnswerKey = isMe ? u"cd_call_no_answer"_s : u"call_missed"_s;
    if (text.contains(u"拒绝"_s)) {
        return missed(isMe ? u"cd_call_declined_by_peer"_s : u"call_declined"_s);
    }
    if (text.contains(u"已取消"_s)) {
        return missed(u"cd_call_cancelled"_s);
    }
    if (text.contains(u"对方忙"_s)) {
        return missed(u"cd_call_peer_busy"_s);
    }
    if (text.contains(u"未接"_s) || text.contains(u"无应答"_s)) {
        return missed(noAnswerKey);
    }
    const QRegularExpressionMatch match = trailingDuration().match(text);
    if (!match.hasMatch()) {
        // Neither an outcome nor a length: the text is shown as it came and not marked as missed.
        return {std::nullopt, false, QString(), text};
    }
    bool ok = false;
    qint64 minutes = match.captured(1).toLongLong(&ok);
    // Digits too long for 64 bits fail to convert and count as 0.
    minutes = ok ? minutes : 0;
    qint64 seconds = match.captured(2).toLongLong(&ok);
    seconds = ok ? seconds : 0;
    // A length of "00:00" is treated as a call nobody answered.
    if (minutes == 0 && seconds == 0) {
        return missed(noAnswerKey);
    }
    // "3:7" becomes "03:07"; minutes are not turned into hours, so "75:05" stays.
    return {bubbleContentTwoDigits(minutes) + u':' + bubbleContentTwoDigits(seconds), false, kindKey,
            tr(kindKey)};
}

QString bubbleTime(const MessageItem &item)
{
    if (!item.isConfirmed()) {
        // An unconfirmed message gets an empty label instead of a time.
        return QString();
    }
    return toDisplayTime(item->createdAt).toString(u"HH:mm"_s);
}

// Groups keep the order in which each emoji first appears, and names the order of the reactions: A
// with a heart, B with a thumb, C with a heart give heart [A, C], thumb [B].
QList<ReactionGroup> groupReactions(const MessageItem::Reactions &reactions)
{
    QList<ReactionGroup> groups;
    for (const MessageReaction &reaction : reactions) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const ReactionGroup &g) { return g.emoji == reaction.emoji; });
        if (it == groups.end()) {
            groups.append({reaction.emoji, {reaction.userName}});
        } else {
            it->userNames.append(reaction.userName);
        }
    }
    return groups;
}

} // namespace nimbrel
