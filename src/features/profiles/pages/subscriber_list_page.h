#pragma once

// The subscribers of a channel (with its admins and owner) as a searchable list that pages on as the
// user scrolls: a badge for the owner and the admins, a tap opening the subscriber's profile. The
// paging and the search (trimmed, 300 ms after the last change) belong to the paged member list;
// the page drives it and draws its state.
//
//   pushProfilePage(this, new SubscriberListPage(channelId));

#include "core/state/watch.h"
#include "features/chat/providers/paged_members_provider.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace nimbrel {

class LazyListView;
class PageTopBar;
class ProgressSpinner;
class SubscriberListModel;

class SubscriberListPage : public QWidget {
    Q_OBJECT
public:
    explicit SubscriberListPage(QString channelId, QWidget *parent = nullptr);
    ~SubscriberListPage() override;

    const QString &channelId() const { return m_channelId; }

    // What the page shows (tests).
    enum class Body { Spinner, Failed, List, Empty };
    Body body() const;
    const PagedMembersState &members() const;
    // The trimmed text last typed: it only chooses the empty list's text.
    const QString &query() const { return m_query; }
    QString emptyText() const;
    bool showsProgressRow() const;
    QLineEdit *searchField() const { return m_search; }
    LazyListView *list() const { return m_list; }
    QLabel *failedLabel() const { return m_failed; }
    // The badge a row shows for a role: the owner's, an admin's, none for a subscriber.
    static QString badgeText(qint64 role);

    // Called as the row at `index` is built.
    void rowBuilt(int index);
    void openProfile(int index);
    void retry();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onMembersChanged();
    void onSearchEdited(const QString &text);
    void loadMore();
    void applyTheme();

    QString m_channelId;
    QString m_query;
    Watch<PagedMembersNotifier> m_members;
    bool m_loadMoreQueued = false;

    PageTopBar *m_bar;
    QLineEdit *m_search;
    QStackedWidget *m_stack;
    ProgressSpinner *m_spinner;
    QLabel *m_failed;
    QLabel *m_emptyIcon;
    QLabel *m_empty;
    LazyListView *m_list;
    SubscriberListModel *m_model;
};

} // namespace nimbrel
