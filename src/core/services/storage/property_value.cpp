/*
 * Reads one stored property into a QVariant by the type its schema names. Required properties take
 * the reader's plain read; optional ones take the read that can report absence, which becomes an
 * invalid QVariant. The reader's state is checked after the read, so a failure returns its status
 * instead of a value.
 */
#include "core/services/storage/property_value.h"

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

template <typename T> QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

StoreStatus unknownPropertyFailure(int propertyId)
{
    return StoreStatus::failure(u"Unknown property with id "_s + QString::number(propertyId));
}

StoreResult<QVariant> readPropertyValue(RecordReader &reader, const PropertySchema &property, int offset)
{
    QVariant value;
    switch (property.type) {
    case StoredType::Text:
        value =
            property.required ? QVariant(reader.readText(offset)) : optionalValue(reader.readOptText(offset));
        break;
    case StoredType::Bool:
        value =
            property.required ? QVariant(reader.readBool(offset)) : optionalValue(reader.readOptBool(offset));
        break;
    // The required flag is not consulted here: a missing byte gives an invalid QVariant, a present
    // one an int.
    case StoredType::Byte: {
        const std::optional<quint8> byte = reader.readByte(offset);
        value = byte ? QVariant(int(*byte)) : QVariant();
        break;
    }
    case StoredType::Long:
        value =
            property.required ? QVariant(reader.readLong(offset)) : optionalValue(reader.readOptLong(offset));
        break;
    case StoredType::DateTime:
        value = property.required ? QVariant(reader.readDateTime(offset))
                                  : optionalValue(reader.readOptDateTime(offset));
        break;
    }
    if (!reader.ok()) {
        return reader.status();
    }
    return value;
}

} // namespace nimbrel::storage
