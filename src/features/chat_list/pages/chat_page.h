#pragma once

// The chat tab: the list of the user's conversations, pinned first, in the desktop home's list
// column. A header with the title and the create and compose buttons, the search box, the
// announcements entry, then one painted row per conversation (or the empty state).
//
// Once shown, and only when signed in, it starts the account's lists: the conversations at once,
// the contacts kContactsDelay later, and after kOfficialSyncDelay the official contacts, then a
// reload of the contacts and a silent refresh of the conversations. A return to the foreground
// refreshes both silently; scrolling within kLoadMoreDistance of the end asks for the next page.
//
// The rows follow their conversation one by one (chatByIdProvider): a new preview repaints its row,
// and the list itself is rebuilt only when the order of the conversations changes.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/subscription.h"
#include "core/state/watch.h"
#include "core/utils/clock.h"
#include "core/widgets/presentation.h"
#include "features/chat/providers/chat_item.h"
#include "features/chat_list/widgets/desktop_create_menu.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;

namespace nimbrel {

class AnnouncementEntryTile;
class ChatListItem;
class ChatRowsModel;
class LazyListView;
enum class SwipeAction;
template <typename T> class AsyncValue;
struct SystemSettings;

class ChatPage : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kContactsDelay{1200};
    static constexpr Millis kOfficialSyncDelay{2500};
    static constexpr int kLoadMoreDistance = 400;
    static constexpr Millis kDeletedSnackDuration{2000};
    static constexpr double kSnackRadius = 10;

    explicit ChatPage(Presentation presentation, QWidget *parent = nullptr);
    ~ChatPage() override;

    Presentation presentation() const { return m_presentation; }

    // --- what the screen shows (tests) ---------------------------------------------------------------
    LazyListView *list() const { return m_list; }
    ChatRowsModel *rows() const { return m_rows; }
    QAbstractButton *createButton() const { return m_createButton; }
    QAbstractButton *composeButton() const { return m_composeButton; }
    QWidget *searchBox() const;
    AnnouncementEntryTile *announcementTile() const;
    QWidget *emptyState() const;
    // The empty state's picture and text are drawn: the list is known to hold no conversation.
    bool showsEmptyState() const;
    // The row widget of a conversation, while it has one.
    ChatListItem *rowWidget(const QString &chatId) const;
    QString title() const;
    bool showsRefreshing() const { return m_refreshing; }
    // How often the row list was rebuilt (the order of the conversations changed).
    int listRebuilds() const { return m_listRebuilds; }
    bool isOfficial(const ChatItem &chat) const;
    // Whether the official sets arrived with the system settings.
    bool officialSetsLoaded() const { return m_officialLoaded; }
    // The create menu while it is open.
    DesktopCreateMenu *createMenu() const
    {
        return m_createMenu && m_createMenu->isOpen() ? m_createMenu : nullptr;
    }

    // --- what the screen does ------------------------------------------------------------------------
    // Shows the conversation in the conversation area (closing the announcements panel).
    void openChat(const ChatItem &chat);
    // A row's menu choice.
    void handleSwipeAction(const ChatItem &chat, SwipeAction action);
    void openSearch();
    void startNewChat();
    void showCreateOptions();
    void openAnnouncements();

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class RowDelegate;

    void startUp();
    // Keeps the rows, the title and the selection in step with the conversation list.
    void followChatList();
    QCoro::Task<> syncOfficialContactsThenReload();
    QCoro::Task<> loadOfficialSets();
    QCoro::Task<> deleteChat(QString chatId);
    void refreshOnResume();
    void rebuildRows();
    void onScrollNotification();
    void updateTitle(bool refreshing);
    void updateRowFlags();
    void updateEmptyHeight();
    void retranslate();
    void applyTheme();
    bool isSignedIn() const;

    Presentation m_presentation;
    QWidget *m_header = nullptr;
    QWidget *m_titleBox = nullptr;
    QWidget *m_titleSpinner = nullptr;
    QWidget *m_titleLabel = nullptr;
    QAbstractButton *m_createButton = nullptr;
    QAbstractButton *m_composeButton = nullptr;
    LazyListView *m_list = nullptr;
    ChatRowsModel *m_rows = nullptr;
    RowDelegate *m_delegate = nullptr;
    QPointer<DesktopCreateMenu> m_createMenu;

    Subscription m_order;
    Subscription m_loadingFlag;
    Subscription m_knownEmptyFlag;
    Subscription m_selectedId;
    Subscription m_panel;
    Watch<AsyncValue<SystemSettings>> m_settings;
    std::optional<QString> m_selected;
    bool m_announcementsShown = false;
    QSet<QString> m_officialUsers;
    QSet<QString> m_officialChats;
    bool m_officialLoaded = false;
    bool m_refreshing = false;
    bool m_started = false;
    bool m_loadMoreQueued = false;
    // The application left the foreground since the screen was made.
    bool m_wasAway = false;
    int m_listRebuilds = 0;
    int m_emptyHeight = 0;
    bool m_knownEmpty = false; // the empty state is drawn only once the list is known to be empty
};

} // namespace nimbrel
