/*
 * Cuts message lists down to the part that reads without a hole in the numbers. Both functions
 * walk from the newest message to the oldest, remember the last confirmed number they kept in
 * `above`, and let unconfirmed messages pass without moving it. unbrokenRun works on the loaded
 * list in the order given and counts what it leaves out; continuingRun sorts the stored rows
 * itself and stops at the first hole.
 */
#include "features/chat/providers/message_history_run.h"

#include <algorithm>

namespace nimbrel {

UnbrokenRun unbrokenRun(const QList<MessageItem> &list, qint64 coveredDownTo)
{
    UnbrokenRun run;
    run.items.reserve(list.size());
    std::optional<qint64> above;
    for (const MessageItem &item : list) {
        if (!item.isConfirmed()) {
            run.items.append(item);
            continue;
        }
        const qint64 seq = item->seq;
        // With `coveredDownTo` 50 and the numbers 53, 50, 49, 47, 46, the 50 passes as covered and
        // 49 follows it. 47 is the first hole, and 46 is dropped as well although it follows 47,
        // so `dropped` ends at 2.
        const bool unbroken = !above || seq >= coveredDownTo || seq >= *above - 1;
        if (!unbroken || run.dropped > 0) {
            ++run.dropped;
            continue;
        }
        run.items.append(item);
        above = seq;
    }
    return run;
}

QList<MessageItem> continuingRun(QList<MessageItem> older, std::optional<qint64> bottomSeq)
{
    // Stored rows come by time; the run is read by number (unconfirmed ones first: they always come).
    std::stable_sort(older.begin(), older.end(), [](const MessageItem &a, const MessageItem &b) {
        if (a.isConfirmed() != b.isConfirmed()) {
            return !a.isConfirmed();
        }
        return a->seq > b->seq;
    });
    QList<MessageItem> run;
    run.reserve(older.size());
    std::optional<qint64> above = bottomSeq;
    for (const MessageItem &item : std::as_const(older)) {
        if (!item.isConfirmed()) {
            run.append(item);
            continue;
        }
        if (above && item->seq < *above - 1) {
            break;
        }
        run.append(item);
        // The minimum keeps a stored row numbered at or above the bottom from raising the mark:
        // with `bottomSeq` 40 and a row 41, the next row must still be 39 or more.
        above = std::min(item->seq, above.value_or(item->seq));
    }
    return run;
}

} // namespace nimbrel
