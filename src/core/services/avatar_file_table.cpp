#include "core/services/avatar_file_table.h"

#include <QHash>

#include <list>
#include <utility>

namespace nimbrel {
namespace {

struct Table {
    std::list<std::pair<QString, QString>> order; // oldest first
    QHash<QString, std::list<std::pair<QString, QString>>::iterator> index;
};

Table &table()
{
    static Table instance;
    return instance;
}

} // namespace

std::optional<QString> AvatarFileTable::get(const QString &url)
{
    const Table &t = table();
    const auto it = t.index.constFind(url);
    if (it == t.index.cend()) {
        return std::nullopt;
    }
    return (*it)->second;
}

void AvatarFileTable::put(const QString &url, const QString &file)
{
    Table &t = table();
    if (auto it = t.index.find(url); it != t.index.end()) {
        t.order.erase(*it);
        t.index.erase(it);
    } else if (int(t.order.size()) >= kMaxEntries) {
        t.index.remove(t.order.front().first);
        t.order.pop_front();
    }
    t.order.emplace_back(url, file);
    t.index.insert(url, std::prev(t.order.end()));
}

bool AvatarFileTable::contains(const QString &url)
{
    return table().index.contains(url);
}

int AvatarFileTable::size()
{
    return int(table().order.size());
}

QStringList AvatarFileTable::urls()
{
    QStringList out;
    for (const auto &[url, file] : table().order) {
        out.append(url);
    }
    return out;
}

void AvatarFileTable::clear()
{
    Table &t = table();
    t.index.clear();
    t.order.clear();
}

} // namespace nimbrel
