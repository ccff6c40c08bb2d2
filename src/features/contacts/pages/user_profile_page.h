#pragma once

// A user's profile: the coloured header (avatar, name, emoji status, badge, online line), the action
// buttons, add friend for a stranger, username and bio, the counts of what the one-to-one conversation
// shares, the groups in common, and block and report. It opens as the route "/user/:userId" or in the
// desktop home's right-hand panel:
//
//   new UserProfilePage(peerId, name, avatar, chatId, Presentation::Embedded);   // panel: back closes it
//   AppNavigation::openUserProfile(this, name, peerId, avatar, chatId);           // route: back pops
//
// `userId` is whatever the caller knows the user by, the numeric id or the uuid; contact rows,
// conversation rows, status events and the block list are matched on both, and on the server's id
// once the profile has answered. The loads start at once (the common groups after 600 ms, the
// conversation and its counts after 900 ms on the clock) and stop quietly once the page is gone.

#include "core/services/api/models/chat_media.h"
#include "core/state/subscription.h"
#include "core/utils/json_fwd.h"
#include "core/widgets/presentation.h"

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace nimbrel {

class AvatarWidget;
class HeroFlight;
class ProfileHeaderBackground;
class ProfileTopBar;
struct ChatItem;
enum class CallType;

class UserProfilePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBackgroundHeight = 450; // px, the coloured band behind the header
    static constexpr int kMaxRouteWidth = 600;    // px, the content's width as a page of its own

    UserProfilePage(const QString &userId, const std::optional<QString> &name,
                    const std::optional<QString> &avatar, const std::optional<QString> &chatId,
                    Presentation presentation, QWidget *parent = nullptr);
    ~UserProfilePage() override;

    const QString &userId() const { return m_userId; }
    const std::optional<QString> &name() const { return m_name; }
    const std::optional<QString> &avatar() const { return m_avatar; }
    const std::optional<QString> &chatId() const { return m_chatId; }
    Presentation presentation() const { return m_presentation; }

    // What the page shows.
    QString displayName() const;
    QString statusText() const;
    bool isCurrentUser() const;
    bool isOfficial() const;
    bool isLoading() const { return m_isLoading; }
    bool isContact() const { return m_isContact; }
    bool isRequestPending() const { return m_isRequestPending; }
    bool isOnline() const { return m_isOnline; }
    bool isMuted() const { return m_isMuted; }
    bool isBlocked() const { return m_isBlocked; }
    const std::optional<QString> &serverUserId() const { return m_serverUserId; }
    const std::optional<QString> &privateChatId() const { return m_privateChatId; }
    const std::optional<wire::ChatMediaCounts> &mediaCounts() const { return m_mediaCounts; }
    const QList<Json> &commonGroups() const;
    const std::optional<QString> &nicknameColor() const { return m_nicknameColor; }
    const std::optional<QString> &emojiAvatar() const { return m_emojiAvatar; }
    QList<QColor> backgroundGradient() const;
    ProfileTopBar *topBar() const { return m_topBar; }

    // The page's back button: closes the panel, or pops the page.
    void goBack();

    // What the buttons, the block and report rows and the more-options button do. Each runs from a
    // click; the flows that wait are tasks so tests can await them, and each stops quietly once the
    // page is gone.
    void startChat();
    void startCall(CallType type);
    void toggleMute();
    void addFriend();
    void toggleContact();
    void showBlockDialog();
    void showUnblockDialog();
    void showReportPage();
    void showMoreOptions();
    void shareContact();
    void sendContactCard();
    void searchMessages();
    void showClearChatDialog();
    QCoro::Task<> runStartChat();
    QCoro::Task<> runStartCall(CallType type);
    QCoro::Task<> runToggleMute();
    QCoro::Task<> runAddFriend();
    QCoro::Task<> runRemoveContact();
    QCoro::Task<> blockUser();
    QCoro::Task<> unblockUser();
    QCoro::Task<> sendContactCardTo(QString friendId, QString friendName);
    QCoro::Task<> clearChatHistory();

    bool isStartingChat() const { return m_isStartingChat; }
    // The card and the shared text describe the user with these.
    Json contactCard() const;
    QString contactText() const;

Q_SIGNALS:
    // The page showed its state again (a load answered, a status event, a contact change).
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Start-up steps.
    void primeNicknameColorFromCaches();
    void checkIsContact();
    QCoro::Task<> loadUserInfo();
    void setupUserStatusListener();
    void removeUserStatusListener();
    void loadMuteStatusFromChatId(const QString &chatId);
    QCoro::Task<> loadBlockStatus();
    QCoro::Task<> loadCommonGroups();
    void findPrivateChatAndLoadCounts();
    QCoro::Task<> loadMediaCounts();
    QCoro::Task<> loadOfficialUsers();

    bool contactMatchesUser(const QString &id, const std::optional<QString> &uuid) const;
    QList<ChatItem> chatRows() const;
    void onStatusFrame(const Json &frame);

    void showMediaList(const QString &title, const QString &kind);
    void showCommonGroups();
    void showAvatarFullScreen();
    void copyToClipboard(const QString &text);
    QString nameOrUser() const;
    QString nameOrThisUser() const;
    QString friendshipId() const;
    void showSnack(const QString &text);
    void showFloatingSnack(const QString &text, const std::optional<QColor> &background);

    void rebuild();
    QWidget *buildContent();
    QWidget *buildHeader();
    QWidget *buildActionRow();
    QWidget *buildAddFriendButton();
    void placeBackground();
    void applyTheme();

    QString m_userId;
    std::optional<QString> m_name;
    std::optional<QString> m_avatar;
    std::optional<QString> m_chatId;
    Presentation m_presentation;

    bool m_isStartingChat = false;
    bool m_isContact = false;
    bool m_isRequestPending = false;
    std::unique_ptr<QList<Json>> m_commonGroups;
    std::optional<QString> m_username;
    std::optional<QString> m_nickname;
    std::optional<QString> m_bio;
    std::optional<QString> m_profileAvatar;
    std::optional<QString> m_nicknameColor;
    std::optional<QString> m_emojiAvatar;
    std::optional<QString> m_serverUserId;
    bool m_isOnline = false;
    std::optional<QDateTime> m_lastSeen;
    bool m_isLoading = true;
    std::optional<QString> m_privateChatId;
    std::optional<wire::ChatMediaCounts> m_mediaCounts;
    bool m_isMuted = false;
    bool m_isBlocked = false;
    std::optional<QSet<QString>> m_officialUsers;
    bool m_statusHandlerRegistered = false;

    Subscription m_contacts;
    ProfileHeaderBackground *m_background = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr; // centres the content as a page of its own
    QVBoxLayout *m_columnLayout = nullptr;
    QWidget *m_content = nullptr;
    ProfileTopBar *m_topBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPointer<AvatarWidget> m_headerAvatar;
    QPointer<HeroFlight> m_avatarFlight; // while the full-screen avatar is up
};

} // namespace nimbrel
