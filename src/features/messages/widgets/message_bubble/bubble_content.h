#pragma once

// What a bubble reads out of a message before it draws anything: whether a text is only a few
// emoji, what a call record says, the time shown and the reactions grouped into chips.
//
//   if (const auto emoji = detectPureEmoji(item->content)) { ... emoji->clusters ... }
//   const CallRecordInfo call = parseCallContent(item->content, item->isMe);
//   painter.drawText(box, bubbleTime(item));

#include "features/chat/providers/message_item.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

// A text of one to three emoji, split into its user-perceived characters.
struct EmojiOnly {
    static constexpr int kMaxClusters = 3;
    QStringList clusters;

    bool operator==(const EmojiOnly &) const = default;
};

// None unless the trimmed text is one to three grapheme clusters whose first code points all lie
// in the emoji ranges (pictographs, dingbats and symbols, variation selectors, regional indicators).
std::optional<EmojiOnly> detectPureEmoji(const QString &text);

// What a call record's text (written by the server, in Chinese) means.
struct CallRecordInfo {
    std::optional<QString> durationText; // "01:05"; never set for a missed call
    bool isMissed = false;
    QString labelKey; // the localisation key of the title; empty when the title is the text itself
    QString label;    // the title as shown

    bool operator==(const CallRecordInfo &) const = default;
};

CallRecordInfo parseCallContent(const QString &text, bool isMe);
// A video call (the text names one), rather than a voice call.
bool isVideoCallText(const QString &text);

// "HH:mm" in local time; empty while the server has not confirmed the message (seq below 1).
QString bubbleTime(const MessageItem &item);

// One chip of the reactions row: an emoji and who reacted with it.
struct ReactionGroup {
    QString emoji;
    QStringList userNames;

    bool operator==(const ReactionGroup &) const = default;
};

// The reactions grouped by emoji, in the order each emoji first appears.
QList<ReactionGroup> groupReactions(const MessageItem::Reactions &reactions);

} // namespace nimbrel
