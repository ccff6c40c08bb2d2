/*
 * Hashes, indexes and merges lists of moments by id alone, so two moments with equal ids count as
 * the same whatever else differs.
 */
#include "features/moments/models/moment_list.h"

#include <QSet>

namespace nimbrel {
namespace {

constexpr quint64 kHashStart = 14695981039346656037ULL;
constexpr quint64 kHashPrime = 1099511628211ULL;

} // namespace

quint64 momentIdsHash(const QList<Moment> &moments)
{
    quint64 hash = kHashStart;
    for (const Moment &moment : moments) {
        // Multiplying after each XOR makes the position count. An empty list gives kHashStart.
        hash = (hash ^ quint64(qHash(moment.id))) * kHashPrime;
    }
    return hash;
}

QHash<QString, qsizetype> firstIndexById(const QList<Moment> &moments)
{
    QHash<QString, qsizetype> index;
    index.reserve(moments.size());
    for (qsizetype i = 0; i < moments.size(); ++i) {
        // insert() would overwrite an earlier position, so the check keeps the first one.
        if (!index.contains(moments[i].id)) {
            index.insert(moments[i].id, i);
        }
    }
    return index;
}

QList<Moment> appendUnlisted(const QList<Moment> &list, const QList<Moment> &page)
{
    QSet<QString> listed;
    listed.reserve(list.size() + page.size());
    for (const Moment &moment : list) {
        listed.insert(moment.id);
    }
    QList<Moment> out = list;
    out.reserve(list.size() + page.size());
    for (const Moment &moment : page) {
        if (!listed.contains(moment.id)) {
            // Recording the id at once also drops repeats within the page; repeats already in
            // `list` stay.
            listed.insert(moment.id);
            out.append(moment);
        }
    }
    return out;
}

} // namespace nimbrel
