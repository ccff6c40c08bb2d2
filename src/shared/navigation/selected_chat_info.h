#pragma once

#include "core/models/chat_type.h"

#include <QString>

#include <optional>

namespace nimbrel {

// What the conversation area of the desktop home shows with the selected conversation.
struct SelectedChatInfo {
    QString chatId;
    std::optional<QString> name = std::nullopt;
    std::optional<QString> avatar = std::nullopt;
    ChatType type = ChatType::Private;
    // A message to scroll to once the conversation shows (a message found by the search), with its
    // sequence number when known (0 when not).
    std::optional<QString> jumpTo = std::nullopt;
    qint64 jumpToSeq = 0;

    bool operator==(const SelectedChatInfo &) const = default;
};

} // namespace nimbrel
