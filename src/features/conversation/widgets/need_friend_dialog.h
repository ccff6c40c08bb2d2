#pragma once

// The card that tells the user a peer takes messages from friends only and offers to send a
// friend request. Completes with true when the user chose "add friend":
//
//   QCoro::Task<bool> asking = askToAddFriend(this);
//   if (co_await asking && self) { ... }

#include <QCoroTask>

#include <QWidget>

namespace nimbrel {

class NeedFriendDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 360; // px
    static constexpr int kRadius = 20;    // px

    explicit NeedFriendDialog(QWidget *parent = nullptr);
    QSize sizeHint() const override;
};

QCoro::Task<bool> askToAddFriend(QWidget *context);

} // namespace nimbrel
