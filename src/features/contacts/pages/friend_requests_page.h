#pragma once

// The friend requests the user received and sent, newest first as the server lists them. Incoming
// pending requests are accepted or rejected in place; a click elsewhere on a row opens the other
// user's profile. Opening the screen loads the list and then marks the requests read.
//
//   new FriendRequestsPage(Presentation::Embedded);             // the desktop home's side panel
//   navigator->pushPage(createPageRoute(new FriendRequestsPage(Presentation::Standalone)));
//
// Embedded, the title bar closes the panel and a profile replaces the requests in the panel;
// standalone, it goes back and a profile is pushed as a page.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/watch.h"
#include "core/widgets/presentation.h"
#include "features/contacts/providers/friend_request_provider.h"

#include <QSet>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace nimbrel {

class AppIcon;
class FriendRequestModel;
class LazyListView;
class PageGradientBackground;
class QQRefreshControl;

class FriendRequestsPage : public QWidget {
    Q_OBJECT
public:
    // What the body shows.
    enum class Body { Loading, Empty, List };
    Q_ENUM(Body)

    explicit FriendRequestsPage(Presentation presentation, QWidget *parent = nullptr);
    ~FriendRequestsPage() override;

    Presentation presentation() const { return m_presentation; }
    Body body() const { return m_body; }
    // The requests being accepted or rejected now.
    const QSet<qint64> &handling() const { return m_handling; }
    LazyListView *list() const { return m_list; }
    QQRefreshControl *refreshControl() const { return m_refresh; }
    QAbstractButton *leadingButton() const { return m_leading; }

    // Accepts or rejects a request; a second call for a request on its way does nothing.
    QCoro::Task<> handleRequest(FriendRequestItem item, bool accept);
    void openProfile(const FriendRequestItem &item);

private:
    QCoro::Task<> loadThenMarkRead();
    void onStateChanged();
    void goBackOrClose();
    void retranslate();
    void applyTheme();

    Presentation m_presentation;
    Watch<FriendRequestNotifier> m_requests;
    QSet<qint64> m_handling;
    Body m_body = Body::Loading;

    PageGradientBackground *m_background = nullptr;
    PageGradientBackground *m_titleBackground = nullptr;
    QWidget *m_titleBar = nullptr;
    QAbstractButton *m_leading = nullptr;
    QLabel *m_title = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_emptyView = nullptr;
    AppIcon *m_emptyIcon = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_listView = nullptr;
    LazyListView *m_list = nullptr;
    QQRefreshControl *m_refresh = nullptr;
    FriendRequestModel *m_model = nullptr;
};

} // namespace nimbrel
