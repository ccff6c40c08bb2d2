#pragma once

#include "core/models/chat_type.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace nimbrel {

// One row of the conversation list.
struct ChatItem {
    QString id;
    QString name;
    std::optional<QString> avatar = std::nullopt;
    qint64 unreadCount = 0;
    ChatType type = ChatType::Private;

    bool operator==(const ChatItem &) const = default;
};

} // namespace nimbrel
