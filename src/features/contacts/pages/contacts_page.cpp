/*
 * Shows the contact list with a search field, an index of letters along the right edge and a large
 * letter while that index is used. Provider changes and typing both end in regroup, which
 * recomputes the sections and hands them to the list and the index bar. Clicks open chats,
 * profiles, requests or the user search, and the presentation decides how: embedded, most of them
 * set a provider's state, otherwise they push a page or route. Loading is queued from the
 * constructor, and coroutines check that the page still exists after each wait before they touch
 * it.
 */
#include "features/contacts/pages/contacts_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/router/router.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/system_settings_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/snack_bar_host.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/contacts/pages/friend_requests_page.h"
#include "features/contacts/providers/friend_request_provider.h"
#include "features/contacts/widgets/alphabet_index_bar.h"
#include "features/contacts/widgets/contact_list_view.h"
#include "features/profiles/widgets/create_chat_sheets.h"
#include "shared/navigation/app_navigation.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/page_gradient_background.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kContactsPageLogArea = u"Contacts";
constexpr int kContactsPageTitleBarHeight = 56;
constexpr int kContactsPageTitleSize = 17;
constexpr int kAddButton = 36;
constexpr int kContactsPageAddIcon = 22;
constexpr int kContactsPageSidePadding = 16;
constexpr int kContactsPageSearchHeight = 38;
constexpr int kContactsPageSearchRadius = 10;
constexpr int kSearchBottomGap = 8;
constexpr int kIndexBarInset = 2;
constexpr int kIndexBarWidth = 20;
constexpr int kOverlaySide = 60;
constexpr double kContactsPageOverlayRadius = 12;
constexpr double kContactsPageOverlayOpacity = 0.9;
constexpr int kContactsPageOverlayTextSize = 32;

// The person-with-plus button of the title bar.
class AddButton : public QAbstractButton {
public:
    explicit AddButton(QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(new AppIcon(u"assets/icons/contacts/add_user.svg"_s, kContactsPageAddIcon,
                             AppTheme::current().textColor, this))
    {
        setObjectName(u"contactsAddButton"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kAddButton, kAddButton);
        // The icon covers the middle of the button and would otherwise take the hover and clicks
        // meant for it.
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Centres the icon by hand, since the button has no layout: (36 - 22) / 2 leaves 7 pixels
        // on each side.
        m_icon->setGeometry((kAddButton - kContactsPageAddIcon) / 2, (kAddButton - kContactsPageAddIcon) / 2,
                            kContactsPageAddIcon, kContactsPageAddIcon);
    }
    void applyTheme() { m_icon->setColor(AppTheme::current().textColor); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The round background is a hover effect only. The enter and leave handlers request the
        // repaint that makes it appear and vanish.
        if (!underMouse()) {
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::current().inputFill);
        p.drawEllipse(rect());
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    AppIcon *m_icon;
};

// The large letter in the middle of the screen while the index bar is used.
class LetterOverlay : public QWidget {
public:
    explicit LetterOverlay(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"contactsLetterOverlay"_s);
        setFixedSize(kOverlaySide, kOverlaySide);
        // The overlay floats above the list, so it must let the mouse through to whatever lies
        // under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setLetter(QChar letter)
    {
        m_letter = letter;
        update();
    }
    QChar letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = AppTheme::current().brand();
        fill.setAlphaF(float(kContactsPageOverlayOpacity));
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), kContactsPageOverlayRadius, kContactsPageOverlayRadius);
        p.fillPath(square, fill);
        QFont font = p.font();
        font.setPixelSize(kContactsPageOverlayTextSize);
        font.setWeight(QFont::Bold);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QString(m_letter));
    }

private:
    QChar m_letter;
};

// Prefers the uuid and uses the plain id when the uuid is missing or empty. Chats and profiles
// both go through this, so they name the same user.
QString userIdOf(const ContactItem &contact)
{
    return contact.uuid && !contact.uuid->isEmpty() ? *contact.uuid : contact.id;
}

} // namespace

ContactsPage::ContactsPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"contactsPage"_s);
    const bool dark = AppTheme::current().isDark();
    m_background = PageGradientBackground::layer(this, dark);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(u"contactsTitleBar"_s);
    m_titleBar->setFixedHeight(kContactsPageTitleBarHeight);
    m_titleBackground = PageGradientBackground::appBarSlice(m_titleBar, dark);
    m_title = new QLabel(m_titleBar);
    m_title->setObjectName(u"contactsTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    auto *addButton = new AddButton(m_titleBar);
    m_addButton = addButton;
    auto *bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(kContactsPageSidePadding, 0, kContactsPageSidePadding / 2, 0);
    // Balances the add button on the other side; without it the title would be centred only in the
    // space left of the button.
    bar->addSpacing(kAddButton);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_addButton);

    m_search = new QLineEdit(this);
    m_search->setObjectName(u"contactsSearchField"_s);
    m_search->setFixedHeight(kContactsPageSearchHeight);
    m_search->setAlignment(Qt::AlignCenter);
    m_search->setClearButtonEnabled(true);

    m_list = new ContactListView(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(kContactsPageSidePadding, 0, kContactsPageSidePadding, kSearchBottomGap);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    column->addWidget(m_list, 1);

    // The index bar and the overlay are left out of the layout because they lie over the list.
    // placeIndexBar gives them their positions and must run whenever the page or the list's
    // viewport changes size.
    m_indexBar = new AlphabetIndexBar(this);
    m_overlay = new LetterOverlay(this);
    m_overlay->hide();

    connect(m_addButton, &QAbstractButton::clicked, this, &ContactsPage::openSearchUsers);
    // The text is stored before regrouping because regroup reads the filter from m_searchText. The
    // clear button also arrives here, with an empty text that brings back the full list.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_searchText = text;
        regroup();
    });
    connect(m_list, &ContactListView::actionClicked, this, [this](ContactAction action) {
        switch (action) {
        case ContactAction::NewFriends:
            openFriendRequests();
            break;
        case ContactAction::CreateGroup:
            showCreateGroupSheet(this);
            break;
        case ContactAction::CreateChannel:
            showCreateChannelSheet(this);
            break;
        }
    });
    connect(m_list, &ContactListView::contactClicked, this,
            [this](const ContactItem &contact) { spawn(kContactsPageLogArea, openChat(contact)); });
    connect(m_list, &ContactListView::avatarClicked, this, &ContactsPage::openProfile);
    // The scroll bar comes and goes with the length of the list; the index stays left of it.
    m_list->viewport()->installEventFilter(this);
    connect(m_indexBar, &AlphabetIndexBar::letterSelected, this, &ContactsPage::scrollToLetter);
    connect(m_indexBar, &AlphabetIndexBar::letterHighlighted, this,
            [this](QChar letter) { setOverlayLetter(letter); });
    connect(m_indexBar, &AlphabetIndexBar::released, this, [this] { setOverlayLetter(std::nullopt); });

    m_minuteTimer.setSingleShot(false);
    m_minuteTimer.setInterval(kLastSeenRefresh);
    connect(&m_minuteTimer, &Timer::timeout, this, [this] {
        // The timer is started in the constructor, before the page is necessarily on screen, so a
        // tick is ignored while the page is not visible.
        if (m_visible) {
            m_list->refresh();
        }
    });

    m_minuteTimer.start();

    followThemeAndLanguage(this, [this] {
        retranslate();
        applyTheme();
    });
    // What follows needs the provider container. The widgets, connections and theme are set up
    // before this point, so a page without a container still stands, but with no contacts loaded.
    NIMBREL_CHECK(hasProviderContainer(), return );
    ProviderContainer &c = container();
    // The handle is kept because regroup reads the current contacts through it, and it treats a
    // handle not yet set as an empty list.
    m_contacts = c.watch(contactListProvider, [this] { regroup(); });
    // Firing at once gives the badge its count now instead of at the next change.
    m_unread = c.select(
        friendRequestProvider, &FriendRequestState::unread,
        [this](qint64 unread) { m_list->setBadgeCount(unread); }, FireImmediately::Yes);
    spawn(kContactsPageLogArea, loadOfficialUsers());
    // Queued, so the loading starts from the event loop after the constructor has returned, not in
    // the middle of building the page.
    QMetaObject::invokeMethod(this, &ContactsPage::afterFirstFrame, Qt::QueuedConnection);
    // Fills the list from what the provider already holds, without waiting for a change to be
    // reported.
    regroup();
}

ContactsPage::~ContactsPage()
{
    m_minuteTimer.stop();
}

ProviderContainer &ContactsPage::container() const
{
    return providerContainer();
}

// Does nothing unless the user is signed in when it runs. The two loads are started separately, so
// neither waits for the other.
void ContactsPage::afterFirstFrame()
{
    if (container().read(authServiceProvider).state().status != AuthStatus::Authenticated) {
        return;
    }
    spawn(kContactsPageLogArea, container().read(contactListProvider).initialize());
    spawn(kContactsPageLogArea, container().read(friendRequestProvider).loadUnread());
}

QCoro::Task<> ContactsPage::loadOfficialUsers()
{
    // The page can be destroyed while the read is pending; the QPointer then becomes null and the
    // result is dropped instead of reaching a deleted list.
    const QPointer<ContactsPage> self(this);
    QCoro::Task<QSet<QString>> reading = container().read(officialUsersProvider).get();
    const QSet<QString> official = co_await reading;
    if (self) {
        m_list->setOfficialUsers(official);
    }
}

// Safe to call often: when the grouping has computed nothing new since the last call, the list and
// the index bar are left alone.
void ContactsPage::regroup()
{
    const QList<ContactItem> none;
    const QList<ContactItem> &contacts = m_contacts ? m_contacts->state() : none;
    const ContactSections &sections = m_grouping.sections(contacts, m_searchText);
    // sections() has to run before the counter is read, since that call may advance it. If the
    // counter was 4 at the last update and is still 4, what is shown is current; at 5 the widgets
    // are updated and 5 is remembered.
    if (m_grouping.computations() == m_shownComputation) {
        return;
    }
    m_shownComputation = m_grouping.computations();
    m_sections = sections;
    m_list->setSections(m_sections, !m_searchText.isEmpty());
    if (m_searchText != m_shownSearchText) {
        // Another filter: read from the first; an update of the same list keeps the reader's place.
        m_shownSearchText = m_searchText;
        m_list->scrollToStart();
    }
    QList<QChar> letters;
    letters.reserve(m_sections.size());
    for (const ContactSection &section : std::as_const(m_sections)) {
        letters.append(section.letter);
    }
    m_indexBar->setLetters(letters);
    // With no sections, as when a search matches nobody, there is no letter to jump to and the bar
    // is hidden.
    m_indexBar->setVisible(!letters.isEmpty());
    placeIndexBar();
}

// Repeated calls with the same value return early, so the timer is not restarted for nothing. On
// becoming visible the rows are refreshed at once, because the periodic refresh was stopped while
// the page was hidden.
void ContactsPage::setVisibleFlag(bool visible)
{
    if (visible == m_visible) {
        return;
    }
    m_visible = visible;
    if (visible) {
        m_list->refresh();
        m_minuteTimer.start();
    } else {
        m_minuteTimer.stop();
    }
}

void ContactsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setVisibleFlag(true);
}

void ContactsPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    setVisibleFlag(false);
}

void ContactsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeIndexBar();
}

// A scroll bar that appears or goes changes the viewport's width without resizing the page, so
// resizeEvent alone would miss it. The event is only observed and goes on to the viewport.
bool ContactsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        placeIndexBar();
    }
    return QWidget::eventFilter(watched, event);
}

// Reached by presses that no child widget accepted, so clicking an empty part of the page takes
// the focus out of the search field.
void ContactsPage::mousePressEvent(QMouseEvent *event)
{
    m_search->clearFocus();
    QWidget::mousePressEvent(event);
}

void ContactsPage::placeIndexBar()
{
    // Along the right edge of the rows, left of the scroll bar when one shows.
    const QRect area = m_list->geometry();
    // The viewport's geometry is relative to the list, hence the added left edge, and
    // QRect::right() is the last pixel inside, hence the + 1. With the list at 0 and a viewport
    // 385 wide, right is 385, so the bar starts at 385 - 2 - 20 = 363 and ends 2 pixels short of
    // the viewport's edge.
    const int right = area.left() + m_list->viewport()->geometry().right() + 1;
    m_indexBar->setGeometry(right - kIndexBarInset - kIndexBarWidth, area.top(), kIndexBarWidth,
                            area.height());

    m_indexBar->raise();
    // Centred on the whole page, not on the list: in a page 400 wide the overlay's left edge is
    // (400 - 60) / 2 = 170.
    m_overlay->move((width() - kOverlaySide) / 2, (height() - kOverlaySide) / 2);
    m_overlay->raise();
}

// No value hides the overlay. A letter is set before the overlay is shown, so the previous one
// does not flash up. The cast relies on the constructor creating m_overlay as a LetterOverlay.
void ContactsPage::setOverlayLetter(std::optional<QChar> letter)
{
    m_overlayLetter = letter;
    if (letter) {
        static_cast<LetterOverlay *>(m_overlay)->setLetter(*letter);
        m_overlay->raise();
    }
    m_overlay->setVisible(letter.has_value());
}

void ContactsPage::scrollToLetter(QChar letter)
{
    m_list->scrollToSection(letter);
}

// Embedded, the search is requested through the desktop panel's provider and no route is pushed.
// Otherwise it needs a router around the page, and without one the click has no effect beyond the
// log entry.
void ContactsPage::openSearchUsers()
{
    if (m_presentation == Presentation::Embedded) {
        container()
            .read(desktopProfileProvider)
            .set({.type = DesktopPanelType::searchUsers, .id = u"search_users"_s});
        return;
    }
    log(kContactsPageLogArea, u"Add button pressed, pushing /search-users"_s);
    if (Router *router = AppNavigation::routerOf(this)) {
        router->push(u"/search-users"_s);
    }
}

void ContactsPage::openFriendRequests()
{
    if (m_presentation == Presentation::Embedded) {
        container()
            .read(desktopProfileProvider)
            .set({.type = DesktopPanelType::friendRequests, .id = u"friend_requests"_s});
        return;
    }
    // The page is created only once a navigator is known, so none is left without an owner when
    // there is nowhere to push it.
    Navigator *navigator = rootNavigatorKey.currentNavigator();
    if (!navigator) {
        log(kContactsPageLogArea, u"no navigator to show the friend requests on"_s);
        return;
    }
    navigator->pushPage(createPageRoute(new FriendRequestsPage(Presentation::Standalone)));
}

// The contact is taken by value: the coroutine outlives the click signal that started it, and a
// reference to the signal's argument could dangle after the wait.
QCoro::Task<> ContactsPage::openChat(ContactItem contact)
{
    const QPointer<ContactsPage> self(this);
    ChatListNotifier &chats = container().read(chatListProvider);
    QCoro::Task<std::optional<ChatItem>> creating =
        chats.createPrivateChatFromServer(userIdOf(contact), contact.name, contact.avatar);
    const std::optional<ChatItem> chat = co_await creating;
    // Everything below uses the page, for the snack bar, the presentation or navigation, so this
    // check has to come first after the wait.
    if (!self) {
        co_return;
    }
    if (!chat) {
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"ch_open_chat_failed"_s)));
        co_return;
    }
    if (m_presentation == Presentation::Embedded) {
        ProviderContainer &c = container();
        // The details are set before the id, so code that reacts to the new id can already read
        // the matching name and picture.
        c.read(selectedChatInfoProvider)
            .set(SelectedChatInfo{.chatId = chat->id,
                                  .name = contact.name,
                                  .avatar = contact.avatar,
                                  .type = ChatType::Private});
        c.read(selectedChatIdProvider).set(chat->id);
        co_return;
    }
    AppNavigation::openChat(this, chat->id, contact.name, u"private"_s, contact.avatar);
}

void ContactsPage::openProfile(const ContactItem &contact)
{
    AppNavigation::openUserProfile(this, contact.name, userIdOf(contact), contact.avatar);
}

void ContactsPage::retranslate()
{
    m_title->setText(nimbrel::tr(u"tab_contacts"_s));
    m_search->setPlaceholderText(nimbrel::tr(u"search"_s));
    m_list->refresh();
    m_list->viewport()->update();
}

// The icon and the search field hold fixed colours and must be given new ones here.
void ContactsPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    m_background->setDark(theme.isDark());
    m_titleBackground->setDark(theme.isDark());
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(kContactsPageTitleSize);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, theme.textColor);
    m_title->setPalette(palette);
    static_cast<AddButton *>(m_addButton)->applyTheme();
    // HexArgb keeps the alpha of a translucent fill, which the plain colour name would drop. Each
    // arg() replaces the lowest marker left, so the order of the calls must follow %1, %2, %3.
    m_search->setStyleSheet(
        u"QLineEdit#contactsSearchField { background: %1; border: none; border-radius: %2px; "
        u"color: %3; padding: 0 8px; }"_s.arg(theme.inputFill.name(QColor::HexArgb))
            .arg(kContactsPageSearchRadius)
            .arg(theme.textColor.name(QColor::HexArgb)));
    m_indexBar->update();
    m_list->viewport()->update();
}

} // namespace nimbrel
