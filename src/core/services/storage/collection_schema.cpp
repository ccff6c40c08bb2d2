/*
 * Derives a collection's slot offsets and query columns from its declared properties, indexes and
 * filter columns. complete() has to run once those are set and again after they change; column()
 * searches its result. A property's position in the list is its id and fixes its offset, so
 * reordering properties changes both.
 */
#include "core/services/storage/collection_schema.h"

#include "core/services/storage/record_layout.h"

#include <algorithm>

namespace nimbrel::storage {

int slotWidth(StoredType type)
{
    switch (type) {
    case StoredType::Text:
        return kTextSlotBytes;
    case StoredType::Bool:
    case StoredType::Byte:
        return 1;
    case StoredType::Long:
    case StoredType::DateTime:
        return kInt64Bytes;
    }
    return 0;
}

int CollectionSchema::propertyId(QStringView property) const
{
    for (int i = 0; i < properties.size(); ++i) {
        if (properties[i].name == property) {
            return i;
        }
    }
    return -1;
}

void CollectionSchema::complete()
{
    offsets.clear();
    offsets.reserve(properties.size() + 1);
    // offsets gets one entry more than there are properties, the last being the end of the slots:
    // a Bool and a Byte give kFixedSizeBytes, then 1 and 2 more.
    int offset = kFixedSizeBytes;
    for (const PropertySchema &property : properties) {
        offsets.append(offset);
        offset += slotWidth(property.type);
    }
    offsets.append(offset);

    columns.clear();
    auto known = [this](QStringView name) {
        return std::any_of(columns.cbegin(), columns.cend(),
                           [name](const ColumnSchema &c) { return c.name == name; });
    };
    // Columns are unique by name: a property used in several indexes is added at the first, and a
    // filter column whose name is already taken is left out.
    for (const IndexSchema &index : indexes) {
        if (!isQueried(index)) {
            continue;
        }
        for (const IndexPartSchema &part : index.parts) {
            const int id = propertyId(part.property);
            if (id < 0 || known(part.property)) {
                continue;
            }
            const bool text = properties[id].type == StoredType::Text;
            columns.append(ColumnSchema{part.property, id, text ? ColumnKind::Text : ColumnKind::Integer});
        }
    }
    for (const ColumnSchema &column : filterColumns) {
        if (!known(column.name)) {
            columns.append(column);
        }
    }
}

// Null when no column has both the property's id and the kind. The pointer leads into columns, so
// the next complete() invalidates it.
const ColumnSchema *CollectionSchema::column(QStringView property, ColumnKind kind) const
{
    const int id = propertyId(property);
    for (const ColumnSchema &column : columns) {
        if (column.propertyId == id && column.kind == kind) {
            return &column;
        }
    }
    return nullptr;
}

} // namespace nimbrel::storage
