/*
 * Filters stored users by contact flag, passed as 1 or 0 for the integer column.
 */
#include "core/services/storage/models/user_model_query.h"

using namespace Qt::StringLiterals;

namespace nimbrel::storage {

UserModelQuery &UserModelQuery::isContactEqualTo(bool value)
{
    return where(u"isContact"_s, QueryCondition::Op::Equal, qint64(value ? 1 : 0));
}

} // namespace nimbrel::storage
