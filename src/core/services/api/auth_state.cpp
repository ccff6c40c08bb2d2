/*
 * Gives AuthState its two ways to a new value, a changed copy and a fresh signed-out state, and
 * each AuthStatus its lowercase name.
 */
#include "core/services/api/auth_state.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

QString authStatusName(AuthStatus status)
{
    switch (status) {
    case AuthStatus::Initial:
        return u"initial"_s;
    case AuthStatus::Loading:
        return u"loading"_s;
    case AuthStatus::Authenticated:
        return u"authenticated"_s;
    // Falls out to the last return, which also names a value outside the enum and leaves no path
    // without a result.
    case AuthStatus::Unauthenticated:
        break;
    }
    return u"unauthenticated"_s;
}

AuthState AuthState::copyWith(Changes changes) const
{
    AuthState next;
    next.status = changes.status.value_or(status);
    next.user = changes.user ? std::move(changes.user) : user;
    next.error = std::move(changes.error);
    return next;
}

AuthState AuthState::signedOut(std::optional<QString> error)
{
    AuthState state;
    state.status = AuthStatus::Unauthenticated;
    state.error = std::move(error);
    return state;
}

} // namespace nimbrel
