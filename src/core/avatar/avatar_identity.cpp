/*
 * Keeps one function-local static registry that links uuids to ids, stores colour strings and
 * counts the calls that changed either. Registration writes the uuid link first and then files the
 * colour under the canonical id; lookups translate through the same links, so a uuid and its id
 * reach one colour. Nothing here locks, so the callers must share one thread.
 */
#include "core/avatar/avatar_identity.h"

#include <QHash>

namespace nimbrel {
namespace {

struct AvatarIdentityRegistry {
    QHash<QString, QString> uuidToId;
    QHash<QString, QString> nicknameColors; // by canonical id
    qint64 changes = 0;
};

AvatarIdentityRegistry &avatarIdentityRegistry()
{
    static AvatarIdentityRegistry r;
    return r;
}

bool isEmpty(const std::optional<QString> &text)
{
    return !text || text->isEmpty();
}

} // namespace

void AvatarIdentity::registerIdentity(const QString &id, const std::optional<QString> &uuid,
                                      const std::optional<QString> &nicknameColor)
{
    if (id.isEmpty()) {
        return;
    }
    AvatarIdentityRegistry &r = avatarIdentityRegistry();

    bool mapped = false;
    // An unknown uuid reads as an empty string, which differs from the non-empty id, so new and
    // changed links pass while a repeated one leaves the counter alone.
    if (!isEmpty(uuid) && *uuid != id && r.uuidToId.value(*uuid) != id) {
        r.uuidToId.insert(*uuid, id);
        mapped = true;
    }

    bool changed = mapped;
    if (nicknameColor) {
        // If id is itself a linked uuid, the colour goes to its target: with u1 linked to 7, a
        // colour given for u1 is stored under 7.
        const QString key = canonicalId(id).value_or(id);
        const auto stored = r.nicknameColors.constFind(key);
        if (!nicknameColor->isEmpty()) {
            if (stored == r.nicknameColors.cend() || *stored != *nicknameColor) {
                r.nicknameColors.insert(key, *nicknameColor);
                changed = true;
            }
        } else if (stored != r.nicknameColors.cend()) {
            r.nicknameColors.remove(key);
            changed = true;
        }
    }

    if (changed) {
        ++r.changes;
    }
}

std::optional<QString> AvatarIdentity::canonicalId(const std::optional<QString> &idOrUuid)
{
    if (isEmpty(idOrUuid)) {
        return idOrUuid;
    }
    const AvatarIdentityRegistry &r = avatarIdentityRegistry();
    const auto it = r.uuidToId.constFind(*idOrUuid);
    return it != r.uuidToId.cend() ? *it : *idOrUuid;
}

std::optional<QString> AvatarIdentity::nicknameColorOf(const std::optional<QString> &idOrUuid)
{
    if (isEmpty(idOrUuid)) {
        return std::nullopt;
    }
    const AvatarIdentityRegistry &r = avatarIdentityRegistry();
    // A colour filed under u1 before u1 was linked to 7 is still found, because u1 is tried after
    // 7.
    for (const QString &key : {*canonicalId(idOrUuid), *idOrUuid}) {
        const auto it = r.nicknameColors.constFind(key);
        if (it != r.nicknameColors.cend()) {
            return *it;
        }
    }
    return std::nullopt;
}

qint64 AvatarIdentity::changeCounter()
{
    return avatarIdentityRegistry().changes;
}

} // namespace nimbrel
