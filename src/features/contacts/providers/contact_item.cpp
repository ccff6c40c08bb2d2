/*
 * Turns a contact's JSON into a ContactItem, makes changed copies of one and matches it against an
 * id. Parsing gathers the fields through a reader that gives its verdict at the end, and a contact
 * that passes also has its nickname colour registered with AvatarIdentity.
 */
#include "features/contacts/providers/contact_item.h"

#include "core/utils/json.h"

#include "core/avatar/avatar_identity.h"
#include "core/services/api/models/wire_reader.h"
#include "core/utils/local_time.h"

namespace nimbrel {
namespace {

template <typename T> void contactItemSetIfGiven(std::optional<T> &field, const std::optional<T> &value)
{
    if (value) {
        field = value;
    }
}

} // namespace

std::optional<ContactItem> ContactItem::fromJson(const Json &object, QString *error)
{
    if (!object.is_object()) {
        // The error pointer is optional, so a caller that only needs the empty result can pass
        // null.
        if (error) {
            *error = QStringLiteral("a contact is not an object");
        }
        return std::nullopt;
    }
    JsonReader r(object, QStringLiteral("contact"));
    ContactItem c;
    c.id = wire::anyText(object, "id");
    c.uuid = wire::optAnyText(object, "uuid");
    const std::optional<QString> nickname = r.optString("nickname");
    const std::optional<QString> name = r.optString("name");
    // A nickname wins over the name: "Al" with "Alan" gives "Al", and with neither the name is
    // empty.
    c.name = nickname ? *nickname : name.value_or(QString());
    c.username = r.optString("username");
    c.avatar = wire::mediaReference(r.optString("avatar"));
    c.phone = r.optString("phone");
    c.bio = r.optString("bio");
    c.isOnline = r.boolean("is_online");
    if (const std::optional<QDateTime> lastSeen = r.optTime("last_seen")) {
        c.lastSeen = toDisplayTime(*lastSeen);
    }
    c.emojiAvatar = r.optString("emoji_avatar");
    c.nicknameColor = r.optString("nickname_color");
    std::optional<ContactItem> read = wire::finish(r, std::move(c), error);
    // Registered only once finish has accepted the contact, and read from its result because c has
    // been moved from.
    if (read) {
        AvatarIdentity::registerIdentity(read->id, read->uuid, read->nicknameColor);
    }
    return read;
}

// An unset change keeps the current value, so a copy can replace an optional field but not clear
// it; id, uuid and phone carry over.
ContactItem ContactItem::copyWith(const ContactItemChanges &changes) const
{
    ContactItem next = *this;
    if (changes.name) {
        next.name = *changes.name;
    }
    contactItemSetIfGiven(next.username, changes.username);
    contactItemSetIfGiven(next.avatar, changes.avatar);
    contactItemSetIfGiven(next.bio, changes.bio);
    if (changes.isOnline) {
        next.isOnline = *changes.isOnline;
    }
    contactItemSetIfGiven(next.lastSeen, changes.lastSeen);
    contactItemSetIfGiven(next.emojiAvatar, changes.emojiAvatar);
    contactItemSetIfGiven(next.nicknameColor, changes.nicknameColor);
    return next;
}

bool ContactItem::isNamedBy(const QString &idOrUuid) const
{
    // A contact without a uuid can match only by id, as an empty optional never equals a string.
    return id == idOrUuid || uuid == idOrUuid;
}

} // namespace nimbrel
