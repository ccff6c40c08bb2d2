#pragma once

// The local store as code reaches it, through the state container:
//
//   if (storage::LocalDatabase *db = ref.read(localDbProvider).get()) { ... }
//
// The store is opened once by the start-up sequence and may be opened again by a recovery, so take
// it anew after each suspension rather than keeping the pointer.

#include "core/services/storage/local_db.h"
#include "core/state/provider.h"

namespace nimbrel {

class LocalDbHandle {
public:
    // The open store; none before the start-up opened it.
    storage::LocalDatabase *get() const { return storage::localDb(); }
};

inline const Provider<LocalDbHandle> localDbProvider([](Ref &) { return std::make_unique<LocalDbHandle>(); },
                                                     "localDb");

} // namespace nimbrel
