#pragma once

// The one rule every message list obeys: copies of one message become one entry, and the list runs
// newest first. Two entries are copies of one message when an id or client id of one equals an id
// or client id of the other.
//
//   setList(reconcileMessages(state() + page));          // a page: the server's copies win
//   setList(reconcileMessages(QList{arriving} + state())); // an event: the listed copy wins
//
// Of two copies the later one in the input wins, unless it is unconfirmed and the earlier one
// confirmed; the winner fills in the client id, local path and thumbnail it lacks from the other.
// The list is sorted only when the merge left it out of order, so a list already in order keeps its
// positions.

#include "features/chat/providers/message_item.h"

#include <QList>

#include <optional>

namespace nimbrel {

// List order, newest first: below 0 when a goes before b. Unconfirmed entries come before confirmed
// ones; unconfirmed ones by time, later first; confirmed ones by sequence number, higher first.
int compareMessages(const MessageItem &a, const MessageItem &b);

// The merged and ordered list of a combined list of items.
QList<MessageItem> reconcileMessages(const QList<MessageItem> &items);

// The winner of two copies of one message (`later` came later in the input), with what it lacks of
// the client id, local path and thumbnail taken from the other.
MessageItem mergeMessagePair(const MessageItem &earlier, const MessageItem &later);

// Whether the list is one that reconcileMessages leaves unchanged: in order, and no two entries
// share an id or client id. A settled list takes one more item without a full merge
// (insertIntoSettled).
bool isSettledList(const QList<MessageItem> &items);

// reconcileMessages(settled + later) for a settled list, touching only the entries that share a key
// with the later items. Also says whether the result is settled.
struct SettledMerge {
    QList<MessageItem> items;
    bool settled = false;
};
SettledMerge mergeIntoSettled(const QList<MessageItem> &settled, const QList<MessageItem> &later);

// reconcileMessages(QList{item} + list) for a settled list that holds no copy of the item: the list
// with the item at its place in list order. The result is settled.
QList<MessageItem> insertIntoSettled(const QList<MessageItem> &list, const MessageItem &item);
// The same in one pass over the list, or none when the list holds a copy of the item after all.
std::optional<QList<MessageItem>> insertIntoSettledIfNew(const QList<MessageItem> &list,
                                                         const MessageItem &item);

} // namespace nimbrel
