#pragma once

#include <QString>

#include <optional>

namespace nimbrel {

// The process-wide colour identity registry of users, groups and channels: it maps uuids to ids, so
// an avatar drawn for a uuid takes the colours of the id, and remembers each id's nickname-colour
// string ("bg:2,name:5"). Every decoder of user, member, contact, friend-request and conversation
// records registers what it reads. Views remember changeCounter() when they compute their colours and
// compute again once it has moved. Nothing is removed except a colour, by an empty colour string;
// the registry outlives sign-out. GUI thread only.
class AvatarIdentity {
public:
    AvatarIdentity() = delete;

    // Records that `uuid` names `id` (unless empty or equal to it) and, when `nicknameColor` is given,
    // stores it for the id (an empty string removes the stored one; none leaves it). An empty `id`
    // records nothing. The counter moves once per call that changed anything.
    static void registerIdentity(const QString &id, const std::optional<QString> &uuid = std::nullopt,
                                 const std::optional<QString> &nicknameColor = std::nullopt);

    // The id registered for a uuid, else the value itself (none and empty come back unchanged).
    static std::optional<QString> canonicalId(const std::optional<QString> &idOrUuid);
    // The nickname-colour string stored for the canonical id, else for the value itself, else none.
    static std::optional<QString> nicknameColorOf(const std::optional<QString> &idOrUuid);

    static qint64 changeCounter();
};

} // namespace nimbrel
