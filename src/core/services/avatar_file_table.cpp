/*
 * Remembers file paths by avatar address with a bounded, oldest-first list and a hash of iterators
 * into it. Each change touches both, so that every index entry points at a living list node.
 */
#include "core/services/avatar_file_table.h"

#include "core/state/account_session.h"
#include "core/state/ref.h"

namespace nimbrel {

const Provider<AvatarFileTable> avatarFileTableProvider(
    [](Ref &ref) {
        // Watching the session ties the table to it, so paths of one account are not carried into
        // the next.
        ref.watch(accountSessionProvider);
        return std::make_unique<AvatarFileTable>();
    },
    "avatarFileTable");

std::optional<QString> AvatarFileTable::get(const QString &url) const
{
    const auto it = m_index.constFind(url);
    if (it == m_index.cend()) {
        return std::nullopt;
    }
    return (*it)->second;
}

void AvatarFileTable::put(const QString &url, const QString &file)
{
    if (auto it = m_index.find(url); it != m_index.end()) {
        m_order.erase(*it);
        // Re-putting an address frees its own place, so a table of 400 entries stays at 400 and
        // evicts nobody; a new address evicts the front one first.
        m_index.erase(it);
    } else if (int(m_order.size()) >= kMaxEntries) {
        m_index.remove(m_order.front().first);
        m_order.pop_front();
    }
    m_order.emplace_back(url, file);
    m_index.insert(url, std::prev(m_order.end()));
}

bool AvatarFileTable::contains(const QString &url) const
{
    return m_index.contains(url);
}

int AvatarFileTable::size() const
{
    return int(m_order.size());
}

QStringList AvatarFileTable::urls() const
{
    QStringList out;
    out.reserve(qsizetype(m_order.size()));
    for (const auto &[url, file] : m_order) {
        out.append(url);
    }
    return out;
}

void AvatarFileTable::clear()
{
    m_index.clear();
    m_order.clear();
}

} // namespace nimbrel
