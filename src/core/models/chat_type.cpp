/*
 * Converts conversation kinds to names and back, with the spellings kept only in chatTypeName; a
 * new kind also needs a place in the loop of chatTypeFromName.
 */
#include "core/models/chat_type.h"

namespace nimbrel {

QString chatTypeName(ChatType type)
{
    switch (type) {
    case ChatType::Private:
        return QStringLiteral("private");
    case ChatType::Group:
        return QStringLiteral("group");
    case ChatType::Channel:
        return QStringLiteral("channel");
    }
    return QStringLiteral("private");
}

ChatType chatTypeFromName(QStringView name)
{
    for (const ChatType type : {ChatType::Private, ChatType::Group, ChatType::Channel}) {
        // The comparison is case-sensitive: "Group" gives Private.
        if (name == chatTypeName(type)) {
            return type;
        }
    }
    return ChatType::Private;
}

} // namespace nimbrel
