#pragma once

// The table layout of the store's file: the tag that marks the file as ours, the layout version it
// was written with, and the tables, indexes and text indexes of the collections, created (and
// brought up to date) when the store opens.
//
// A file of another kind or of a newer layout fails the open (and the start-up's recovery starts
// afresh) instead of being misread. A file of an older layout is made anew, as the store is a cache
// of the server, unless that layout is one this version brings up to date in place.

#include "core/services/storage/store_result.h"

#include <QList>

namespace nimbrel::storage {

struct CollectionSchema;
struct Connection;

class StoreLayout {
public:
    // The table layout this version writes.
    static int version();
    // Reads the tag and layout of the file open on the connection: true when the file is kept (new,
    // current, or brought up to date by createTables()), false when it is of an older layout that
    // must be made anew; a failure for a file of another kind or a newer layout.
    static StoreResult<bool> check(Connection &writer);
    // Creates what is missing of the collections' tables and indexes and tags the file with the
    // current layout, in one transaction.
    static StoreStatus createTables(Connection &writer, const QList<const CollectionSchema *> &schemas);
};

} // namespace nimbrel::storage
