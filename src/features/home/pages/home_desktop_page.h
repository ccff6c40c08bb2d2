#pragma once

// The home screen of a signed-in user, laid out in one row: the navigation rail, the list of the
// active rail entry, a divider that resizes the list, and the content area with the selected
// conversation, the side panel or an empty state. It follows the desktop state values
// (desktop_state.h), answers the application's keyboard shortcuts while it exists, and keeps the
// list's width in the preferences through the window service.

#include "core/services/api/user.h"
#include "core/state/subscription.h"
#include "core/state/watch.h"
#include "core/utils/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace nimbrel {

class HotkeyService;

class ChatDetailPage;
class ChatListNotifier;
class DesktopDivider;
class DesktopEmptyState;
class DesktopNavRail;
class ProviderContainer;
template <class T> class ValueNotifier;

class HomeDesktopPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultListWidth = 320;
    static constexpr double kMinListWidth = 260;
    static constexpr double kMaxListWidth = 450;
    static constexpr Millis kWidthSaveDelay{500};
    static constexpr int kPanelWidth = 360;

    explicit HomeDesktopPage(QWidget *parent = nullptr);
    ~HomeDesktopPage() override;

    double listWidth() const { return m_listWidth; }
    bool isWidthSavePending() const;

    DesktopNavRail *rail() const { return m_rail; }
    DesktopDivider *divider() const { return m_divider; }
    // The list of the active rail entry.
    QWidget *listPage() const;
    // What the content area shows; null when it does not show it.
    ChatDetailPage *conversation() const;
    QWidget *panel() const;
    DesktopEmptyState *emptyState() const;
    // The key of the panel screen that is showing; none without a panel.
    std::optional<QString> panelKey() const { return m_panelKey; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProviderContainer &container() const;

    void scheduleRebuild();
    void rebuild();
    void rebuildRail();
    void rebuildList();
    void rebuildContent();
    void showPanel(QWidget *slot);
    void dropConversation();
    void dropPanel();
    void dropEmptyState();
    void retranslate();
    void applyTheme();
    void applyListWidth();

    void loadSidebarWidth();
    void resizeListColumn(double dx);
    void saveSidebarWidthDebounced();
    void installHotkeys();
    void clearHotkeys();

    void switchNavIndex(qint64 index);
    void handleNewChat();
    void handleSearch();
    void navigateToNextChat();
    void navigateToPrevChat();
    void navigateToChat(bool forward);
    void closeCurrentChat();
    qint64 unreadChatCount() const;

    double m_listWidth = kDefaultListWidth;
    Timer m_saveTimer;
    // The shortcut slots this page filled, emptied when it goes.
    HotkeyService *m_hotkeys = nullptr;
    bool m_rebuildPending = false;

    DesktopNavRail *m_rail = nullptr;
    QWidget *m_listColumn = nullptr;
    QWidget *m_listStrip = nullptr;
    QPointer<QWidget> m_listPage;
    std::optional<qint64> m_listIndex;
    DesktopDivider *m_divider = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_mainSlot = nullptr;
    QWidget *m_separator = nullptr;
    QWidget *m_sideSlot = nullptr;
    QPointer<ChatDetailPage> m_chat;
    QString m_chatKey;
    QPointer<QWidget> m_panel;
    std::optional<QString> m_panelKey;
    QPointer<DesktopEmptyState> m_empty;

    Watch<ValueNotifier<qint64>> m_nav;
    Subscription m_selectedId;
    Subscription m_selectedInfo;
    Subscription m_profile;
    Subscription m_user;
    std::optional<User> m_currentUser;
    Watch<ChatListNotifier> m_chatList;
    Subscription m_friendUnread;
};

} // namespace nimbrel
