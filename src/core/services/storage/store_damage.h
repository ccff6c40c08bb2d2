#pragma once

// A damaged store file (SQLite answers "malformed" or "not a database") is never repaired in
// place: the store is a cache of the server, so the open-with-recovery path deletes it and opens
// it empty, and the features fill it again from the server. The engine reports damage met at any
// time here, from its own thread:
//
//   setStoreDamageHandler(qApp, [](const QString &directory, const QString &name) { ...recover... });
//
// The report leaves a marker file beside the store first, so the next start recovers the store
// even when this run cannot (or ends before it does).

#include <QString>

#include <functional>

class QObject;

namespace nimbrel::storage {

// "<database file>.damaged"; deleted with the store's files by the recovery.
QString damageMarkerFileName(const QString &name);
bool hasDamageMarker(const QString &directory, const QString &name);

using StoreDamageHandler = std::function<void(const QString &directory, const QString &name)>;
// The handler runs queued on the thread of `context`; an empty handler only keeps the marker.
void setStoreDamageHandler(QObject *context, StoreDamageHandler handler);

// Called by the engine, on any thread, when an operation on the store met a damaged file.
void reportStoreDamage(const QString &directory, const QString &name);

} // namespace nimbrel::storage
