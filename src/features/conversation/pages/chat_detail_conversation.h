#pragma once

// The parts of the conversation screen that follow the user's relation to the conversation: the
// header, the friend banner, the join-request bar, the pinned-message bar and the membership bar
// that takes the composer's place. ChatDetailPage owns one; its members live in
// chat_detail_conversation.cpp.

#include "core/state/subscription.h"
#include "core/state/watch.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/chat/providers/mute_status_provider.h"
#include "features/contacts/widgets/add_friend_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace nimbrel {

class ConversationHeader;
class FriendBanner;
class JoinRequestBar;
class MembershipBar;
class PinnedMessageBar;
class WebSocketService;

struct ConversationParts {
    // Opens the add-friend dialog; tests put a recording stand-in here.
    using AddFriendOpener =
        std::function<QCoro::Task<std::optional<AddFriendResult>>(QWidget *context, AddFriendTarget target)>;
    static AddFriendOpener &addFriendOpener();

    ~ConversationParts();

    ConversationHeader *header = nullptr;
    FriendBanner *friendBanner = nullptr;
    JoinRequestBar *joinRequestBar = nullptr;
    PinnedMessageBar *pinnedBar = nullptr;
    MembershipBar *membershipBar = nullptr;
    // Composer widgets hidden while a membership bar shows, restored when it goes.
    QList<QPointer<QWidget>> hiddenComposer;

    // The details as the bars see them: a reload keeps the previous value until it answers.
    ChatDetailState details;
    bool detailsLoadedOnce = false;
    Subscription detailsWatch;
    Subscription rowWatch;
    Watch<MuteStatusNotifier> mute;
    std::optional<MuteStatusKey> muteKey;

    QPointer<WebSocketService> webSocket;
    QString typingHandlerId;
    std::optional<QString> myUuid;
};

} // namespace nimbrel
