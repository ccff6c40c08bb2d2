/*
 * Holds the messages newest first behind Qt's list model interface, with a space row at either
 * end, so message index i sits at row i + 1. A new list enters through setMessages, which sets
 * aside the entries both lists share at the start and end, gives a mixed middle to mergeMiddle,
 * and lets insertItems and removeItems announce the rows that come and go. After that the kept
 * items are replaced and emitChanged names the rows to bind again. The hash by id is updated in
 * the same calls as the list, so both must be changed together.
 */
#include "features/conversation/widgets/message_list/message_rows_model.h"

#include "features/conversation/utils/message_runs.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>

namespace nimbrel {

MessageRowsModel::MessageRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int MessageRowsModel::rowCount(const QModelIndex &parent) const
{
    // The two space rows exist even without messages, so an empty model has 2 rows and row 0 is
    // there for setBottomInset. A valid parent gets 0 because a flat list has no children.
    return parent.isValid() ? 0 : int(m_items.size()) + 2;
}

QVariant MessageRowsModel::data(const QModelIndex &index, int role) const
{
    // The kind is tested before the item is read: row 0 would otherwise become message index -1.
    if (!index.isValid() || role != Qt::DisplayRole || kindAt(index.row()) != Kind::Message) {
        return {};
    }
    return m_items.at(indexOfRow(index.row()))->id;
}

MessageRowsModel::Kind MessageRowsModel::kindAt(int row) const
{
    if (row <= 0) {
        return Kind::BottomSpace;
    }
    // With 3 messages, rows 1 to 3 are messages and row 4 is the top space.
    return row <= m_items.size() ? Kind::Message : Kind::TopSpace;
}

// Null for the oldest message. The pointer leads into m_items, so it must not be kept across a
// change of the list.
const MessageItem *MessageRowsModel::olderThan(int index) const
{
    return index + 1 < m_items.size() ? &m_items.at(index + 1) : nullptr;
}

const MessageItem *MessageRowsModel::newerThan(int index) const
{
    return index > 0 ? &m_items.at(index - 1) : nullptr;
}

bool MessageRowsModel::isFirstInGroup(int index) const
{
    return startsRun(olderThan(index), m_items.at(index));
}

bool MessageRowsModel::isLastInGroup(int index) const
{
    return endsRun(m_items.at(index), newerThan(index));
}

bool MessageRowsModel::hasDateDivider(int index) const
{
    return needsDateDivider(olderThan(index), m_items.at(index));
}

int MessageRowsModel::indexOfId(const QString &id) const
{
    // A scan, since every insertion at the newest end shifts the indexes of all older messages.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->id == id) {
            return int(i);
        }
    }
    return -1;
}

std::optional<MessageItem> MessageRowsModel::findById(const QString &id) const
{
    const auto it = m_byId.constFind(id);
    return it == m_byId.cend() ? std::nullopt : std::optional<MessageItem>(*it);
}

void MessageRowsModel::indexItem(const MessageItem &item)
{
    m_byId.insert(item->id, item);
}

void MessageRowsModel::unindexItem(const MessageItem &item)
{
    const auto it = m_byId.find(item->id);
    // Erases only while the hash still holds this value: if another item has since been filed
    // under the same id, it has to stay findable.
    if (it != m_byId.end() && it->isSameValue(item)) {
        m_byId.erase(it);
    }
}

void MessageRowsModel::refreshAll()
{
    Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void MessageRowsModel::setBottomInset(int pixels)
{
    if (pixels == m_bottomInset) {
        return;
    }
    m_bottomInset = pixels;
    const QModelIndex row = index(0);
    Q_EMIT dataChanged(row, row);
}

void MessageRowsModel::insertItems(int at, const QList<MessageItem> &items)
{
    if (items.isEmpty()) {
        return;
    }
    // Both ends are inclusive: 2 items at index 0 announce rows 1 to 2.
    beginInsertRows({}, rowOfIndex(at), rowOfIndex(at + int(items.size()) - 1));
    // Opens the gap with default items in one move, then fills it. The placeholders must be
    // overwritten before endInsertRows, when listeners start to read the new rows.
    m_items.insert(at, items.size(), MessageItem());
    std::copy(items.begin(), items.end(), m_items.begin() + at);
    m_byId.reserve(m_byId.size() + items.size());
    for (const MessageItem &item : items) {
        indexItem(item);
    }
    endInsertRows();
}

void MessageRowsModel::removeItems(int at, int count)
{
    if (count <= 0) {
        return;
    }
    beginRemoveRows({}, rowOfIndex(at), rowOfIndex(at + count - 1));
    // The hash is cleared first because unindexItem needs the items that the removal below
    // destroys.
    for (int i = at; i < at + count; ++i) {
        unindexItem(m_items.at(i));
    }
    m_items.remove(at, count);
    endRemoveRows();
}

// Expects ascending indexes: 0, 1, 2, 5 give one signal for rows 1 to 3 and one for row 6.
void MessageRowsModel::emitChanged(const QList<int> &indexes)
{
    // Contiguous stretches as one signal each.
    qsizetype i = 0;
    while (i < indexes.size()) {
        qsizetype j = i;
        while (j + 1 < indexes.size() && indexes.at(j + 1) == indexes.at(j) + 1) {
            ++j;
        }
        Q_EMIT dataChanged(index(rowOfIndex(indexes.at(i))), index(rowOfIndex(indexes.at(j))));
        i = j + 1;
    }
}

// Entries that go and entries that come in the changed middle of the list, each entry kept in
// place; gives the keys of the entries both have.
QSet<QString> MessageRowsModel::mergeMiddle(int at, const QList<MessageItem> &oldMid,
                                            const QList<MessageItem> &newMid, qsizetype suffix)
{
    // For example, old A B C and new X B Y: C and then A are removed, B is left as the only kept
    // key, then X goes in before it and Y after it. B's row is never removed.
    QSet<QString> newKeys;
    for (const MessageItem &item : newMid) {
        newKeys.insert(entryKey(item));
    }
    QList<QString> keptOld;
    // Old entries of the middle that go: removed from the last, in contiguous stretches.
    for (qsizetype i = oldMid.size() - 1; i >= 0;) {
        if (newKeys.contains(entryKey(oldMid.at(i)))) {
            --i;
            continue;
        }
        qsizetype start = i;
        while (start - 1 >= 0 && !newKeys.contains(entryKey(oldMid.at(start - 1)))) {
            --start;
        }
        // Going from the back keeps the positions in oldMid valid for m_items, as a removal shifts
        // only what lies behind it.
        removeItems(at + int(start), int(i - start + 1));
        i = start - 1;
    }
    // Between the prefix and the suffix, m_items now holds just the survivors, still in their old
    // order.
    for (const MessageItem &item : std::as_const(m_items).mid(at, m_items.size() - suffix - at)) {
        keptOld.append(entryKey(item));
    }
    const QSet<QString> keptKeys(keptOld.begin(), keptOld.end());
    QList<QString> keptNew;
    for (const MessageItem &item : newMid) {
        if (const QString key = entryKey(item); keptKeys.contains(key)) {
            keptNew.append(key);
        }
    }
    if (keptOld != keptNew) {
        // Entries changed places: the middle is built again (rare: a reordered stretch).
        removeItems(at, int(keptOld.size()));
        insertItems(at, newMid);
    } else {
        // Insert what is new, in stretches, at its place in the new order.
        qsizetype i = 0;
        while (i < newMid.size()) {
            if (keptKeys.contains(entryKey(newMid.at(i)))) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end + 1 < newMid.size() && !keptKeys.contains(entryKey(newMid.at(end + 1)))) {
                ++end;
            }
            // Going from the front, everything before i is already in its final place, so i is
            // also the right offset in m_items.
            insertItems(at + int(i), newMid.mid(i, end - i + 1));
            i = end + 1;
        }
    }
    return keptKeys;
}

void MessageRowsModel::setMessages(const QList<MessageItem> &next)
{
    // The old list is needed to the end for comparing values and run flags, while m_items changes
    // underneath.
    const QList<MessageItem> old = m_items;
    const qsizetype oldSize = old.size();
    const qsizetype newSize = next.size();
    const qsizetype limit = std::min(oldSize, newSize);
    qsizetype prefix = 0;
    while (prefix < limit && sameEntry(old.at(prefix), next.at(prefix))) {
        ++prefix;
    }
    qsizetype suffix = 0;
    // The bound keeps the suffix from counting prefix entries again. With two equal lists of 2 the
    // prefix is 2 and the suffix must stay 0, or the middle would get a negative length.
    while (suffix < limit - prefix &&
           sameEntry(old.at(oldSize - 1 - suffix), next.at(newSize - 1 - suffix))) {
        ++suffix;
    }
    const int at = int(prefix);
    const QList<MessageItem> oldMid = old.mid(prefix, oldSize - suffix - prefix);
    const QList<MessageItem> newMid = next.mid(prefix, newSize - suffix - prefix);

    // The entries of the middle both lists keep, in the order of each.
    QSet<QString> keptKeys;
    if (oldMid.isEmpty()) {
        // Only new entries: the first load, a new message, an older page.
        insertItems(at, newMid);
    } else if (newMid.isEmpty()) {
        removeItems(at, int(oldMid.size()));
    } else {
        keptKeys = mergeMiddle(at, oldMid, newMid, suffix);
    }

    // Now the rows stand for the new entries. Bound again: those whose item changed, and those
    // around the changed stretch whose run flags or date divider moved.
    QHash<QString, qsizetype> oldIndexOfKept;
    for (qsizetype i = 0; !keptKeys.isEmpty() && i < oldMid.size(); ++i) {
        if (const QString key = entryKey(oldMid.at(i)); keptKeys.contains(key)) {
            oldIndexOfKept.insert(key, prefix + i);
        }
    }
    const auto flags = [](const QList<MessageItem> &items, qsizetype i) {
        const MessageItem *older = i + 1 < items.size() ? &items.at(i + 1) : nullptr;
        const MessageItem *newer = i > 0 ? &items.at(i - 1) : nullptr;
        return std::array<bool, 3>{startsRun(older, items.at(i)), endsRun(items.at(i), newer),
                                   needsDateDivider(older, items.at(i))};
    };
    QList<int> changed;
    for (qsizetype i = 0; i < newSize; ++i) {
        qsizetype oldIndex = -1;
        if (i < prefix) {
            oldIndex = i;
        } else if (i >= newSize - suffix) {
            // Suffix entries are matched from the end: when 50 messages become 51 by a new one at
            // index 0, new index 1 maps to old index 0.
            oldIndex = i - newSize + oldSize;
        } else {
            oldIndex = keptKeys.isEmpty() ? -1 : oldIndexOfKept.value(entryKey(next.at(i)), -1);
        }
        if (oldIndex < 0) {
            continue; // inserted: bound when built
        }
        // Flags depend on direct neighbours, so beyond the middle only the last prefix entry and
        // the first suffix entry can be affected. In the case of 51 messages that is index 1,
        // which may no longer end its run.
        const bool nearChange =
            (i >= prefix - 1 && i <= newSize - suffix) && (oldMid.size() + newMid.size() > 0);
        if (!old.at(oldIndex).isSameValue(next.at(i))) {
            // The surviving entry's item is replaced (a confirmed copy may change its id).
            unindexItem(m_items.at(i));
            indexItem(next.at(i));
        }
        if (!(old.at(oldIndex) == next.at(i)) || (nearChange && flags(old, oldIndex) != flags(next, i))) {
            changed.append(int(i));
        }
    }
    // Stored before the signals, so rows that bind on dataChanged read the new items.
    m_items = next;
    emitChanged(changed);
}

} // namespace nimbrel
