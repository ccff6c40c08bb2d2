#pragma once

// One row of the conversation list ("/chat/list") as the server sends it. Read only.

#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace nimbrel::wire {

struct UserChat {
    QString id{};                        // the row's record id
    QString chatId{};                    // the conversation id; the list keys its rows by it
    std::optional<QString> targetId{};   // one-to-one: the peer's user id
    std::optional<QString> targetUuid{}; // one-to-one: the peer's uuid
    std::optional<QString> lastMsgText{};
    std::optional<QDateTime> lastMsgTime{};
    std::optional<qint64> lastMsgType{}; // a WireMessageType code
    std::optional<QString> lastMsgSender{};
    std::optional<QString> lastMsgSenderId{}; // none also when the server sent 0
    qint64 unreadCount = 0;
    bool isPinned = false;
    bool isMuted = false;
    std::optional<QString> name{};
    std::optional<QString> avatar{}; // absolute address (an empty text stays empty)
    std::optional<qint64> type{};    // the ChatType code, as a number
    qint64 memberCount = 0;
    qint64 status = 0; // kChatStatusDissolved for a dissolved conversation
    std::optional<QString> emojiAvatar{};
    std::optional<QString> nicknameColor{};

    static std::optional<UserChat> fromJson(const Json &object, QString *error = nullptr);
    bool operator==(const UserChat &) const = default;
};

} // namespace nimbrel::wire
