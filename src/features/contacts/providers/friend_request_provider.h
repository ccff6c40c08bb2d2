#pragma once

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QtGlobal>

#include <memory>

namespace nimbrel {

struct FriendRequestState {
    // How many friend requests the user has not seen yet.
    qint64 unread = 0;

    bool operator==(const FriendRequestState &) const = default;
};

// The friend-request state. Holds the count it is given; loading it from the server is not built
// yet.
class FriendRequestNotifier : public Notifier<FriendRequestState> {
    Q_OBJECT
public:
    FriendRequestNotifier() = default;

    void setUnread(qint64 unread) { setState({.unread = unread}); }
    // Reads the count from the server; the stand-in keeps the count it holds.
    QCoro::Task<> loadUnread() { co_return; }
};

inline const Provider<FriendRequestNotifier>
    friendRequestProvider([](Ref &) { return std::make_unique<FriendRequestNotifier>(); }, "friendRequest");

} // namespace nimbrel
