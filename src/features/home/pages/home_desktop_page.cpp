/*
 * Keeps the home's widgets in step with the shared state values. Clicks and shortcuts write those
 * values; the subscriptions answer by queueing one rebuild, which reads the values again and
 * updates the rail, the list page and the content area. A screen is replaced when its index or key
 * differs from the remembered one, so an unchanged screen keeps its state. The list width goes
 * another way: a drag resizes the column at once, and a timer saves the result later.
 */
#include "features/home/pages/home_desktop_page.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/auth_service.h"
#include "core/services/desktop/hotkey_service.h"
#include "core/services/desktop/window_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/presentation.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/chat_list/pages/chat_page.h"
#include "features/contacts/pages/contacts_page.h"
#include "features/contacts/providers/friend_request_provider.h"
#include "features/conversation/pages/chat_detail_page.h"
#include "features/home/panels/desktop_profile_panel.h"
#include "features/home/widgets/desktop_divider.h"
#include "features/home/widgets/desktop_empty_state.h"
#include "features/home/widgets/desktop_nav_rail.h"
#include "features/moments/pages/moments_page.h"
#include "features/settings/pages/settings_page.h"
#include "shared/navigation/desktop_panel_registry.h"
#include "shared/navigation/desktop_state.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace nimbrel {
namespace {

constexpr auto kHomeDesktopPageArea = u"Home";
constexpr int kListStripHeight = 28;
// The tinted strip across the top of the list column.
class ListTopStrip : public QWidget {
public:
    explicit ListTopStrip(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("listTopStrip"));
        setFixedHeight(kListStripHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Width and theme are read at each paint, so a resize or a theme change leaves no stale
        // gradient.
        const AppTheme &theme = AppTheme::current();
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, theme.headerTintStart);
        gradient.setColorAt(1, theme.headerTintEnd);
        QPainter(this).fillRect(rect(), gradient);
    }
};

// A plain area that lays out one child to fill it.
QWidget *slotWidget(const QString &name, QWidget *parent)
{
    auto *slot = new QWidget(parent);
    slot->setObjectName(name);
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return slot;
}

// Moves the child only when it sits elsewhere, so a repeated rebuild leaves the layout alone.
void placeIn(QWidget *slot, QWidget *child)
{
    if (child->parentWidget() != slot) {
        child->setParent(slot);
        slot->layout()->addWidget(child);
    }
    // setParent() leaves a widget hidden even if it was visible before, so it has to be shown
    // again.
    child->show();
}

// The page is returned without a parent; adding it to the list column's layout gives it one. An
// index that matches no other case gets the chat list.
QWidget *listPageFor(qint64 index)
{
    switch (index) {
    case qint64(DesktopNavEntry::Contacts):
        return new ContactsPage(Presentation::Embedded);
    case qint64(DesktopNavEntry::Moments):
        return new MomentsPage({.desktopMode = true, .showBackButton = false});
    case qint64(DesktopNavEntry::Me):
        return new SettingsPage(Presentation::Embedded);
    default:
        return new ChatPage(Presentation::Embedded);
    }
}

} // namespace

HomeDesktopPage::HomeDesktopPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("homeDesktopPage"));

    m_rail = new DesktopNavRail(this);
    m_listColumn = new QWidget(this);
    m_listColumn->setObjectName(QStringLiteral("listColumn"));
    auto *listLayout = new QVBoxLayout(m_listColumn);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_listStrip = new ListTopStrip(m_listColumn);
    listLayout->addWidget(m_listStrip);
    m_divider = new DesktopDivider(this);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("contentArea"));
    auto *contentLayout = new QHBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    m_mainSlot = slotWidget(QStringLiteral("contentMain"), m_content);
    m_separator = new QWidget(m_content);
    m_separator->setObjectName(QStringLiteral("panelSeparator"));
    m_separator->setFixedWidth(1);
    m_separator->setAutoFillBackground(true);
    m_sideSlot = slotWidget(QStringLiteral("contentSide"), m_content);
    m_sideSlot->setFixedWidth(kPanelWidth);
    // The main slot takes the width that the separator and the side slot leave. Hidden widgets
    // take no room in the layout, so without a side panel it fills the whole area.
    contentLayout->addWidget(m_mainSlot, 1);
    contentLayout->addWidget(m_separator);
    contentLayout->addWidget(m_sideSlot);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_rail);
    row->addWidget(m_listColumn);
    row->addWidget(m_divider);
    row->addWidget(m_content, 1);

    m_saveTimer.setSingleShot(true);
    connect(&m_saveTimer, &Timer::timeout, this, [this] {
        // The width is read when the timer fires, so several drags in quick succession end in one
        // save of the last width.
        spawn(kHomeDesktopPageArea, container().read(windowServiceProvider).saveSidebarWidth(m_listWidth));
    });
    connect(m_rail, &DesktopNavRail::entryClicked, this, [this](int index) { switchNavIndex(index); });
    connect(m_divider, &DesktopDivider::dragged, this, &HomeDesktopPage::resizeListColumn);
    connect(m_divider, &DesktopDivider::dragFinished, this, &HomeDesktopPage::saveSidebarWidthDebounced);

    // Everything the page shows comes from the account's state.
    NIMBREL_CHECK(hasProviderContainer(), return );
    ProviderContainer &c = container();
    const auto rebuildSoon = [this](const auto &) { scheduleRebuild(); };
    // The rail index and the chat list are watches because other methods read their state()
    // through the member.
    m_nav = c.watch(desktopNavIndexProvider, [this] { scheduleRebuild(); });
    m_selectedId = c.listen(selectedChatIdProvider, rebuildSoon);
    m_selectedInfo = c.listen(selectedChatInfoProvider, rebuildSoon);
    m_profile = c.listen(desktopProfileProvider, rebuildSoon);
    m_chatList = c.watch(chatListProvider, [this] { scheduleRebuild(); });
    // The contacts badge goes straight to the rail. rebuildRail does not set it, so the immediate
    // first call is what gives it its starting value.
    m_friendUnread = c.select(
        friendRequestProvider, &FriendRequestState::unread,
        [this](qint64 unread) { m_rail->setContactsBadge(unread); }, FireImmediately::Yes);
    // The immediate first call fills m_currentUser before the rebuild at the end of the
    // constructor hands it to the rail.
    m_user = c.select(
        authServiceProvider, [](const AuthState &state) { return state.user; },
        [this](const std::optional<User> &user) {
            m_currentUser = user;
            scheduleRebuild();
        },
        FireImmediately::Yes);
    installHotkeys();

    loadSidebarWidth();
    followThemeAndLanguage(this, [this] {
        retranslate();
        applyTheme();
    });
    // Called directly, so the screen is complete when the constructor returns. It also clears the
    // pending flag, and a rebuild queued by the callbacks above then finds nothing to do.
    rebuild();
}

HomeDesktopPage::~HomeDesktopPage()
{
    // A save still waiting for its delay is cancelled, since its callback works on this page.
    m_saveTimer.stop();
    clearHotkeys();
}

ProviderContainer &HomeDesktopPage::container() const
{
    return providerContainer();
}

QWidget *HomeDesktopPage::listPage() const
{
    return m_listPage;
}

ChatDetailPage *HomeDesktopPage::conversation() const
{
    return m_chat;
}

QWidget *HomeDesktopPage::panel() const
{
    return m_panel;
}

DesktopEmptyState *HomeDesktopPage::emptyState() const
{
    return m_empty;
}

bool HomeDesktopPage::isWidthSavePending() const
{
    return m_saveTimer.isActive();
}

// navigateToChat, for example, writes the id and then the info: the first notice queues the call
// and the second returns at the flag. An immediate rebuild would create the new conversation with
// the previous one's name and avatar.
void HomeDesktopPage::scheduleRebuild()
{
    // Every value that one operation writes is in place before the screen is laid out again.
    if (m_rebuildPending) {
        return;
    }
    m_rebuildPending = true;
    // With this page as the context object, Qt discards the queued call if the page is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_rebuildPending) {
                rebuild();
            }
        },
        Qt::QueuedConnection);
}

void HomeDesktopPage::rebuild()
{
    // Cleared before the work starts, so that a value written during the rebuild can queue another
    // pass.
    m_rebuildPending = false;
    NIMBREL_CHECK(hasProviderContainer(), return );
    rebuildRail();
    rebuildList();
    rebuildContent();
}

void HomeDesktopPage::rebuildRail()
{
    m_rail->setActiveIndex(m_nav->state());
    m_rail->setUser(m_currentUser);
    m_rail->setChatsBadge(unreadChatCount());
}

void HomeDesktopPage::rebuildList()
{
    qint64 index = m_nav->state();
    // An index outside 0 to 3, such as 7, shows the chat list instead of leaving the column empty.
    if (index < qint64(DesktopNavEntry::Chats) || index > qint64(DesktopNavEntry::Me)) {
        index = qint64(DesktopNavEntry::Chats);
    }
    if (m_listPage && m_listIndex == index) {
        return;
    }
    // Deleting the old page also takes it out of the layout, so the new one lands directly below
    // the strip.
    delete m_listPage;
    m_listIndex = index;
    m_listPage = listPageFor(index);
    m_listColumn->layout()->addWidget(m_listPage);
}

// A selected id on Chats or Contacts puts the conversation in the main slot and an open panel
// beside it. In the other cases the main slot holds the open panel, or the empty state when the
// panel is closed.
void HomeDesktopPage::rebuildContent()
{
    ProviderContainer &c = container();
    const qint64 nav = m_nav->state();
    const std::optional<QString> &selectedId = c.read(selectedChatIdProvider).state();
    const DesktopProfileInfo &panelState = c.read(desktopProfileProvider).state();
    const bool conversationShown =
        selectedId && (nav == qint64(DesktopNavEntry::Chats) || nav == qint64(DesktopNavEntry::Contacts));

    if (!conversationShown) {
        dropConversation();
        m_separator->hide();
        m_sideSlot->hide();
        if (panelState.isClosed()) {
            dropPanel();
            // An empty state is built for one rail index, so a change of index needs a new one.
            if (!m_empty || m_empty->navIndex() != nav) {
                dropEmptyState();
                m_empty = new DesktopEmptyState(nav);
            }
            placeIn(m_mainSlot, m_empty);
        } else {
            dropEmptyState();
            showPanel(m_mainSlot);
        }
        return;
    }

    dropEmptyState();
    const QString chatKey = QStringLiteral("chat_") + *selectedId;
    // The key holds the id alone, so id 42 gives chat_42. A later change of name or avatar in the
    // info does not rebuild the screen.
    if (!m_chat || m_chatKey != chatKey) {
        dropConversation();
        const std::optional<SelectedChatInfo> &info = c.read(selectedChatInfoProvider).state();
        // An id can be selected without info; the conversation then opens as a private chat with
        // an empty name.
        const QString name = info ? info->name.value_or(QString()) : QString();
        const std::optional<QString> avatar = info ? info->avatar : std::nullopt;
        const ChatType type = info ? info->type : ChatType::Private;
        m_chat = new ChatDetailPage({.chatId = *selectedId,
                                     .name = name,
                                     .avatar = avatar,
                                     .chatType = type,
                                     .presentation = Presentation::Embedded});
        m_chatKey = chatKey;
    }
    // Works on a copy, because the cleared jump fields are written back as a whole value. The
    // rebuild this write may queue finds jumpTo empty and skips the block.
    if (std::optional<SelectedChatInfo> info = c.read(selectedChatInfoProvider).state();
        info && info->jumpTo) {
        // Once: the conversation shown again later opens at its newest message.
        m_chat->showMessage(*info->jumpTo, info->jumpToSeq);
        info->jumpTo.reset();
        info->jumpToSeq = 0;
        c.read(selectedChatInfoProvider).set(info);
    }
    placeIn(m_mainSlot, m_chat);

    // The announcements have no place beside a conversation.
    const bool besidePanel = !panelState.isClosed() && panelState.type != DesktopPanelType::announcements;
    m_separator->setVisible(besidePanel);
    m_sideSlot->setVisible(besidePanel);
    if (besidePanel) {
        showPanel(m_sideSlot);
    } else {
        // The announcements value itself stays set, so that panel appears in the main slot if the
        // conversation goes while the value stands.
        dropPanel();
    }
}

// Both slots share one panel screen. If the search fills the main slot and the next-chat shortcut
// selects a conversation, the same widget moves to the side slot with its text intact, as long as
// its key is unchanged.
void HomeDesktopPage::showPanel(QWidget *slot)
{
    const DesktopProfileInfo &panelState = container().read(desktopProfileProvider).state();
    const QString key = desktopPanelKey(panelState);
    if (!m_panel || m_panelKey != key) {
        dropPanel();
        m_panel = buildProfilePanel(AppTheme::current().isDark(), panelState);
        m_panelKey = key;
    }
    placeIn(slot, m_panel);
}

void HomeDesktopPage::dropConversation()
{
    // The QPointer becomes null by itself on deletion, which is what the later null tests rely on.
    delete m_chat;
    m_chatKey.clear();
}

void HomeDesktopPage::dropPanel()
{
    delete m_panel;
    // No value means no panel, which differs from a panel whose key is the empty text.
    m_panelKey.reset();
}

void HomeDesktopPage::dropEmptyState()
{
    delete m_empty;
}

void HomeDesktopPage::retranslate()
{
    m_rail->retranslate();
}

void HomeDesktopPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette separator = m_separator->palette();
    // The separator is drawn by its automatic background fill, which uses the palette's Window
    // colour.
    separator.setColor(QPalette::Window, theme.divider);
    m_separator->setPalette(separator);
    m_rail->applyTheme();
    update();
}

void HomeDesktopPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), AppTheme::current().scaffoldBackground);
}

void HomeDesktopPage::applyListWidth()
{
    // Rounding here leaves m_listWidth exact, so small drags add up: from 320, two steps of 0.4
    // give 320.8 and the column becomes 321 wide.
    m_listColumn->setFixedWidth(int(std::lround(m_listWidth)));
}

void HomeDesktopPage::loadSidebarWidth()
{
    // The stored width is taken as it stands: only a drag keeps the column within its limits.
    m_listWidth = container().read(windowServiceProvider).getSidebarWidth();
    applyListWidth();
}

void HomeDesktopPage::resizeListColumn(double dx)
{
    // The excess is not remembered: 440 plus 30 stops at 450, and a step of 5 back gives 445 at
    // once. A stored width of 200 jumps to at least 260 on the first drag.
    m_listWidth = std::clamp(m_listWidth + dx, kMinListWidth, kMaxListWidth);
    applyListWidth();
}

void HomeDesktopPage::saveSidebarWidthDebounced()
{
    // Each finished drag starts the delay afresh.
    m_saveTimer.stop();
    m_saveTimer.start(kWidthSaveDelay);
}

void HomeDesktopPage::installHotkeys()
{
    // The pointer is kept so that the destructor can empty the slots without asking the container
    // again.
    m_hotkeys = &container().read(hotkeyServiceProvider);
    HotkeyService &hotkeys = *m_hotkeys;
    hotkeys.onNewChat = [this] { handleNewChat(); };
    hotkeys.onSearch = [this] { handleSearch(); };
    hotkeys.onSettings = [this] { switchNavIndex(qint64(DesktopNavEntry::Me)); };
    hotkeys.onNextChat = [this] { navigateToNextChat(); };
    hotkeys.onPrevChat = [this] { navigateToPrevChat(); };
    hotkeys.onCloseChat = [this] { closeCurrentChat(); };
}

void HomeDesktopPage::clearHotkeys()
{
    // Null when the constructor returned early for lack of a container.
    if (!m_hotkeys) {
        return;
    }
    HotkeyService &hotkeys = *m_hotkeys;
    hotkeys.onNewChat = nullptr;
    hotkeys.onSearch = nullptr;
    hotkeys.onSettings = nullptr;
    hotkeys.onNextChat = nullptr;
    hotkeys.onPrevChat = nullptr;
    hotkeys.onCloseChat = nullptr;
}

// Moving to another entry closes the panel and drops the selected id; choosing the active entry
// again leaves both as they are.
void HomeDesktopPage::switchNavIndex(qint64 index)
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    ProviderContainer &c = container();
    if (index != m_nav->state()) {
        closeDesktopPanel(c);
        c.read(selectedChatIdProvider).set(std::nullopt);
    }
    c.read(desktopNavIndexProvider).set(index);
}

void HomeDesktopPage::handleNewChat()
{
    // Comes first, because a change of entry closes the panel and would wipe out the search value
    // set below.
    switchNavIndex(qint64(DesktopNavEntry::Contacts));
    container()
        .read(desktopProfileProvider)
        .set(DesktopProfileInfo{.type = DesktopPanelType::searchUsers, .id = QStringLiteral("search_users")});
}

// Leaves the rail and the selection alone, so the search opens beside a shown conversation and
// otherwise fills the main slot.
void HomeDesktopPage::handleSearch()
{
    container()
        .read(desktopProfileProvider)
        .set(DesktopProfileInfo{.type = DesktopPanelType::search, .id = QStringLiteral("search")});
}

void HomeDesktopPage::navigateToNextChat()
{
    navigateToChat(true);
}

void HomeDesktopPage::navigateToPrevChat()
{
    navigateToChat(false);
}

// Steps through the pinned rows and then the regular ones, wrapping at both ends. With three rows,
// forward from 2 gives 0 and backward from 0 gives 2.
void HomeDesktopPage::navigateToChat(bool forward)
{
    const ChatListState &list = m_chatList->state();
    const QList<ChatItem> rows = list.pinnedChats + list.regularChats;
    if (rows.isEmpty()) {
        return;
    }
    ProviderContainer &c = container();
    const std::optional<QString> &selected = c.read(selectedChatIdProvider).state();
    // Stays -1 when nothing is selected or the selected chat is not in the list: forward then
    // takes the first row and backward the last.
    qsizetype at = -1;
    if (selected) {
        const auto it = std::find_if(rows.cbegin(), rows.cend(),
                                     [&](const ChatItem &row) { return row.id == *selected; });
        at = it == rows.cend() ? -1 : qsizetype(it - rows.cbegin());
    }
    qsizetype target = 0;
    if (forward) {
        target = at < rows.size() - 1 ? at + 1 : 0;
    } else {
        target = at < 1 ? rows.size() - 1 : at - 1;
    }
    const ChatItem &row = rows.at(target);
    c.read(selectedChatIdProvider).set(row.id);
    // The new info carries no jump target, so one left from an earlier selection cannot apply to
    // this chat.
    c.read(selectedChatInfoProvider)
        .set(SelectedChatInfo{.chatId = row.id, .name = row.name, .avatar = row.avatar, .type = row.type});
}

void HomeDesktopPage::closeCurrentChat()
{
    closeCurrentDesktopChat(container());
}

// Sums the rows' unread counts instead of counting rows, and leaves out negative values: 3, -1 and
// 2 give 5.
qint64 HomeDesktopPage::unreadChatCount() const
{
    const ChatListState &list = m_chatList->state();
    qint64 total = 0;
    for (const QList<ChatItem> *rows : {&list.pinnedChats, &list.regularChats}) {
        for (const ChatItem &row : *rows) {
            if (row.unreadCount > 0) {
                total += row.unreadCount;
            }
        }
    }
    return total;
}

} // namespace nimbrel
