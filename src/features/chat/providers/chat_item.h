#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace nimbrel {

// The kind of a conversation row.
enum class ChatItemType { Private, Group, Channel };

// One row of the conversation list.
struct ChatItem {
    QString id;
    QString name;
    std::optional<QString> avatar = std::nullopt;
    qint64 unreadCount = 0;
    ChatItemType type = ChatItemType::Private;

    bool operator==(const ChatItem &) const = default;
};

} // namespace nimbrel
