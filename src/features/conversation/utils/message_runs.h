#pragma once

// The rules the conversation's message list lays its rows out by, as plain functions of the
// messages (newest first, as the message list holds them):
//
//   const bool first = startsRun(items.value(i + 1), items[i]);   // sender line, full top corner
//   const bool last = endsRun(items[i], items.value(i - 1));      // avatar and tail
//   if (needsDateDivider(items.value(i + 1), items[i])) { ...dateDividerText(items[i]->createdAt, today)... }
//
// A run is a stretch of one sender's messages whose times lie less than 6 whole minutes apart
// (truncated toward zero, so 5 min 59 s keeps the run and a negative gap too); the kind of the
// messages plays no part.

#include "features/chat/providers/message_item.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

namespace nimbrel {

// Whole minutes (truncated toward zero) beyond which a sender's messages form a new run.
inline constexpr qint64 kRunMaxGapMinutes = 5;

// The key of a message's row: "c:" + its client id when it has one, else "i:" + its id. A local copy
// keeps its key when the server confirms it, so its row is not built again.
QString entryKey(const MessageItem &item);
// Whether two items have the same entry key, without building the texts.
bool sameEntry(const MessageItem &a, const MessageItem &b);

// `earlier` and `later` belong to one run.
bool continuesRun(const MessageItem &earlier, const MessageItem &later);
// The message starts a run: nothing older, another sender, or a gap of more than 5 whole minutes.
bool startsRun(const MessageItem *older, const MessageItem &item);
bool endsRun(const MessageItem &item, const MessageItem *newer);

// Same year, month and day in local time.
bool isSameLocalDay(const QDateTime &a, const QDateTime &b);
// The oldest loaded message, and a message on another local day than the one before it.
bool needsDateDivider(const MessageItem *older, const MessageItem &item);
// "today", "yesterday", the month and day this year, else the full date.
QString dateDividerText(const QDateTime &time, const QDate &today);

// The text of a system notice: a claimed red packet or an accepted transfer reads as a sentence
// naming the person; every other content (another type, not a JSON object, a field of the wrong
// kind) shows as it came.
QString systemNoticeText(const QString &content);

// The notice of a recalled message ("You recalled a message", "<name> recalled a message").
QString recallNoticeText(const MessageItem &item);
// An own recalled text with something in it can be taken back into the composer.
bool offersReEdit(const MessageItem &item);

// "@name " inserted at the caret (at the end when the caret is unset or beyond the text); a
// selection is not replaced. The new text and the caret right after the insertion.
std::pair<QString, int> insertMention(const QString &text, std::optional<int> caret, const QString &name);

} // namespace nimbrel
