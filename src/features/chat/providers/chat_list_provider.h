#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "features/chat/providers/chat_item.h"

#include <QList>

#include <memory>

namespace nimbrel {

// The conversation list as the list shows it: pinned conversations first, then the others.
struct ChatListState {
    QList<ChatItem> pinnedChats;
    QList<ChatItem> regularChats;

    bool operator==(const ChatListState &) const = default;
};

// The conversation list state. Holds the rows it is given; loading them from the server and
// following the server's events is not built yet.
class ChatListNotifier : public Notifier<ChatListState> {
    Q_OBJECT
public:
    ChatListNotifier() = default;

    void setChats(QList<ChatItem> pinned, QList<ChatItem> regular)
    {
        setState({.pinnedChats = std::move(pinned), .regularChats = std::move(regular)});
    }
    // Back to the empty list.
    void reset() { setState({}); }
};

inline const Provider<ChatListNotifier>
    chatListProvider([](Ref &) { return std::make_unique<ChatListNotifier>(); }, "chatList");

} // namespace nimbrel
