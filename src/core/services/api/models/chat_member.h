#pragma once

// Members of a group or channel as the server sends them: one member, one member's mute state, and
// one page of the paged member list. Read only.

#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace nimbrel::wire {

struct ChatMember {
    QString userId{};
    QString username{};
    QString nickname{};
    std::optional<QString> avatar{}; // absolute address (an empty text stays empty)
    qint64 role = 1;                 // a ChatRole; a plain member when the server sent none
    bool isOnline = false;
    bool isMuted = false;                   // the member may not speak in the conversation
    std::optional<QDateTime> muteEndTime{}; // none while muted: muted without end
    std::optional<QString> nicknameColor{};
    std::optional<QString> emojiAvatar{};

    // Also records the member's colour identity with AvatarIdentity.
    static std::optional<ChatMember> fromJson(const Json &object, QString *error = nullptr);

    // The nickname, else the username.
    QString displayName() const;
    // "Muted for 2 days" and the like in the interface language; empty when not muted or the mute
    // has ended.
    QString muteStatusText() const;

    bool operator==(const ChatMember &) const = default;
};

struct MuteStatus {
    bool isMuted = false;
    std::optional<QDateTime> muteEndTime{};

    static std::optional<MuteStatus> fromJson(const Json &object, QString *error = nullptr);
    bool operator==(const MuteStatus &) const = default;
};

// One page of "/chat/<id>/members" asked for by page.
struct MemberPage {
    QList<ChatMember> list{};
    qint64 total = 0;     // all members matching the query; the page's length when not sent
    bool hasMore = false; // true only when the server sent JSON true

    static std::optional<MemberPage> fromJson(const Json &object, QString *error = nullptr);
    bool operator==(const MemberPage &) const = default;
};

} // namespace nimbrel::wire
