#include "features/chat/providers/message_list_order.h"

#include <QHash>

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

QList<MessageItem> reconcileMessages(const QList<MessageItem> &items)
{
    QList<MessageItem> result;
    result.reserve(items.size());
    KeyIndex index(items.size());
    // Merged entries stay alive until the end: the index refers to their keys.
    std::vector<MessageItem> merged;
    for (const MessageItem &entry : items) {
        const std::optional<qsizetype> hit = index.earlierCopyOf(entry);
        if (!hit) {
            result.append(entry);
            index.record(entry, result.size() - 1);
            continue;
        }
        MessageItem &slot = result[*hit];
        merged.push_back(mergeMessagePair(slot, entry));
        slot = merged.back();
        index.record(slot, *hit);
        index.record(entry, *hit);
    }
    if (!inListOrder(result)) {
        std::stable_sort(result.begin(), result.end(), [](const MessageItem &a, const MessageItem &b) {
            return compareMessages(a, b) < 0;
        });
    }
    return result;
}

bool isSettledList(const QList<MessageItem> &items)
{
    if (!inListOrder(items)) {
        return false;
    }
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
