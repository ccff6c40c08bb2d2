#pragma once

// The moment notifications: my posts, my likes and the interactions others left on my posts (likes,
// comments, replies), each tab a lazy list that a pull reloads. Shown as a page of its own or
// embedded in the desktop home's side panel (its own bar, back closes the panel):
//
//   root->pushPage(createPageRoute(new MomentNotificationsPage(Presentation::Standalone, 2)));
//
// The four lists load at once; interactions not newer than the installation's cleared-at time
// ("moment_notification_cleared_at") stay hidden. A tile opens the moment's page over the home and
// the lists load again when it closes. Actions on my posts go to the server first.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/utils/json.h"
#include "core/widgets/presentation.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <array>
#include <optional>

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace nimbrel {

class LazyListView;
class NotificationListModel;

class MomentNotificationsPage : public QWidget {
    Q_OBJECT
public:
    static const QString kClearedAtKey;

    MomentNotificationsPage(Presentation presentation, int initialTab, QWidget *parent = nullptr);
    ~MomentNotificationsPage() override;

    Presentation presentation() const { return m_presentation; }
    // The tab it opened on, clamped to 0..2.
    int initialTab() const { return m_initialTab; }
    int currentTab() const { return m_currentTab; }
    void setCurrentTab(int tab);

    bool isLoaded() const { return m_loaded; }
    const QList<Json> &myMoments() const { return m_myMoments; }
    const QList<Json> &myLikes() const { return m_myLikes; }
    const QList<Json> &interactions() const { return m_interactions; }
    const std::optional<QDateTime> &clearedAt() const { return m_clearedAt; }

    QAbstractButton *backButton() const { return m_back; }
    QAbstractButton *clearButton() const { return m_clear; }
    QAbstractButton *tabButton(int tab) const { return m_tabButtons[std::size_t(tab)]; }
    LazyListView *tabList(int tab) const { return m_lists[std::size_t(tab)]; }
    // Whether the loading indicator stands in for the tabs.
    bool showsIndicator() const;
    // Whether a tab shows its empty view.
    bool showsEmptyView(int tab) const;

    // The four lists at once; the last load to finish wins.
    QCoro::Task<> loadData();
    // A tile of my posts or my likes: the item itself as the moment, no request.
    QCoro::Task<> openMomentDetail(Json item);
    // A tile of the interactions: the moment fetched, its page with the input focused.
    QCoro::Task<> openCommentDetail(Json item);
    void showMomentActions(const Json &item);
    QCoro::Task<> toggleMomentVisibility(QString id, bool isPrivate);
    QCoro::Task<> confirmDeleteMoment(QString id);
    QCoro::Task<> deleteMoment(QString id);
    QCoro::Task<> showClearConfirmDialog();
    // Hides every interaction shown now and stores the time; nothing is sent.
    void clearAllNotifications();
    void goBack();

Q_SIGNALS:
    // A load ended (tests).
    void loadFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildBar();
    QWidget *buildTabs();
    QWidget *buildTabView(int tab);
    QWidget *buildEmpty(int tab);
    void refreshTabs();
    void refreshClear();
    void applyLists();
    void showSnack(const QString &text);
    // Pushes the page on the nearest navigator (the root one from the side panel) and completes
    // once it is gone.
    QCoro::Task<> pushAndWait(QWidget *page);

    Presentation m_presentation;
    int m_initialTab;
    int m_currentTab;
    bool m_loaded = false;
    bool m_unreadCleared = false;
    QList<Json> m_myMoments;
    QList<Json> m_myLikes;
    QList<Json> m_interactions;
    std::optional<QDateTime> m_clearedAt;

    QAbstractButton *m_back = nullptr;
    QAbstractButton *m_clear = nullptr;
    std::array<QAbstractButton *, 3> m_tabButtons{};
    std::array<LazyListView *, 3> m_lists{};
    std::array<NotificationListModel *, 3> m_models{};
    std::array<QStackedWidget *, 3> m_tabStacks{};
    QStackedWidget *m_body = nullptr;
    QStackedWidget *m_tabsStack = nullptr;
    QPoint m_dragStart;
    bool m_dragging = false;
};

} // namespace nimbrel
