#pragma once

// The Discover tab: the Square row first (the moments feed, with the count of unseen moment
// notifications and the first author's avatar), then the server's entries in groups by number.
//
//   router.go(u"/moments"_s);                         // the tab of the home shell
//
// An entry opens a location of the route table, a web page in the in-app browser, or a web, phone,
// mail or SMS address outside the application; anything else says it cannot be opened. The entries
// start from the cache (once per process) and are replaced by the server's. Nimbrel's desktop home
// has no Discover entry: the page is reached through its location.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/subscription.h"
#include "core/state/watch.h"
#include "features/moments/models/discover_menu.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace nimbrel {

class DiscoverMenuNotifier;
class PageGradientBackground;

class DiscoverPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 54;
    static constexpr int kSideMargin = 16;
    static constexpr int kTopMargin = 56 + 8;
    static constexpr int kBottomMargin = 24;
    static constexpr int kGroupGap = 12;

    explicit DiscoverPage(QWidget *parent = nullptr);
    ~DiscoverPage() override;

    // The group numbers shown below the Square block, in order, with their entries' titles.
    QList<DiscoverMenuGroup> shownGroups() const { return m_groups; }
    QCoro::Task<> openMenu(DiscoverMenu menu);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();
    void rebuild();
    void applyTheme();

    QList<DiscoverMenuGroup> m_groups;
    bool m_started = false;
    PageGradientBackground *m_background = nullptr;
    QLabel *m_title;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    QWidget *m_squareGroup = nullptr;
    QList<QWidget *> m_groupViews;
    Subscription m_menus;
};

} // namespace nimbrel
