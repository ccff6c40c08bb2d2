#pragma once

#include <QStringView>

namespace nimbrel::storage {

// The key of every local-store record: 64-bit FNV-1a over the UTF-16 code units of the record's
// id, each unit fed high byte first, read as a signed integer. Records with equal ids share a key,
// so a put replaces the stored record without looking it up first.
qint64 fastHash(QStringView text);

} // namespace nimbrel::storage
