#pragma once

// A query of one collection as the engine runs it: conditions that must all hold, an optional sort
// and an optional limit. Built by the typed queries of the records (MessageModelQuery, ...), never
// from text: property names come from the schemas and every value is bound as a parameter.

#include <QList>
#include <QString>

#include <QMetaType>
#include <optional>
#include <variant>

namespace nimbrel::storage {

struct CollectionSchema;

enum class SortOrder : quint8 { Ascending, Descending };

// No value (a condition that matches nothing), a text, or an integer (booleans as 0/1, times as
// stored microseconds).
using QueryValue = std::variant<std::monostate, QString, qint64>;

struct QueryCondition {
    enum class Op : quint8 {
        Equal,                // exact (texts: case-sensitive)
        LessThan,             // strictly below
        ContainsIgnoringCase, // the text anywhere, Unicode case-folded on both sides
    };
    QString property;
    Op op = Op::Equal;
    QueryValue value;
};

struct QuerySort {
    QString property;
    SortOrder order = SortOrder::Ascending;
};

struct QueryDefinition {
    const CollectionSchema *collection = nullptr;
    QList<QueryCondition> conditions;
    std::optional<QuerySort> sort; // none: key order
    std::optional<qint64> limit;
};

} // namespace nimbrel::storage

Q_DECLARE_METATYPE(nimbrel::storage::QueryDefinition)
