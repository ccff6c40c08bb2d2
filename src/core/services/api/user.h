#pragma once

// The signed-in user's profile as the server sends it ("/user/me", and "user" in the sign-in
// replies). Reading a record registers its colour identity (id, uuid, nickname colour).

#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace nimbrel {

struct User {
    static constexpr qint64 kDefaultStatus = 1;

    QString id;
    QString uuid;
    QString username;
    QString nickname;
    std::optional<QString> phone;
    std::optional<QString> avatar; // absolute address (or empty: no avatar)
    std::optional<QString> bio;
    qint64 status = kDefaultStatus;
    std::optional<QDateTime> lastSeen;
    QDateTime createdAt;
    std::optional<QString> emojiAvatar;
    std::optional<QString> nicknameColor;

    // None (with the reason in `error`) when a present value has the wrong type or a time does not
    // parse; null counts as absent. "id" may be any scalar (the number 7 is "7"); a non-empty
    // avatar becomes an absolute address; a missing "created_at" is the time of reading.
    static std::optional<User> fromJson(const Json &json, QString *error = nullptr);
    // The twelve keys in order; times as ISO-8601, absent values as null.
    Json toJson() const;

    bool operator==(const User &) const = default;
};

} // namespace nimbrel
