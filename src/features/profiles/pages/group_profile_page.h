#pragma once

// A group's profile: the coloured header with the group's avatar, name and member count, mute and
// search, the description and public username, the shared media, the paged member list (rows built
// as they scroll into view, the next page asked for 15 rows before the end), and what the user's
// role allows: editing, leaving, dissolving, joining, adding members, the join requests and the
// member actions. Opened as a route or embedded in the desktop home's right-hand panel:
//
//   auto *page = new GroupProfilePage(groupId, name, avatar, Presentation::Embedded);

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/api/api_response.h"
#include "core/services/api/models/chat_media.h"
#include "core/services/api/models/chat_member.h"
#include "core/state/subscription.h"
#include "core/state/watch.h"
#include "core/utils/json_fwd.h"
#include "core/widgets/presentation.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/chat/providers/paged_members_provider.h"
#include "features/profiles/utils/group_member_rules.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

namespace nimbrel {

class GroupProfileModel;
class GroupProfileTop;
class LazyListView;
class ProfileTopBar;
class ProfileActionSheet;

class GroupProfilePage : public QWidget {
    Q_OBJECT
public:
    // The widest the page gets when it is not embedded.
    static constexpr int kMaxWidth = 600;

    GroupProfilePage(const QString &groupId, const std::optional<QString> &name,
                     const std::optional<QString> &avatar, Presentation presentation,
                     QWidget *parent = nullptr);
    ~GroupProfilePage() override;

    const QString &groupId() const { return m_groupId; }
    const std::optional<QString> &name() const { return m_name; }
    const std::optional<QString> &avatar() const { return m_avatar; }
    Presentation presentation() const { return m_presentation; }

    // What the page reads and shows (tests).
    GroupDetails details() const;
    const std::optional<wire::Chat> &loadedDetails() const;
    bool detailsLoading() const;
    const PagedMembersState &members() const;
    QString shownName() const;
    QString subtitle() const;
    MemberFooter footer() const;
    bool headerCollapsed() const;
    LazyListView *list() const { return m_list; }
    ProfileTopBar *topBar() const { return m_topBar; }
    GroupProfileTop *top() const;
    // The member rows' place in the list.
    static constexpr int kFirstMemberRow = 1;

    // The actions, as the page's controls run them.
    void back();
    void toggleMute();
    void showMoreMenu();
    void editGroup();
    void showLeaveDialog();
    void showDissolveDialog();
    QCoro::Task<> leaveGroup();
    QCoro::Task<> dissolveGroup();
    QCoro::Task<> joinGroup();
    void searchMessages();
    void showMediaList(const QString &title, const QString &kind);
    void showJoinRequests();
    void showAddMemberSheet();
    void copyUsername();
    void tapMember(const wire::ChatMember &member);
    ProfileActionSheet *showMemberActions(const wire::ChatMember &member);
    ProfileActionSheet *showMuteOptions(const wire::ChatMember &member);
    QCoro::Task<> setMemberRole(wire::ChatMember member, qint64 role);
    QCoro::Task<> muteMember(wire::ChatMember member, qint64 minutes);
    QCoro::Task<> unmuteMember(wire::ChatMember member);
    QCoro::Task<> removeMember(wire::ChatMember member);
    void refreshMembers();
    void retryMembers();
    // Called as the member row at `index` is built.
    void memberRowBuilt(int index);
    // Fills the part above the member rows as its row is bound.
    void fillTop(GroupProfileTop *block);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Follow { Refresh, RefreshAndDetails };
    QCoro::Task<> loadMediaCounts();
    QCoro::Task<> loadOfficialChats();
    QCoro::Task<> sendMemberRequest(QCoro::Task<ApiResponse<Json>> request, QString success,
                                    QString failedKey, Follow follow);
    void loadMoreMembers();
    void onDetailsChanged();
    void onMembersChanged();
    void rebuildTop();
    void applyTheme();
    void layoutFrame();
    void pushPage(QWidget *page);
    void openMemberProfile(const wire::ChatMember &member);
    QString sheetName() const;
    void showSnack(const QString &text, bool success);

    QString m_groupId;
    std::optional<QString> m_name;
    std::optional<QString> m_avatar;
    Presentation m_presentation;

    Watch<ChatDetailNotifier> m_details;
    Watch<PagedMembersNotifier> m_members;
    Watch<ChatByIdNotifier> m_row;
    std::optional<wire::ChatMediaCounts> m_mediaCounts;
    QSet<QString> m_officialChats;
    bool m_loadMoreQueued = false;

    QWidget *m_frame;
    LazyListView *m_list;
    GroupProfileModel *m_model;
    ProfileTopBar *m_topBar;
    QWidget *m_moreButton;
};

} // namespace nimbrel
