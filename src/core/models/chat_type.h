#pragma once

// The kind of a conversation, one type for the screens, the state and the services. The server's
// numbers (wire::chatTypeCode) and the local store's bytes (storage/models/chat_model.h) are their
// own codes, mapped to this type where they are read and written; the route of a conversation
// carries it by name.

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace nimbrel {

enum class ChatType : quint8 { Private, Group, Channel };

// "private", "group" or "channel".
QString chatTypeName(ChatType type);
// The kind whose name equals `name`; Private for any other text.
ChatType chatTypeFromName(QStringView name);

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::ChatType)
