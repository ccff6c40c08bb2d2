#pragma once

#include "core/services/storage/collection_schema.h"
#include "core/services/storage/record_reader.h"
#include "core/services/storage/store_result.h"

#include <QVariant>

#include <array>

namespace nimbrel::storage {

// One property of a stored record by its schema, with the read defaults of its stored type: an
// invalid QVariant for an absent optional value, the empty text, false, the smallest 64-bit value
// or the epoch for an absent required one. Enumerations are read by the record's own codec.
StoreResult<QVariant> readPropertyValue(RecordReader &reader, const PropertySchema &property, int offset);

// The failure of reading a property id the collection does not have.
StoreStatus unknownPropertyFailure(int propertyId);

// An enumeration stored as its value's position; a missing slot or a byte that names no value
// gives the property's default.
template <typename Enum> Enum readEnum(RecordReader &reader, int offset, int valueCount, Enum fallback)
{
    const std::optional<quint8> byte = reader.readByte(offset);
    return byte && *byte < valueCount ? Enum(*byte) : fallback;
}

// Schema entries.
inline PropertySchema textProperty(QString name, bool required = false)
{
    return PropertySchema{std::move(name), StoredType::Text, required, {}};
}

inline PropertySchema typedProperty(QString name, StoredType type, bool required)
{
    return PropertySchema{std::move(name), type, required, {}};
}

// An enumeration property: each value's name with its position.
template <std::size_t N>
PropertySchema enumProperty(QString name, const std::array<const char16_t *, N> &valueNames)
{
    PropertySchema property{std::move(name), StoredType::Byte, true, {}};
    for (std::size_t i = 0; i < N; ++i) {
        property.enumValues.append({QString::fromUtf16(valueNames[i]), int(i)});
    }
    return property;
}

// The number of UTF-16 units a text adds to a record's size estimate.
inline qsizetype textEstimate(const QString &text)
{
    return 3 + 3 * text.size();
}

inline qsizetype textEstimate(const std::optional<QString> &text)
{
    return text ? textEstimate(*text) : 0;
}

} // namespace nimbrel::storage
