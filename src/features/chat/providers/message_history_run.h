#pragma once

// Which loaded messages a conversation may show as one unbroken history. The server numbers a
// conversation's messages one after another, so two confirmed neighbours whose numbers differ by
// more than one have messages between them that this device never received: the store can hold a
// newest run and an older run with such a hole between (the application was away, or ended during
// a flood). Only a server page says more: it holds everything from its smallest number up, so a
// number missing inside it (a message hidden for the user) is no hole.
//
//   const qint64 covered = pageWasFull ? smallestSeqOfPage : 1;
//   const UnbrokenRun run = unbrokenRun(list, covered);
//   if (run.dropped > 0) { ... the older stored messages wait until the hole has been filled ... }
//
//   const QList<MessageItem> older = continuingRun(storedRows, oldestLoadedSeq);

#include "features/chat/providers/message_item.h"

#include <QList>

#include <limits>
#include <optional>

namespace nimbrel {

// Nothing of the list came with a server page: only its newest confirmed message stands for itself.
constexpr qint64 kNothingCovered = std::numeric_limits<qint64>::max();

struct UnbrokenRun {
    QList<MessageItem> items;
    // How many confirmed messages past the first hole were left out.
    qsizetype dropped = 0;
};

// The list (in list order) without its confirmed messages from the first hole on, reading down from
// the newest: messages numbered `coveredDownTo` or more are unbroken; below that each one must be
// numbered one less than the one above it. Unconfirmed messages all stay.
UnbrokenRun unbrokenRun(const QList<MessageItem> &list, qint64 coveredDownTo);

// Of stored messages older than the list, those that continue the list's run down from its oldest
// confirmed number `bottomSeq` without a hole, newest first; unconfirmed ones come along. With no
// bottom (the list holds no confirmed message) the newest stored one starts the run.
QList<MessageItem> continuingRun(QList<MessageItem> older, std::optional<qint64> bottomSeq);

} // namespace nimbrel
