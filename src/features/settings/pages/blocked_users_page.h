#pragma once

// The users the signed-in user has blocked, each with its "unblock" button. Loaded once when the page
// is made; a failed load shows the empty state like an empty list. Opened as a page of its own:
//
//   navigator->pushPage(createPageRoute(new BlockedUsersPage));
//
// Unblocking asks first, then sends DELETE "/user/blocked/<user id>" and drops every entry of that
// user.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "features/settings/models/blocked_user.h"

#include <QList>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace nimbrel {

class BlockedUsersModel;
class LazyListView;
class ProfileTitleBar;

class BlockedUsersPage : public QWidget {
    Q_OBJECT
public:
    explicit BlockedUsersPage(QWidget *parent = nullptr);
    ~BlockedUsersPage() override;

    bool isLoading() const { return m_loading; }
    const QList<BlockedUser> &users() const;
    LazyListView *list() const { return m_list; }
    // The empty state's page ("no_blocked_users"), shown after a load without entries.
    QWidget *emptyState() const { return m_empty; }
    QWidget *shownBody() const;

    // Asks, then unblocks the user of `user` (the page's copy of it).
    QCoro::Task<> unblockUser(BlockedUser user);

private:
    QCoro::Task<> loadBlockedUsers();
    void rebuild();
    void retranslateAndRestyle();

    bool m_loading = true;
    BlockedUsersModel *m_model;
    ProfileTitleBar *m_bar;
    QStackedWidget *m_body;
    QWidget *m_spinnerPage;
    LazyListView *m_list;
    QWidget *m_empty;
    QLabel *m_emptyTitle;
    QLabel *m_emptyHint;
};

} // namespace nimbrel
