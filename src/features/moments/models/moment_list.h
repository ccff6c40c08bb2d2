#pragma once

// The list operations of the feed. Each gives a new list; moments that do not change are copied as
// they are (their texts and lists stay shared), so a watcher of one moment sees only its own change.

#include "core/models/moment.h"

#include <QHash>
#include <QList>
#include <QString>

#include <concepts>

namespace nimbrel {

// An order-sensitive hash of the ids: equal for the same ids in the same order.
quint64 momentIdsHash(const QList<Moment> &moments);
// The first position of every id.
QHash<QString, qsizetype> firstIndexById(const QList<Moment> &moments);
// `list` followed by the moments of `page` whose id is in neither (the feed keys its cells by id).
QList<Moment> appendUnlisted(const QList<Moment> &list, const QList<Moment> &page);

// Every moment with this id replaced by change(moment).
template <std::invocable<const Moment &> F>
QList<Moment> mapWhereId(const QList<Moment> &list, const QString &momentId, F change)
{
    QList<Moment> out;
    out.reserve(list.size());
    for (const Moment &moment : list) {
        out.append(moment.id == momentId ? change(moment) : moment);
    }
    return out;
}

// The list without the moments the predicate picks.
template <std::predicate<const Moment &> F> QList<Moment> withoutWhere(const QList<Moment> &list, F picks)
{
    QList<Moment> out;
    out.reserve(list.size());
    for (const Moment &moment : list) {
        if (!picks(moment)) {
            out.append(moment);
        }
    }
    return out;
}

} // namespace nimbrel
