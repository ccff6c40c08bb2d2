#pragma once

// The moments feed (the Square): the feed's moments in a two-column masonry of cards under a top
// bar with publish, the notifications bell (a red dot while interactions are unseen) and search.
//
//   new MomentsPage({.desktopMode = true});          // the desktop home's list column
//   router.push(u"/square"_s);                        // a page of its own, with a back button
//
// In the desktop home, publishing, the notifications, the search and a post's detail open in the
// right-hand panel; as a page they are pushed as pages. A held mouse button or a right click on a
// card opens the post's action menu. The feed starts after the page's first frame when signed in.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/models/moment.h"
#include "core/state/subscription.h"
#include "features/moments/utils/moment_feed_rules.h"

#include <QDateTime>
#include <QPoint>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;

namespace nimbrel {

class MomentFeedGrid;
class MomentsTopBar;
class PageGradientBackground;
class PullToRefresh;

struct MomentsPageOptions {
    // Shown in the desktop home's middle column rather than as a page of its own.
    bool desktopMode = false;
    bool showBackButton = false;
};

class MomentsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopBarHeight = 68;
    // The next page is asked for this close to the end.
    static constexpr int kLoadMoreDistance = 500;
    static constexpr int kDesktopBottomSpacer = 100;
    static constexpr int kPageBottomSpacer = 16;
    static constexpr QStringView kLastReadKey = u"moment_notification_last_read";

    explicit MomentsPage(MomentsPageOptions options, QWidget *parent = nullptr);
    ~MomentsPage() override;

    bool desktopMode() const { return m_options.desktopMode; }
    bool showBackButton() const { return m_options.showBackButton; }

    MomentFeedBody body() const { return m_body; }
    MomentFeedGrid *grid() const { return m_grid; }
    int notificationCount() const { return m_notificationCount; }
    const std::optional<QDateTime> &lastReadTime() const { return m_lastRead; }
    // How often the grid was given a new list (tests: a like gives none).
    int gridRebuilds() const { return m_gridRebuilds; }

    // Both interaction lists, counted against the last-read time.
    QCoro::Task<> loadNotificationCount();
    // The bell: stores the time, clears the count and opens the notifications.
    QCoro::Task<> openNotifications();
    void openPublish();
    void openSearch();
    void openMomentDetail(const Moment &moment);
    QCoro::Task<> showCardMenu(Moment moment, QPoint globalPress);
    QCoro::Task<> handleMenuAction(QString actionId, Moment moment);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isSignedIn() const;
    void start();
    void loadLastReadTime();
    QCoro::Task<bool> markNotificationsAsRead();
    void onFeedChanged();
    void rebuildGrid();
    void onScroll(int value, int maximum);
    QCoro::Task<> loadMore();
    QCoro::Task<> showReportDialog(Moment moment);
    QCoro::Task<> confirmDelete(Moment moment);
    void snack(const QString &key, const QString &arg = {});
    void applyTheme();
    void layOutLayers();

    MomentsPageOptions m_options;
    int m_notificationCount = 0;
    std::optional<QDateTime> m_lastRead;
    bool m_paging = false;
    bool m_started = false;
    MomentFeedBody m_body = MomentFeedBody::Spinner;
    int m_gridRebuilds = 0;

    PageGradientBackground *m_background = nullptr;
    MomentsTopBar *m_topBar;
    QStackedWidget *m_bodyStack;
    QWidget *m_spinnerView;
    QWidget *m_emptyView;
    QLabel *m_emptyTitle;
    QLabel *m_emptySubtitle;
    QWidget *m_newPostButton;
    MomentFeedGrid *m_grid;
    PullToRefresh *m_refresh;
    Subscription m_structure;
    Subscription m_loading;
    Subscription m_footerState;
};

} // namespace nimbrel
