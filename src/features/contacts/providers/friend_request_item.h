#pragma once

// One friend request, sent to the user or by the user, as "/contact/requests" lists it.

#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace nimbrel {

struct FriendRequestItem {
    enum Status : qint64 { Pending = 0, Accepted = 1, Rejected = 2 };

    qint64 id = 0;
    QString userId; // the other user's uuid
    bool outgoing = false;
    std::optional<QString> userNumId = std::nullopt; // the other user's numeric id
    QString nickname;
    std::optional<QString> username = std::nullopt;
    std::optional<QString> avatar = std::nullopt; // absolute address
    std::optional<QString> emojiAvatar = std::nullopt;
    std::optional<QString> nicknameColor = std::nullopt;
    QString message; // the verification message
    qint64 status = Pending;
    std::optional<QDateTime> createdAt = std::nullopt; // local time

    // One element of the request list. Texts are taken from any value; "id" and "status" from any
    // number (decimals truncated); an unreadable "created_at" is left out. None (with the reason in
    // `error`) when the element is not an object or "id" or "status" is not a number. Registers the
    // other user with the avatar identities.
    static std::optional<FriendRequestItem> fromJson(const Json &object, QString *error = nullptr);

    FriendRequestItem withStatus(qint64 next) const;

    bool isPending() const { return status == Pending; }

    bool operator==(const FriendRequestItem &) const = default;
};

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::FriendRequestItem)
