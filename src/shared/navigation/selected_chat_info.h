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

    bool operator==(const SelectedChatInfo &) const = default;
};

} // namespace nimbrel
