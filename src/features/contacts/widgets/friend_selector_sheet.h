#pragma once

// The sheet that picks the person a contact card goes to: a grab handle, the title with a close
// button, and the contacts followed by the peers of one-to-one conversations, each person once
// (friendCandidates). Rows are built only for what is in sight. A click on a row hands the person to
// the callback and leaves the sheet open; the caller closes it:
//
//   auto *sheet = new FriendSelectorSheet([](const QString &id, const QString &name) { ... });
//   pushModalBottomSheet(this, sheet, FriendSelectorSheet::sheetOptions());
//   ...
//   FriendSelectorSheet::close(sheet);
//
// The list follows the contact list and the conversation list for as long as the sheet is open.

#include "core/state/subscription.h"
#include "core/widgets/bottom_sheet.h"
#include "features/contacts/utils/user_profile_rules.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace nimbrel {

class LazyListView;

class FriendCandidatesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setCandidates(QList<FriendCandidate> candidates);
    const FriendCandidate &candidateAt(int row) const { return m_rows.at(row); }
    const QList<FriendCandidate> &candidates() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<FriendCandidate> m_rows;
};

class FriendSelectorSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60; // px
    static constexpr int kAvatarPx = 44;
    static constexpr int kRadius = 20;
    static constexpr double kHeightShare = 0.7; // of the window's height

    using OnSelect = std::function<void(const QString &id, const QString &name)>;
    explicit FriendSelectorSheet(OnSelect onSelect, QWidget *parent = nullptr);
    ~FriendSelectorSheet() override;

    // How the sheet is shown: scroll-controlled, drawing its own rounded background.
    static BottomSheetOptions sheetOptions();
    // Closes the sheet that holds `widget`.
    static void close(QWidget *widget);

    FriendCandidatesModel *model() const { return m_model.get(); }
    LazyListView *list() const { return m_list; }
    bool showsEmpty() const;
    // What a click on a row does.
    void pick(int row);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    OnSelect m_onSelect;
    std::unique_ptr<FriendCandidatesModel> m_model;
    LazyListView *m_list = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_emptyText = nullptr;
    QToolButton *m_close = nullptr;
    Subscription m_contacts;
    Subscription m_chats;
};

} // namespace nimbrel
