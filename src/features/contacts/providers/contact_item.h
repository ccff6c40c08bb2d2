#pragma once

// One contact of the signed-in user, as the server's contact list and the local store give it.

#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace nimbrel {

// What ContactItem::copyWith replaces; a field left unset keeps its value (none never clears one).
struct ContactItemChanges {
    std::optional<QString> name = std::nullopt;
    std::optional<QString> username = std::nullopt;
    std::optional<QString> avatar = std::nullopt;
    std::optional<QString> bio = std::nullopt;
    std::optional<bool> isOnline = std::nullopt;
    std::optional<QDateTime> lastSeen = std::nullopt;
    std::optional<QString> emojiAvatar = std::nullopt;
    std::optional<QString> nicknameColor = std::nullopt;
};

struct ContactItem {
    QString id;
    std::optional<QString> uuid = std::nullopt;
    QString name;
    std::optional<QString> username = std::nullopt;
    std::optional<QString> avatar = std::nullopt; // absolute address; "" for none
    std::optional<QString> phone = std::nullopt;
    std::optional<QString> bio = std::nullopt;
    bool isOnline = false;
    std::optional<QDateTime> lastSeen = std::nullopt; // local time
    std::optional<QString> emojiAvatar = std::nullopt;
    std::optional<QString> nicknameColor = std::nullopt;

    // One entry of "/contact/list"; none (with the reason in `error`) when a value has the wrong type
    // or "last_seen" is not a time. Registers the contact with the avatar identities.
    static std::optional<ContactItem> fromJson(const Json &object, QString *error = nullptr);

    // `id`, `uuid` and `phone` are never replaced.
    ContactItem copyWith(const ContactItemChanges &changes) const;

    // The uuid or the id equals the value.
    bool isNamedBy(const QString &idOrUuid) const;

    bool operator==(const ContactItem &) const = default;
};

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::ContactItem)
