#pragma once

// The kind of a conversation as the screens know it; the route of a conversation carries it by name.

#include <QString>
#include <QStringView>

namespace nimbrel {

enum class ChatType { Private, Group, Channel };

// "private", "group" or "channel".
QString chatTypeName(ChatType type);
// The kind whose name equals `name`; Private for any other text.
ChatType chatTypeFromName(QStringView name);

} // namespace nimbrel
