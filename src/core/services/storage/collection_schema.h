#pragma once

// What a collection of the local store looks like to the engine: its name and fixed id, the key
// getter's name, its properties (ids are positions, part of the on-disk format), its indexes, and
// the columns the engine keeps next to the record bytes so that every query is served by an index.

#include <QList>
#include <QString>
#include <QStringList>

namespace nimbrel::storage {

enum class StoredType : quint8 {
    Text,     // slot: 24-bit offset of a dynamic entry (0 = absent)
    Bool,     // slot: 1 false, 2 true, 0 absent
    Byte,     // slot: an enumeration value's position
    Long,     // slot: signed 64-bit, smallest value = absent
    DateTime, // slot: signed 64-bit microseconds since the epoch (UTC), smallest value = absent
};

// The width in bytes of a property's slot in the fixed part of a record.
int slotWidth(StoredType type);

struct PropertySchema {
    QString name;
    StoredType type = StoredType::Text;
    bool required = false;
    // Byte properties only: each value's name and the number stored for it.
    QList<std::pair<QString, int>> enumValues;
};

enum class IndexKind : quint8 {
    Hash,  // equality only
    Value, // ordered
};

struct IndexPartSchema {
    QString property;
    IndexKind kind = IndexKind::Value;
    bool caseSensitive = true;
};

struct IndexSchema {
    QString name;
    qint64 id = 0;
    bool unique = false;
    bool replace = false;
    QList<IndexPartSchema> parts;
};

// How the engine keeps a property in a plain column of the collection's table.
enum class ColumnKind : quint8 {
    Text,    // the text as stored (exact, case-sensitive comparisons)
    Integer, // booleans as 0/1, enumerations, 64-bit integers, times in microseconds; absent = NULL
};

struct ColumnSchema {
    QString name;
    int propertyId = -1;
    ColumnKind kind = ColumnKind::Integer;
};

// Slot offsets per property id, followed by the size N of the fixed part.
using OffsetTable = QList<int>;

struct CollectionSchema {
    QString name;
    qint64 id = 0;
    QString keyName;
    QList<PropertySchema> properties;
    QList<IndexSchema> indexes;
    QList<QString> links;

    // The indexes of the schema that a query filters or sorts by: only these become SQLite
    // indexes (and their properties columns). The others stay part of the description.
    QStringList queriedIndexes;
    // Filters that no index of the schema covers get a column of their own, and indexes over
    // columns (by column name) that serve them.
    QList<ColumnSchema> filterColumns;
    QList<QStringList> filterIndexes;
    // Text properties whose case-insensitive containment the engine serves through a text index.
    QStringList textIndexes;

    // Filled by complete(): slots in property-id order right behind the two bytes of N, and every
    // column the table keeps (the properties named by the queried indexes, then the filter columns).
    OffsetTable offsets;
    QList<ColumnSchema> columns;

    // Derives the offset table and the columns; called once by whoever builds the schema.
    void complete();

    int propertyId(QStringView property) const;
    const ColumnSchema *column(QStringView property, ColumnKind kind) const;
    bool isQueried(const IndexSchema &index) const { return queriedIndexes.contains(index.name); }
};

} // namespace nimbrel::storage
