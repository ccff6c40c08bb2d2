#pragma once

// A channel's profile: the coloured header with the channel's avatar, name, subscriber count, mute
// and search, the description and public username, the shared media, the admins' subscriber list
// and subscribe requests, share and report, and what the user's role allows: subscribing,
// unsubscribing, editing and disbanding. Opened as a route or embedded in the desktop home's
// right-hand panel:
//
//   auto *page = new ChannelProfilePage(channelId, name, avatar, Presentation::Embedded);

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/api/models/chat.h"
#include "core/services/api/models/chat_media.h"
#include "core/state/watch.h"
#include "core/widgets/presentation.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/profiles/utils/channel_profile_rules.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace nimbrel {

class ProfileActionSheet;
class ProfileHeaderBackground;
class ProfileTopBar;

class ChannelProfilePage : public QWidget {
    Q_OBJECT
public:
    // The widest the page gets when it is not embedded.
    static constexpr int kMaxWidth = 600;

    ChannelProfilePage(const QString &channelId, const std::optional<QString> &name,
                       const std::optional<QString> &avatar, Presentation presentation,
                       QWidget *parent = nullptr);
    ~ChannelProfilePage() override;

    const QString &channelId() const { return m_channelId; }
    const std::optional<QString> &name() const { return m_name; }
    const std::optional<QString> &avatar() const { return m_avatar; }
    Presentation presentation() const { return m_presentation; }

    // What the page reads and shows (tests).
    ChannelDetailsPhase phase() const;
    const std::optional<wire::Chat> &loadedDetails() const;
    ChannelOffer offer() const;
    QString shownName() const;
    QString subtitle() const;
    QString descriptionText() const;
    bool headerCollapsed() const;
    bool muted() const { return m_muted; }
    QScrollArea *scrollArea() const { return m_scroll; }
    ProfileTopBar *topBar() const { return m_topBar; }
    QWidget *moreButton() const { return m_moreButton; }
    // How often the mute button and the title row were built (they follow only their own values).
    int muteButtonBuilds() const { return m_muteBuilds; }
    int titleRowBuilds() const { return m_titleBuilds; }

    // The actions, as the page's controls run them.
    void back();
    void toggleMute();
    ProfileActionSheet *showMoreMenu();
    void editChannel();
    ProfileActionSheet *showLeaveDialog();
    ProfileActionSheet *showDisbandDialog();
    ProfileActionSheet *showReportDialog();
    QCoro::Task<> leaveChannel();
    QCoro::Task<> disbandChannel();
    QCoro::Task<> subscribeChannel();
    QCoro::Task<> submitReport(QString reason);
    void shareChannel();
    void copyUsername();
    void searchMessages();
    void showMediaList(const QString &title, const QString &kind);
    void showSubscriberList();
    void showJoinRequests();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadMediaCounts();
    QCoro::Task<> loadOfficialChats();
    void onDetailsChanged();
    void onRowChanged();
    void buildHeader();
    void buildTitleRow();
    void buildMuteButton();
    void buildSections();
    void applyTheme();
    void layoutFrame();
    QString sheetName() const;
    void showSnack(const QString &text);

    QString m_channelId;
    std::optional<QString> m_name;
    std::optional<QString> m_avatar;
    Presentation m_presentation;

    Watch<ChatDetailNotifier> m_details;
    Watch<ChatByIdNotifier> m_row;
    std::optional<wire::ChatMediaCounts> m_mediaCounts;
    QSet<QString> m_officialChats;
    bool m_muted = false;
    int m_muteBuilds = 0;
    int m_titleBuilds = 0;

    QWidget *m_frame;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_column;
    ProfileHeaderBackground *m_header = nullptr;
    QWidget *m_titleRow = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_muteHolder = nullptr;
    QWidget *m_sections = nullptr;
    ProfileTopBar *m_topBar;
    QWidget *m_moreButton;
};

} // namespace nimbrel
