#pragma once

#include "core/services/api/user.h"

#include <QString>

#include <QMetaType>
#include <optional>

namespace nimbrel {

// The phase of the sign-in.
enum class AuthStatus {
    Initial, // nothing known yet
    Loading, // a login or registration runs, or a token is held and the user not loaded yet
    Authenticated,
    Unauthenticated,
};

QString authStatusName(AuthStatus status);

// Who is signed in; replaced whole. The token in effect is the REST client's alone
// (AuthService::token()).
struct AuthState {
    AuthStatus status = AuthStatus::Initial;
    std::optional<User> user;
    std::optional<QString> error;

    struct Changes {
        std::optional<AuthStatus> status = std::nullopt;
        std::optional<User> user = std::nullopt;
        std::optional<QString> error = std::nullopt;
    };
    // Status and user keep their values when not given (neither can be cleared this way); the error takes the
    // given value and is cleared when none is given.
    AuthState copyWith(Changes changes) const;

    // The value sign-out sets: unauthenticated, nothing else.
    static AuthState signedOut(std::optional<QString> error = std::nullopt);

    bool isAuthenticated() const { return status == AuthStatus::Authenticated; }

    bool operator==(const AuthState &) const = default;
};

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::AuthStatus)
