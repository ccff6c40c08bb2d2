#pragma once

// The contacts screen: a title bar with the add button, the search field, the new-friends, create-
// group and create-channel rows, the contacts in sections by initial, and a letter index along the
// right edge.
//
//   new ContactsPage(Presentation::Embedded);     // the desktop home's list column
//   router.push(u"/contacts"_s);                  // on its own, as a page
//
// Embedded, the add button and the new-friends row open their screens in the desktop home's side
// panel and a contact opens its conversation in the conversation area; standalone they push pages.
// A contact's avatar opens the profile page in both forms. Once shown, the screen loads the contact
// list and the count of unread friend requests when the user is signed in; the "last seen" texts are
// renewed every minute while the screen is on screen.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/subscription.h"
#include "core/state/watch.h"
#include "core/utils/clock.h"
#include "core/widgets/presentation.h"
#include "features/contacts/providers/contact_item.h"
#include "features/contacts/providers/contact_list_provider.h"
#include "features/contacts/utils/contact_sections.h"

#include <QChar>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QLineEdit;
class QAbstractButton;

namespace nimbrel {

class AlphabetIndexBar;
class ContactListView;
class PageGradientBackground;
class ProviderContainer;

class ContactsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes kLastSeenRefresh{1};

    explicit ContactsPage(Presentation presentation, QWidget *parent = nullptr);
    ~ContactsPage() override;

    Presentation presentation() const { return m_presentation; }

    QLineEdit *searchField() const { return m_search; }
    ContactListView *list() const { return m_list; }
    AlphabetIndexBar *indexBar() const { return m_indexBar; }
    // The letter shown large over the list while the index is used.
    std::optional<QChar> overlayLetter() const { return m_overlayLetter; }
    const ContactSections &sections() const { return m_sections; }
    const ContactGrouping &grouping() const { return m_grouping; }
    bool isMinuteTimerRunning() const { return m_minuteTimer.isActive(); }
    bool isShownFlag() const { return m_visible; }

    // The screen came into view or left it (show and hide events).
    void setVisibleFlag(bool visible);

    // What the controls do, for the keyboard and for tests.
    void openSearchUsers();
    void openFriendRequests();
    QCoro::Task<> openChat(ContactItem contact);
    void openProfile(const ContactItem &contact);
    void scrollToLetter(QChar letter);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ProviderContainer &container() const;
    void afterFirstFrame();
    void regroup();
    void setOverlayLetter(std::optional<QChar> letter);
    void placeIndexBar();
    void retranslate();
    void applyTheme();
    QCoro::Task<> loadOfficialUsers();

    Presentation m_presentation;
    Watch<ContactListNotifier> m_contacts;
    Subscription m_unread;
    ContactGrouping m_grouping;
    ContactSections m_sections;
    int m_shownComputation = -1;
    QString m_searchText;
    QString m_shownSearchText; // the filter of the list as shown
    std::optional<QChar> m_overlayLetter;
    bool m_visible = true;
    Timer m_minuteTimer;

    PageGradientBackground *m_background = nullptr;
    QWidget *m_titleBar = nullptr;
    PageGradientBackground *m_titleBackground = nullptr;
    QLabel *m_title = nullptr;
    QAbstractButton *m_addButton = nullptr;
    QLineEdit *m_search = nullptr;
    ContactListView *m_list = nullptr;
    AlphabetIndexBar *m_indexBar = nullptr;
    QWidget *m_overlay = nullptr;
};

} // namespace nimbrel
