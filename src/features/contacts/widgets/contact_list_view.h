#pragma once

// The scrolling body of the contacts screen: the three action rows, then the contacts in sections
// with a header per letter (or the empty state), then a little space. Rows are widgets of a lazy
// list, built only near the visible area and reused:
//
//   auto *list = new ContactListView(this);
//   list->setSections(grouping.sections(contacts, search), search.isEmpty());
//   list->setBadgeCount(unread);
//   connect(list, &ContactListView::contactClicked, this, &Page::openChat);
//   list->scrollToSection(u'K');                 // only when that section is built
//
// The rows read what they show from the view's model at binding time; refresh() binds the rows in
// sight again (the minute tick that renews "last seen" texts).

#include "core/widgets/lazy_list_view.h"
#include "features/contacts/providers/contact_item.h"
#include "features/contacts/utils/contact_sections.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <chrono>

namespace nimbrel {

class AnimationController;

// The actions above the contacts, in their order.
enum class ContactAction { NewFriends = 0, CreateGroup = 1, CreateChannel = 2 };

class ContactListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { Action, ActionsEnd, Header, Contact, Empty, End };
    struct Row {
        Kind kind = Kind::End;
        int section = -1;
        int index = -1; // the action, or the contact inside its section
    };

    explicit ContactListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setSections(const ContactSections &sections, bool searching);
    void setBadgeCount(qint64 count);
    void setOfficialUsers(const QSet<QString> &uuids);
    // Rebinds every contact row.
    void touchContacts();

    const Row &row(int index) const { return m_rows[index]; }
    const ContactSections &sections() const { return m_sections; }
    const ContactItem &contact(const Row &row) const;
    bool isLastInSection(const Row &row) const;
    bool isOfficial(const ContactItem &contact) const;
    bool isSearching() const { return m_searching; }
    qint64 badgeCount() const { return m_badge; }
    // The row of a section's header; -1 when there is no such section.
    int headerRow(QChar letter) const;

private:
    void rebuildRows();

    ContactSections m_sections;
    QList<Row> m_rows;
    QSet<QString> m_official;
    qint64 m_badge = 0;
    bool m_searching = false;
};

class ContactListView : public LazyListView {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kJumpDuration{200};

    explicit ContactListView(QWidget *parent = nullptr);
    ~ContactListView() override;

    ContactListModel *rows() const { return m_model; }

    void setSections(const ContactSections &sections, bool searching);
    void setBadgeCount(qint64 count);
    void setOfficialUsers(const QSet<QString> &uuids);
    void refresh();

    // Moves a built section's header to the top over 200 ms; false (and nothing moves) when the
    // section is not built.
    bool scrollToSection(QChar letter);
    bool isSectionBuilt(QChar letter) const;

Q_SIGNALS:
    void actionClicked(nimbrel::ContactAction action);
    void contactClicked(const nimbrel::ContactItem &contact);
    void avatarClicked(const nimbrel::ContactItem &contact);

private:
    ContactListModel *m_model;
    AnimationController *m_jump;
    int m_jumpFrom = 0;
    int m_jumpTo = 0;
};

} // namespace nimbrel
