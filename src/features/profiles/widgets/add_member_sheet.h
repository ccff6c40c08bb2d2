#pragma once

// The sheet that adds contacts to a group: the contacts that are not members yet, a search over
// their names, a tap selects or unselects one, and "Add (n)" sends the selection in the order it was
// made. It closes itself after a successful add, once `onAdded` ran:
//
//   AddMemberSheet::show(this, groupId, [this] { refreshMembers(); });

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/subscription.h"
#include "core/state/watch.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/profiles/utils/member_candidates.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace nimbrel {

class LazyListView;
class ProgressSpinner;
template <class T> class HeldListModel;

class AddMemberSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeightShare = 0.8;

    AddMemberSheet(QString chatId, std::function<void()> onAdded, QWidget *parent = nullptr);
    ~AddMemberSheet() override;

    // Opens the sheet over `context`'s window.
    static AddMemberSheet *show(QWidget *context, const QString &chatId, std::function<void()> onAdded);

    // What the sheet shows and holds (tests).
    bool isLoading() const { return m_loading; }
    bool isAdding() const { return m_adding; }
    const QStringList &selectedIds() const { return m_selected; }
    const QList<MemberCandidate> &candidates() const { return m_candidates; }
    QPushButton *addButton() const { return m_add; }
    QLineEdit *searchField() const { return m_search; }
    LazyListView *list() const { return m_list; }
    QString emptyText() const;
    // A tap on the candidate at that row of the list.
    void toggle(int row);

    QSize sizeHint() const override;
    // As tall as the route allows, whatever the wrapped texts inside would need.
    int heightForWidth(int width) const override;

private:
    QCoro::Task<> loadContacts();
    QCoro::Task<> addMembers();
    void rebuild();
    void updateAddButton();
    void applyTheme();

    QString m_chatId;
    std::function<void()> m_onAdded;
    Watch<ChatMembersNotifier> m_members;
    QList<MemberCandidate> m_contacts;
    QList<MemberCandidate> m_candidates;
    QStringList m_selected;
    bool m_loading = true;
    bool m_adding = false;

    QLabel *m_title;
    QPushButton *m_cancel;
    QPushButton *m_add;
    ProgressSpinner *m_addSpinner;
    QLineEdit *m_search;
    QStackedWidget *m_stack;
    ProgressSpinner *m_spinner;
    LazyListView *m_list;
    HeldListModel<MemberCandidate> *m_model;
    QLabel *m_emptyIcon;
    QLabel *m_empty;
};

} // namespace nimbrel
