#pragma once

// The signed-in account's memory of where avatar pictures lie in the avatar cache: address -> file,
// at most 400 entries, the oldest put going first. A view made for an avatar seen before finds its
// file here and draws the picture in its first frame. Reading never reorders; an entry whose file
// has gone stays (users test that the file exists). GUI thread only.
//
//   AvatarFileTable &table = providerContainer().read(avatarFileTableProvider);
//   if (const std::optional<QString> file = table.get(url)) { ... }
//
// The table belongs to the account session: the next account starts with an empty one.

#include "core/state/provider.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <list>
#include <optional>
#include <utility>

namespace nimbrel {

class AvatarFileTable {
public:
    static constexpr int kMaxEntries = 400;

    std::optional<QString> get(const QString &url) const;
    // Puts the entry as the newest: an address already present moves; otherwise, with the table
    // full, the oldest entry goes.
    void put(const QString &url, const QString &file);
    bool contains(const QString &url) const;
    int size() const;
    // Oldest first.
    QStringList urls() const;
    // Forgets every entry (the caches are cleared).
    void clear();

private:
    using Entries = std::list<std::pair<QString, QString>>;
    Entries m_order; // oldest first
    QHash<QString, Entries::iterator> m_index;
};

extern const Provider<AvatarFileTable> avatarFileTableProvider;

} // namespace nimbrel
