#include "features/chat/providers/message_list_order.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

namespace nimbrel {
namespace {

// A key of an item, by reference: the text lives in the item's shared fields, its hash was computed
// when the item was made. Only valid while an item holding those fields is alive.
struct KeyRef {
    const QString *text;
    size_t hash;

    bool operator==(const KeyRef &other) const { return hash == other.hash && *text == *other.text; }
};

size_t qHash(const KeyRef &key, size_t seed)
{
    return key.hash ^ seed;
}

KeyRef idKey(const MessageItem &item)
{
    return {&item->id, item.idHash()};
}

KeyRef clientKey(const MessageItem &item)
{
    return {&*item->clientMsgId, item.clientMsgIdHash()};
}

// The two indexes of the merge: id -> position and client id -> position.
class KeyIndex {
public:
    explicit KeyIndex(qsizetype expected)
    {
        m_byId.reserve(expected);
        m_byClientId.reserve(expected);
    }

    void record(const MessageItem &item, qsizetype position)
    {
        if (item.hasId()) {
            m_byId.insert(idKey(item), position);
        }
        if (item.hasClientMsgId()) {
            m_byClientId.insert(clientKey(item), position);
        }
    }

    // The position of an earlier copy: the item's id, then its client id (when it differs), each
    // looked up among the ids first and then among the client ids.
    std::optional<qsizetype> earlierCopyOf(const MessageItem &item) const
    {
        if (item.hasId()) {
            if (auto hit = find(idKey(item))) {
                return hit;
            }
        }
        if (item.hasClientMsgId() && *item->clientMsgId != item->id) {
            return find(clientKey(item));
        }
        return std::nullopt;
    }

private:
    std::optional<qsizetype> find(const KeyRef &key) const
    {
        if (const auto it = m_byId.constFind(key); it != m_byId.cend()) {
            return *it;
        }
        if (const auto it = m_byClientId.constFind(key); it != m_byClientId.cend()) {
            return *it;
        }
        return std::nullopt;
    }

    QHash<KeyRef, qsizetype> m_byId;
    QHash<KeyRef, qsizetype> m_byClientId;
};

bool lacks(const std::optional<QString> &value)
{
    return !value || value->isEmpty();
}

bool inListOrder(const QList<MessageItem> &items)
{
    for (qsizetype i = 1; i < items.size(); ++i) {
        if (compareMessages(items[i - 1], items[i]) > 0) {
            return false;
        }
    }
    return true;
}

} // namespace

int compareMessages(const MessageItem &a, const MessageItem &b)
{
    const bool aConfirmed = a.isConfirmed();
    const bool bConfirmed = b.isConfirmed();
    if (aConfirmed != bConfirmed) {
        return aConfirmed ? 1 : -1;
    }
    if (!aConfirmed) {
        if (a->createdAt == b->createdAt) {
            return 0;
        }
        return a->createdAt > b->createdAt ? -1 : 1;
    }
    if (a->seq == b->seq) {
        return 0;
    }
    return a->seq > b->seq ? -1 : 1;
}

MessageItem mergeMessagePair(const MessageItem &earlier, const MessageItem &later)
{
    const bool earlierWins = !later.isConfirmed() && earlier.isConfirmed();
    const MessageItem &winner = earlierWins ? earlier : later;
    const MessageItem &loser = earlierWins ? later : earlier;
    MessageItem::Changes fill;
    bool filled = false;
    if (lacks(winner->clientMsgId) && !lacks(loser->clientMsgId)) {
        fill.clientMsgId = loser->clientMsgId;
        filled = true;
    }
    if (lacks(winner->localPath) && !lacks(loser->localPath)) {
        fill.localPath = loser->localPath;
        filled = true;
    }
    if (lacks(winner->thumbnail) && !lacks(loser->thumbnail)) {
        fill.thumbnail = loser->thumbnail;
        filled = true;
    }
    return filled ? winner.copyWith(std::move(fill)) : winner;
}

namespace {

// Merges the entries in order into the result, as the list rule does from `index` on.
void mergeEntries(QList<MessageItem> &result, KeyIndex &index, const QList<MessageItem> &entries,
                  std::vector<MessageItem> &merged, QList<qsizetype> *touched)
{
    for (const MessageItem &entry : entries) {
        const std::optional<qsizetype> hit = index.earlierCopyOf(entry);
        if (!hit) {
            result.append(entry);
            index.record(entry, result.size() - 1);
            if (touched) {
                touched->append(result.size() - 1);
            }
            continue;
        }
        MessageItem &slot = result[*hit];
        merged.push_back(mergeMessagePair(slot, entry));
        slot = merged.back();
        index.record(slot, *hit);
        index.record(entry, *hit);
    }
}

void sortIntoListOrder(QList<MessageItem> &items)
{
    if (!inListOrder(items)) {
        std::stable_sort(items.begin(), items.end(), [](const MessageItem &a, const MessageItem &b) {
            return compareMessages(a, b) < 0;
        });
    }
}

// Whether no two of the items share a key.
bool keysAreUnique(const QList<MessageItem> &items)
{
    QHash<KeyRef, qsizetype> owners;
    owners.reserve(items.size() * 2);
    const auto claim = [&owners](const KeyRef &key, qsizetype position) {
        if (const auto it = owners.constFind(key); it != owners.cend()) {
            return *it == position;
        }
        owners.insert(key, position);
        return true;
    };
    for (qsizetype i = 0; i < items.size(); ++i) {
        const MessageItem &item = items[i];
        if (item.hasId() && !claim(idKey(item), i)) {
            return false;
        }
        if (item.hasClientMsgId() && !claim(clientKey(item), i)) {
            return false;
        }
    }
    return true;
}

} // namespace

QList<MessageItem> reconcileMessages(const QList<MessageItem> &items)
{
    QList<MessageItem> result;
    result.reserve(items.size());
    KeyIndex index(items.size());
    // Merged entries stay alive until the end: the index refers to their keys.
    std::vector<MessageItem> merged;
    mergeEntries(result, index, items, merged, nullptr);
    sortIntoListOrder(result);
    return result;
}

bool isSettledList(const QList<MessageItem> &items)
{
    return inListOrder(items) && keysAreUnique(items);
}

SettledMerge mergeIntoSettled(const QList<MessageItem> &settled, const QList<MessageItem> &later)
{
    // Only entries that share a key with a later item can be hit: the keys of a settled list are
    // all different, so a merged entry's keys are those of later items or of such entries.
    QSet<KeyRef> laterKeys;
    for (const MessageItem &item : later) {
        if (item.hasId()) {
            laterKeys.insert(idKey(item));
        }
        if (item.hasClientMsgId()) {
            laterKeys.insert(clientKey(item));
        }
    }
    KeyIndex index(later.size());
    QList<qsizetype> touched;
    for (qsizetype i = 0; i < settled.size(); ++i) {
        const MessageItem &item = settled[i];
        if ((item.hasId() && laterKeys.contains(idKey(item))) ||
            (item.hasClientMsgId() && laterKeys.contains(clientKey(item)))) {
            index.record(item, i);
            touched.append(i);
        }
    }
    SettledMerge out{settled, false};
    std::vector<MessageItem> merged;
    mergeEntries(out.items, index, later, merged, &touched);
    // Untouched entries share no key with anything: only the touched ones can collide.
    QList<MessageItem> touchedItems;
    touchedItems.reserve(touched.size());
    for (const qsizetype position : std::as_const(touched)) {
        touchedItems.append(out.items[position]);
    }
    out.settled = keysAreUnique(touchedItems);
    // The untouched entries were in order: only the neighbours of touched ones need a look.
    bool inOrder = true;
    for (const qsizetype position : std::as_const(touched)) {
        if ((position > 0 && compareMessages(out.items[position - 1], out.items[position]) > 0) ||
            (position + 1 < out.items.size() &&
             compareMessages(out.items[position], out.items[position + 1]) > 0)) {
            inOrder = false;
            break;
        }
    }
    if (!inOrder) {
        sortIntoListOrder(out.items);
    }
    return out;
}

std::optional<QList<MessageItem>> insertIntoSettledIfNew(const QList<MessageItem> &list,
                                                         const MessageItem &item)
{
    KeyRef keys[2];
    int count = 0;
    if (item.hasId()) {
        keys[count++] = idKey(item);
    }
    if (item.hasClientMsgId()) {
        keys[count++] = clientKey(item);
    }
    const auto hits = [&keys, count](const KeyRef &key) {
        for (int i = 0; i < count; ++i) {
            if (keys[i] == key) {
                return true;
            }
        }
        return false;
    };
    const qsizetype place = std::partition_point(list.cbegin(), list.cend(),
                                                 [&item](const MessageItem &listed) {
                                                     return compareMessages(listed, item) < 0;
                                                 }) -
                            list.cbegin();
    QList<MessageItem> result;
    result.reserve(list.size() + 1);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const MessageItem &listed = list[i];
        if (count > 0 && ((listed.hasId() && hits(idKey(listed))) ||
                          (listed.hasClientMsgId() && hits(clientKey(listed))))) {
            return std::nullopt;
        }
        if (i == place) {
            result.append(item);
        }
        result.append(listed);
    }
    if (place == list.size()) {
        result.append(item);
    }
    return result;
}

QList<MessageItem> insertIntoSettled(const QList<MessageItem> &list, const MessageItem &item)
{
    // Where a stable sort of the item followed by the list puts it: after every entry that goes
    // strictly before it.
    const auto place = std::partition_point(list.cbegin(), list.cend(), [&item](const MessageItem &listed) {
        return compareMessages(listed, item) < 0;
    });
    QList<MessageItem> result;
    result.reserve(list.size() + 1);
    for (auto it = list.cbegin(); it != place; ++it) {
        result.append(*it);
    }
    result.append(item);
    for (auto it = place; it != list.cend(); ++it) {
        result.append(*it);
    }
    return result;
}

} // namespace nimbrel
