#pragma once

#include "core/services/storage/models/user_model.h"
#include "core/services/storage/store_query.h"

namespace nimbrel::storage {

// The filter the contact list uses on stored users.
class UserModelQuery : public StoreQuery<UserModel, UserModelQuery> {
public:
    using StoreQuery::StoreQuery;

    // `isContact` equal to the value.
    UserModelQuery &isContactEqualTo(bool value);
};

} // namespace nimbrel::storage
