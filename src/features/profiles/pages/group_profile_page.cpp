/*
 * Shows one group's profile as a single scrolled list: a block with header, info, shared media and
 * heading, then the member rows, a footer and, when offered, a join section. The constructor
 * watches three providers, for the details, the paged members and the chat's row. Their callbacks
 * update the row model or invalidate rows, and the delegate binds those rows again from the state
 * the page holds at that moment. Binding a member row can also ask for the next page of members.
 * Changes to a member share one coroutine that reports the result and reloads the list.
 */
#include "features/profiles/pages/group_profile_page.h"

#include "core/avatar/avatar_palette.h"
#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/router/router.h"
#include "core/services/alert_feedback.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_path.h"
#include "core/services/api/chat_service.h"
#include "core/services/api/system_settings_service.h"
#include "core/services/global_haptics.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/json.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/profiles/pages/join_requests_page.h"
#include "features/profiles/pages/media_list_page.h"
#include "features/profiles/pages/search_messages_page.h"
#include "features/profiles/utils/shared_media_format.h"
#include "features/profiles/widgets/add_member_sheet.h"
#include "features/profiles/widgets/member_cell.h"
#include "features/profiles/widgets/profile_kit.h"
#include "features/profiles/widgets/profile_page_parts.h"
#include "features/profiles/widgets/profiles_colors.h"
#include "shared/navigation/app_navigation.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/glyph_icon.h"
#include "shared/widgets/official_badge.h"
#include "shared/widgets/profile_header_background.h"
#include "shared/widgets/profile_top_bar.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

// The label given to spawn for each coroutine started from this page.
constexpr auto kGroupProfilePageArea = u"Profiles";
constexpr int kGroupProfilePageTopBarHeight = 52; // the header's content starts below it
constexpr int kGroupProfilePageHeaderBottom = 20; // gradient left below the header's content
constexpr int kGroupProfilePageSectionGap = 20;   // between the header and the next section
constexpr int kGroupProfilePageAvatarSize = 100;
constexpr int kGroupProfilePageNamePx = 24;
constexpr int kGroupProfilePageSubtitlePx = 15;
constexpr int kHeadingPx = 13;
constexpr int kFooterSpace = 6;
constexpr int kGroupProfilePageFooterHeight = 48;
constexpr int kGroupProfilePageSideMargin = 16;
constexpr auto kGroupProfilePageUsernameSnackDuration = 1s;
// Mute lengths in minutes, sent unchanged as the request's duration: a day is 24 * 60 = 1440 and a
// week 7 * 1440 = 10080.
constexpr qint64 kMute10Minutes = 10;
constexpr qint64 kMuteHour = 60;
constexpr qint64 kMuteDay = 1440;
constexpr qint64 kMuteWeek = 10080;
// Zero stands for a mute without end, not for no mute; lifting one is a separate request, see
// unmuteMember.
constexpr qint64 kMuteForever = 0;
// The role numbers that setMemberRole puts in the request body; they also choose the role name in
// its success message.
constexpr qint64 kMakeAdmin = 1;
constexpr qint64 kMakeMember = 0;

// The kinds of row, in the order they appear in the list. The model works the kind out from the
// row number, and the delegate uses it to choose which widget to create and how to bind it.
enum GroupProfilePageRowType {
    TopRow = 0,
    GroupProfilePageMemberRow = 1,
    GroupProfilePageFooterRow = 2,
    JoinRow = 3
};

// Empties a layout at once, nested layouts included. takeAt hands the item over to the caller, so
// each one is deleted here; for a nested layout the item is the layout itself, and a spacer has
// neither widget nor child and just goes.
void groupProfilePageClearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Rebuilt while binding its row, never from inside one of its own handlers.
            delete w;
        } else if (QLayout *child = item->layout()) {
            groupProfilePageClearLayout(child);
        }
        delete item;
    }
}

// The remove dialog: cancel answers no, the red button yes.
class RemoveMemberBody : public QWidget {
public:
    // The body is built before showDialog receives it, so it is not in a modal route yet; the
    // buttons therefore look their route up when clicked. The value they close it with is what
    // removeMember gets from its await.
    explicit RemoveMemberBody(const QString &name, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(u"removeMemberDialog"_s);
        setFixedWidth(300);
        const AppTheme &theme = AppTheme::current();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 22, 20, 14);
        layout->setSpacing(10);
        auto *title = new QLabel(nimbrel::tr(u"gc_remove_from_group"_s), this);
        title->setFont(pixelFont(17, QFont::DemiBold));
        title->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
        layout->addWidget(title);
        auto *text = new QLabel(nimbrel::tr(u"gc_remove_member_confirm"_s, {{u"name", name}}), this);
        text->setWordWrap(true);
        // The sentence contains the member's name. QLabel's automatic format would render a name
        // that looks like markup as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
        layout->addWidget(text);
        auto *buttons = new QHBoxLayout;
        auto *cancel = new QPushButton(nimbrel::tr(u"cancel"_s), this);
        cancel->setObjectName(u"removeMemberCancel"_s);
        cancel->setFlat(true);
        cancel->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 8px; }"_s.arg(
            AppTheme::current().brand().name()));
        auto *remove = new QPushButton(nimbrel::tr(u"gc_remove"_s), this);
        remove->setObjectName(u"removeMemberAccept"_s);
        remove->setFlat(true);
        remove->setStyleSheet(
            u"QPushButton { color: %1; border: none; padding: 8px; font-weight: 600; }"_s.arg(
                AppTheme::current().colors.error.name()));
        buttons->addStretch();
        buttons->addWidget(cancel);
        buttons->addWidget(remove);
        layout->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, [this] { ModalRoute::of(this)->close(false); });
        connect(remove, &QPushButton::clicked, this, [this] { ModalRoute::of(this)->close(true); });
    }
};

// The footer under the member rows.
class FooterRowWidget : public QWidget {
public:
    // The label and the spinner share the row and are told apart by visibility alone; bind decides
    // which of them shows.
    explicit FooterRowWidget(QWidget *parent)
        : QWidget(parent)
        , m_label(new QLabel(this))
        , m_spinner(new ProgressSpinner(20, this))
    {
        setObjectName(u"groupMembersFooter"_s);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(kGroupProfilePageSideMargin, 0, kGroupProfilePageSideMargin, 0);
        m_label->setObjectName(u"groupMembersFooterText"_s);
        m_label->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_label, 1);
        layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    }

    // Brings the row to a footer state. It can run again on the same widget, so it sets each
    // property for the new state instead of relying on the previous one. In the Space state both
    // children are hidden and just a thin gap remains.
    void bind(MemberFooter footer, std::function<void()> onRetry)
    {
        m_footer = footer;
        m_onRetry = std::move(onRetry);
        const AppTheme &theme = AppTheme::current();
        m_spinner->setColor(theme.brand());
        m_spinner->setVisible(footer == MemberFooter::Progress);
        m_label->setVisible(footer == MemberFooter::NoPermission || footer == MemberFooter::Retry);
        // The text is set in each state, but it shows just for NoPermission and Retry, so the
        // load-failed wording in the other branch is seen for Retry alone.
        m_label->setText(footer == MemberFooter::NoPermission ? nimbrel::tr(u"gc_members_no_permission"_s)
                                                              : nimbrel::tr(u"gc_load_failed"_s));
        m_label->setStyleSheet(u"color: %1;"_s.arg(
            (footer == MemberFooter::Retry ? AppTheme::current().brand() : theme.secondaryText).name()));
        setCursor(footer == MemberFooter::Retry ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The height depends on the state, so the layout has to ask sizeHint again after a change.
        updateGeometry();
    }

    // 6 pixels for Space and 48 for the other states, which need room for the text or the spinner.
    // The width of 320 is just a hint.
    QSize sizeHint() const override
    {
        return {320, m_footer == MemberFooter::Space ? kFooterSpace : kGroupProfilePageFooterHeight};
    }

protected:
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // The whole row is the retry button, but just in the Retry state. An empty callback is
        // tested for because calling an empty std::function throws.
        if (m_footer == MemberFooter::Retry && m_onRetry) {
            m_onRetry();
        }
    }

private:
    QLabel *m_label;
    ProgressSpinner *m_spinner;
    MemberFooter m_footer = MemberFooter::Space;
    std::function<void()> m_onRetry;
};

// A member row, inset like the sections.
class MemberRowWidget : public QWidget {
public:
    // Keeps the side margins out of MemberCell: the row spans the list's full width while the cell
    // lines up with the section cards above.
    explicit MemberRowWidget(QWidget *parent)
        : QWidget(parent)
        , m_cell(new MemberCell(this))
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(kGroupProfilePageSideMargin, 0, kGroupProfilePageSideMargin, 0);
        layout->addWidget(m_cell);
    }
    MemberCell *cell() const { return m_cell; }
    QSize sizeHint() const override { return {320, MemberCell::kHeight}; }

private:
    MemberCell *m_cell;
};

} // namespace

// The part of the page above the member rows: header, info, shared media, the member heading and the
// admins' cells. Rebuilt whole when what it shows changes; the member total is set on its own.
class GroupProfileTop : public QWidget {
public:
    // Starts empty. The content arrives with the first rebuild, which the delegate triggers
    // through the page's fillTop when it binds row 0.
    explicit GroupProfileTop(GroupProfilePage *page, QWidget *parent)
        : QWidget(parent)
        , m_page(page)
        , m_column(new QVBoxLayout(this))
    {
        setObjectName(u"groupProfileTop"_s);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
    }

    // Deletes the old content and builds everything again from the page's current state. What the
    // page's public getters do not supply here comes in as arguments: the media counts, the mute
    // state and the official mark.
    void rebuild(const std::optional<wire::ChatMediaCounts> &counts, bool muted, bool official)
    {
        groupProfilePageClearLayout(m_column);
        const AppTheme &theme = AppTheme::current();
        // The tap handlers below capture this local pointer, not the block. The page owns the list
        // in which this block is a row, so it outlives the handlers.
        GroupProfilePage *page = m_page;
        const GroupDetails details = page->details();
        // Decides which of the admins' cells are added at the end. While the details load it is
        // worked out from absent details.
        const GroupOffer offer = groupOffer(details);
        const std::optional<wire::Chat> &chat = page->loadedDetails();
        const std::optional<QString> nicknameColor = chat ? chat->nicknameColor : std::nullopt;

        // Header.
        const ColorPair pair = AvatarPalette::chatHeaderBackground(page->groupId(), nicknameColor);
        // The colours come from the same palette call, with the same group and nickname colour,
        // that onDetailsChanged uses for the top bar, so the bar and the header match.
        auto *header = new ProfileHeaderBackground({pair.first, pair.second});
        header->setObjectName(u"groupHeader"_s);
        auto *content = new QWidget;
        auto *headerColumn = new QVBoxLayout(content);
        // The top bar lies over the list's first pixels, so the content starts one bar height
        // down; without this margin the avatar would slide under the bar.
        headerColumn->setContentsMargins(kGroupProfilePageSideMargin, kGroupProfilePageTopBarHeight,
                                         kGroupProfilePageSideMargin, kGroupProfilePageHeaderBottom);
        headerColumn->setSpacing(8);
        // A radius of half the size, 100 / 2 = 50, makes the avatar a circle.
        auto *avatar = new AvatarWidget({.name = page->shownName(),
                                         .avatar = page->avatar().value_or(QString()),
                                         .id = page->groupId(),
                                         .nicknameColor = nicknameColor.value_or(QString()),
                                         .size = kGroupProfilePageAvatarSize,
                                         .borderRadius = kGroupProfilePageAvatarSize / 2.0});
        avatar->setObjectName(u"groupAvatar"_s);
        headerColumn->addWidget(avatar, 0, Qt::AlignHCenter);
        auto *nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        nameRow->addStretch();
        auto *name = new QLabel;
        name->setObjectName(u"groupName"_s);
        name->setTextFormat(Qt::PlainText);
        name->setFont(pixelFont(kGroupProfilePageNamePx, QFont::DemiBold));
        name->setStyleSheet(u"color: white;"_s);
        // Cut to 420 pixels with an ellipsis. The metrics come from the label's own font, so the
        // font must be set before this line.
        name->setText(QFontMetrics(name->font()).elidedText(page->shownName(), Qt::ElideRight, 420));
        nameRow->addWidget(name);
        if (official) {
            auto *badge = new OfficialBadge;
            badge->setObjectName(u"groupOfficialBadge"_s);
            nameRow->addWidget(badge);
        }
        nameRow->addStretch();
        headerColumn->addLayout(nameRow);
        auto *subtitle = new QLabel(page->subtitle());
        subtitle->setObjectName(u"groupSubtitle"_s);
        subtitle->setFont(pixelFont(kGroupProfilePageSubtitlePx));
        subtitle->setStyleSheet(u"color: rgba(255, 255, 255, 0.85);"_s);
        subtitle->setAlignment(Qt::AlignCenter);
        headerColumn->addWidget(subtitle);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(24);
        buttons->addStretch();
        // The button shows what a tap will do, not the present state: a muted group gets the
        // unmute icon and text.
        auto *mute = new ProfileActionButton(muted ? ProfileIcon::Unmute : ProfileIcon::Mute,
                                             nimbrel::tr(muted ? u"unmute"_s : u"mute"_s),
                                             [page] { page->toggleMute(); });
        mute->setObjectName(u"groupMuteButton"_s);
        buttons->addWidget(mute);
        auto *search = new ProfileActionButton(ProfileIcon::Search, nimbrel::tr(u"search"_s),
                                               [page] { page->searchMessages(); });
        search->setObjectName(u"groupSearchButton"_s);
        buttons->addWidget(search);
        buttons->addStretch();
        headerColumn->addSpacing(6);
        headerColumn->addLayout(buttons);
        header->setChild(content);
        m_column->addWidget(header);
        m_column->addSpacing(kGroupProfilePageSectionGap);

        // Info.
        QString description;
        // Loading is tested first, so even a description already held gives way to the loading
        // text. After that an absent and an empty description are treated alike and get the
        // placeholder text.
        if (page->detailsLoading()) {
            description = nimbrel::tr(u"loading"_s);
        } else if (chat && chat->description && !chat->description->isEmpty()) {
            description = *chat->description;
        } else {
            description = nimbrel::tr(u"gc_no_description"_s);
        }
        auto *descriptionCell = new ProfileInfoCell(description, nimbrel::tr(u"gc_description"_s));
        descriptionCell->setObjectName(u"groupDescription"_s);
        // The placeholder only where no cell takes its place: one made and replaced would be lost.
        QWidget *usernameCell = nullptr;
        if (chat && chat->username && !chat->username->isEmpty()) {
            usernameCell = new ProfileInfoCell(u"@"_s + *chat->username, nimbrel::tr(u"gc_group_username"_s),
                                               AppTheme::current().brand(), [page] { page->copyUsername(); });
            usernameCell->setObjectName(u"groupUsername"_s);
        } else {
            usernameCell = ProfileSection::emptyRow();
        }
        addSection(new ProfileSection(SectionVariant::Group, {descriptionCell, usernameCell}));

        // Shared media.
        const wire::ChatMediaCounts shown = counts.value_or(wire::ChatMediaCounts{});
        struct MediaCell {
            ProfileIcon icon;
            const char16_t *title;
            const QString &kind;
            qint64 count;
            const char16_t *objectName;
        };
        const MediaCell cells[] = {
            {ProfileIcon::Photo, u"gc_photos_videos", wire::ChatMediaKind::kMedia, shown.media,
             u"groupMediaPhotos"},
            {ProfileIcon::File, u"gc_files", wire::ChatMediaKind::kFile, shown.file, u"groupMediaFiles"},
            {ProfileIcon::Link, u"gc_links", wire::ChatMediaKind::kLink, shown.link, u"groupMediaLinks"},
            {ProfileIcon::Microphone, u"gc_voice_messages", wire::ChatMediaKind::kVoice, shown.voice,
             u"groupMediaVoice"},
        };
        QList<QWidget *> mediaRows;
        for (const MediaCell &cell : cells) {
            const QString title = nimbrel::tr(QString::fromUtf16(cell.title));
            // The cells array ends with this function while the row's tap handler lives on, so the
            // handler captures its own copies of the title and the kind.
            const QString kind = cell.kind;
            auto *row = new ProfileCell({.icon = cell.icon,
                                         .iconColor = AppTheme::current().brand(),
                                         .title = title,
                                         .trailing = ProfileCell::countTrailing(cell.count),
                                         .onTap = [page, title, kind] { page->showMediaList(title, kind); }});
            row->setObjectName(QString::fromUtf16(cell.objectName));
            mediaRows.append(row);
        }
        addSection(new ProfileSection(SectionVariant::Group, mediaRows));

        // Member heading.
        auto *heading = new QWidget;
        auto *headingRow = new QHBoxLayout(heading);
        headingRow->setContentsMargins(kGroupProfilePageSideMargin + 16, 4, kGroupProfilePageSideMargin + 16,
                                       6);
        auto *title = new QLabel(nimbrel::tr(u"members"_s).toUpper());
        title->setObjectName(u"groupMembersHeading"_s);
        title->setFont(pixelFont(kHeadingPx, QFont::Medium));
        title->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
        headingRow->addWidget(title);
        headingRow->addStretch();
        // The previous label went with the clearing above, which set the guarded pointer to null;
        // from here on it refers to the new one.
        m_total = new QLabel;
        m_total->setObjectName(u"groupMembersTotal"_s);
        m_total->setFont(pixelFont(kHeadingPx));
        m_total->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
        headingRow->addWidget(m_total);
        m_column->addWidget(heading);
        // Must follow the creation of the label, as setTotal does nothing without one.
        setTotal(page->members());

        // The admins' cells, on the card the member rows continue.
        if (offer.addMembersCell) {
            auto *add = new ProfileCell({.icon = ProfileIcon::Group,
                                         .iconColor = AppTheme::current().brand(),
                                         .title = nimbrel::tr(u"add_members"_s),
                                         .titleColor = AppTheme::current().brand(),
                                         .onTap = [page] { page->showAddMemberSheet(); }});
            add->setObjectName(u"groupAddMembers"_s);
            addCardRow(add);
        }
        if (offer.joinRequestsCell) {
            auto *requests = new ProfileCell({.icon = ProfileIcon::Group,
                                              .iconColor = QColor::fromRgba(kProfilesOrange),
                                              .title = nimbrel::tr(u"gc_join_requests"_s),
                                              .trailing = ProfileCell::arrowTrailing(),
                                              .onTap = [page] { page->showJoinRequests(); }});
            requests->setObjectName(u"groupJoinRequests"_s);
            addCardRow(requests);
        }
        // The sections and cells may have changed in number, so the row's size hint has to be read
        // again.
        updateGeometry();
    }

    // Called by rebuild and also straight from onMembersChanged, so that a newly loaded page of
    // members changes this label without rebuilding the header and its avatar.
    void setTotal(const PagedMembersState &members)
    {
        // Null before the first rebuild, when the block exists but has not been bound yet. Nothing
        // is lost by returning, as rebuild sets the total itself.
        if (!m_total) {
            return;
        }
        // Visibility follows the state of the member list. The text is set even while hidden.
        m_total->setVisible(showsMemberTotal(members));
        m_total->setText(QString::number(members.total));
    }

    QLabel *total() const { return m_total; }

private:
    // Wraps a section in a holder with the side margins and puts the gap between sections in the
    // bottom margin, so each section brings its own gap.
    void addSection(ProfileSection *section)
    {
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(kGroupProfilePageSideMargin, 0, kGroupProfilePageSideMargin,
                                kGroupProfilePageSectionGap);
        row->addWidget(section);
        m_column->addWidget(holder);
    }

    // Adds a cell with a one pixel divider below it. The divider is there for the last cell too,
    // because the member rows follow directly.
    void addCardRow(QWidget *cell)
    {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(kGroupProfilePageSideMargin, 0, kGroupProfilePageSideMargin, 0);
        column->setSpacing(0);
        column->addWidget(cell);
        auto *divider = new QWidget;
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        divider->setStyleSheet(u"background: %1;"_s.arg(AppTheme::current().divider.name()));
        column->addWidget(divider);
        m_column->addWidget(holder);
    }

    GroupProfilePage *m_page;
    QVBoxLayout *m_column;
    // Guarded because the label belongs to the rebuilt content: clearing the layout deletes it,
    // and the pointer must not be left dangling.
    QPointer<QLabel> m_total;
};

// Describes which rows exist, not what they show. It holds the number of members, their ids and
// whether the join section is there; the delegate takes the contents from the page. The held
// count, the ids and the join flag change together in update, so the row arithmetic stays in step
// with the list.
class GroupProfileModel : public QAbstractListModel {
public:
    explicit GroupProfileModel(QObject *parent)
        : QAbstractListModel(parent)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The leading rows, the members, one footer and perhaps the join row. With F for
        // kFirstMemberRow, 3 members and a join section that is F + 3 + 1 + 1 = F + 5 rows. Any
        // valid parent has no children, as the list is flat.
        return parent.isValid() ? 0 : GroupProfilePage::kFirstMemberRow + m_members + 1 + (m_join ? 1 : 0);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The display role gives the row type as a number, not text; the widgets are filled in
        // GroupRows::bindRow.
        if (role == Qt::DisplayRole && index.isValid()) {
            return int(typeOf(index.row()));
        }
        return {};
    }
    // The inverse of the count above. With F leading rows and 3 members, rows F to F + 2 are
    // members, F + 3 is the footer and F + 4 the join section.
    GroupProfilePageRowType typeOf(int row) const
    {
        if (row < GroupProfilePage::kFirstMemberRow) {
            return TopRow;
        }
        if (row < GroupProfilePage::kFirstMemberRow + m_members) {
            return GroupProfilePageMemberRow;
        }
        return row == GroupProfilePage::kFirstMemberRow + m_members ? GroupProfilePageFooterRow : JoinRow;
    }

    // Members appended to the held ones are inserted (the list keeps its place); any other change
    // renews every row.
    void update(const QList<wire::ChatMember> &members, bool join)
    {
        const int count = int(members.size());
        // True when the held ids are an unchanged beginning of the new list. The count test comes
        // first for a reason: std::equal walks as many new members as there are held ids and would
        // read past the end of a shorter list. The first fill, with no ids held, goes the reset
        // way.
        const bool appended =
            count > m_members && join == m_join && !m_ids.isEmpty() &&
            std::equal(m_ids.begin(), m_ids.end(), members.begin(),
                       [](const QString &id, const wire::ChatMember &m) { return id == m.userId; });
        if (appended) {
            // New rows go in where the footer was, and the footer moves down. Growing from 20 to
            // 50 members inserts rows F + 20 to F + 49, F being kFirstMemberRow: first is F + 20
            // and last F + 20 + 50 - 20 - 1. The footer is then row F + 50.
            const int first = GroupProfilePage::kFirstMemberRow + m_members;
            beginInsertRows({}, first, first + count - m_members - 1);
            // The count must change between the begin and end calls, as views read rowCount once
            // the insertion ends.
            m_members = count;
            rememberIds(members);
            endInsertRows();
            // The row that was last gets its hairline; the footer follows the new state.
            Q_EMIT dataChanged(index(first - 1), index(rowCount() - 1));
            return;
        }
        // Taken for removals, reordering, a change of the join section and also for an equal list,
        // so members whose ids are the same but whose role or name changed are bound again.
        beginResetModel();
        m_members = count;
        m_join = join;
        rememberIds(members);
        endResetModel();
    }

    // Leaves the rows as they are and marks them all as changed. For changes outside the list
    // itself, such as the theme or the details.
    void refreshAll()
    {
        if (rowCount() > 0) {
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        }
    }

    int memberCount() const { return m_members; }

private:
    // Keeps the ids in list order, since update compares them position by position.
    void rememberIds(const QList<wire::ChatMember> &members)
    {
        m_ids.clear();
        m_ids.reserve(members.size());
        for (const wire::ChatMember &m : members) {
            m_ids.append(m.userId);
        }
    }

    int m_members = 0;
    bool m_join = false;
    // As long as m_members says; the comparison in update relies on that.
    QStringList m_ids;
};

namespace {

// Makes and fills the row widgets for the list. createRow depends on the type alone, while bindRow
// reads the live state from the page, so a row is brought up to date by binding it again.
class GroupRows : public LazyListDelegate {
public:
    GroupRows(GroupProfilePage *page, GroupProfileModel *model)
        : m_page(page)
        , m_model(model)
    {
    }

    int rowType(const QModelIndex &index) const override { return m_model->typeOf(index.row()); }

    QWidget *createRow(int type, QWidget *parent) override
    {
        switch (type) {
        case TopRow:
            // Created empty; bindRow fills it through the page.
            return new GroupProfileTop(m_page, parent);
        case GroupProfilePageMemberRow: {
            auto *row = new MemberRowWidget(parent);
            return row;
        }
        case GroupProfilePageFooterRow:
            return new FooterRowWidget(parent);
        default: {
            // The remaining type, the join section. Its cell and tap handler are complete on
            // creation, and bindRow has no branch for it.
            auto *holder = new QWidget(parent);
            holder->setObjectName(u"groupJoinSection"_s);
            auto *layout = new QHBoxLayout(holder);
            layout->setContentsMargins(kGroupProfilePageSideMargin, kGroupProfilePageSectionGap,
                                       kGroupProfilePageSideMargin, kGroupProfilePageSectionGap);
            GroupProfilePage *page = m_page;
            auto *join =
                new ProfileCell({.title = nimbrel::tr(u"gc_join_group"_s),
                                 .titleColor = AppTheme::current().brand(),
                                 .onTap = [page] { spawn(kGroupProfilePageArea, page->joinGroup()); }});
            join->setObjectName(u"groupJoin"_s);
            layout->addWidget(new ProfileSection(SectionVariant::Group, {join}));
            return holder;
        }
        }
    }

    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        const GroupProfilePageRowType type = m_model->typeOf(index.row());
        if (type == TopRow) {
            // The block asks back through the page because the media counts, the mute state and
            // the official chats are the page's own.
            m_page->fillTop(static_cast<GroupProfileTop *>(row));
            return;
        }
        if (type == GroupProfilePageMemberRow) {
            const int at = index.row() - GroupProfilePage::kFirstMemberRow;
            const QList<wire::ChatMember> &members = m_page->members().members;
            // The members are read live from the provider, while the row number comes from the
            // model as last updated. If the list has become shorter in between, the row is left as
            // it was instead of reading out of range.
            if (at < 0 || at >= members.size()) {
                return;
            }
            // A copy, since the tap handler keeps it after the provider may have replaced its
            // list.
            const wire::ChatMember member = members.at(at);
            MemberCell *cell = static_cast<MemberRowWidget *>(row)->cell();
            QPointer<GroupProfilePage> page(m_page);
            cell->setMember(member, [page, member] {
                if (page) {
                    page->tapMember(member);
                }
            });
            // Each member but the last gets a divider. When members are appended the former last
            // row needs one, which is why update reports that row as changed too.
            cell->setDivider(at + 1 < members.size());
            // Tells the page how far the list has been built, which is what drives the loading of
            // further members.
            m_page->memberRowBuilt(at);
            return;
        }
        if (type == GroupProfilePageFooterRow) {
            QPointer<GroupProfilePage> page(m_page);
            static_cast<FooterRowWidget *>(row)->bind(m_page->footer(), [page] {
                if (page) {
                    page->retryMembers();
                }
            });
        }
    }

    // Rough heights per type. The top block's 640 is a guess, as its real height depends on the
    // group's content; the footer counts with 48 although it is just 6 in the Space state.
    int estimatedHeight(const QModelIndex &index, int) const override
    {
        switch (m_model->typeOf(index.row())) {
        case TopRow:
            return 640;
        case GroupProfilePageMemberRow:
            return MemberCell::kHeight;
        case GroupProfilePageFooterRow:
            return kGroupProfilePageFooterHeight;
        default:
            return 90;
        }
    }

private:
    GroupProfilePage *m_page;
    GroupProfileModel *m_model;
};

} // namespace

// Builds the widgets, then takes the watches, then hands the model to the list. The order matters:
// the model's first update reads the members through their watch, and binding the first rows calls
// back into the page.
GroupProfilePage::GroupProfilePage(const QString &groupId, const std::optional<QString> &name,
                                   const std::optional<QString> &avatar, Presentation presentation,
                                   QWidget *parent)
    : QWidget(parent)
    , m_groupId(groupId)
    , m_name(name)
    , m_avatar(avatar)
    , m_presentation(presentation)
    , m_frame(new QWidget(this))
    , m_list(new LazyListView(m_frame))
    , m_model(new GroupProfileModel(this))
    , m_topBar(nullptr)
    , m_moreButton(nullptr)
{
    setObjectName(u"groupProfilePage"_s);
    setAutoFillBackground(true);
    m_frame->setObjectName(u"groupProfileFrame"_s);
    m_list->setObjectName(u"groupProfileList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    // The delegate gets plain pointers; the page owns both the list that holds it and the model.
    m_list->setDelegate(std::make_unique<GroupRows>(this, m_model));

    m_topBar = new ProfileTopBar({Qt::transparent}, shownName(), m_frame);
    m_topBar->setObjectName(u"groupTopBar"_s);
    connect(m_topBar, &ProfileTopBar::backRequested, this, [this] { back(); });
    auto *more = new ProfileMoreButton(u"groupMoreButton"_s, m_topBar);
    connect(more, &QToolButton::clicked, this, [this] { showMoreMenu(); });
    m_moreButton = more;
    m_topBar->addActionWidget(more);
    // The bar and the list are siblings in the frame and overlap, so the bar has to be on top to
    // be seen and clicked.
    m_topBar->raise();
    // Once scrolled further than the offset the bar collapses; scrolling back restores it. The
    // comparison runs on each scroll step and needs no state of its own.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int offset) { m_topBar->setCollapsed(offset > kHeaderCollapseOffset); });

    ProviderContainer &container = providerContainer();
    // Each watch lasts as long as the member that holds it. Changed details refresh everything,
    // changed members just the list, total and footer, and a changed chat row the top block, for
    // the mute button.
    m_details = container.watch(chatDetailProvider(m_groupId), [this] { onDetailsChanged(); });
    m_members = container.watch(pagedMembersProvider(m_groupId), [this] { onMembersChanged(); });
    m_row = container.watch(chatByIdProvider(m_groupId), [this] { rebuildTop(); });

    // Given its rows before the list sees the model, so the list starts with the members already
    // held.
    m_model->update(members().members, groupOffer(details()).joinSection);
    m_list->setModel(m_model);
    followThemeAndLanguage(this, [this] { applyTheme(); });
    // Applies whatever the details hold already: the bar's colours, the more button and the rows
    // would otherwise wait for the next change.
    onDetailsChanged();
    // Both requests run beside the page and rebuild the top block when they succeed, in whichever
    // order they finish.
    spawn(kGroupProfilePageArea, loadMediaCounts());
    spawn(kGroupProfilePageArea, loadOfficialChats());
}

GroupProfilePage::~GroupProfilePage() = default;

// Null when the list has no widget for row 0, so callers must test the result. A dynamic_cast is
// used as the class has no Q_OBJECT, which qobject_cast needs.
GroupProfileTop *GroupProfilePage::top() const
{
    return dynamic_cast<GroupProfileTop *>(m_list->rowWidget(0));
}

const std::optional<wire::Chat> &GroupProfilePage::loadedDetails() const
{
    // The function returns a reference, so the missing case needs an object that outlives the
    // call.
    static const std::optional<wire::Chat> none;
    return m_details ? m_details->state().value : none;
}

// A watch not taken yet counts as loading, so the page can be asked before the constructor is done
// with its watches.
bool GroupProfilePage::detailsLoading() const
{
    return !m_details || m_details->state().isLoading;
}

// While loading, a value that may still be held is left out. What the user may do is thus decided
// on finished details, though the header colours use loadedDetails and may show the earlier value.
GroupDetails GroupProfilePage::details() const
{
    return GroupDetails::of(detailsLoading() ? std::nullopt : loadedDetails());
}

// Has no test for a missing watch, unlike the details, so it may be called just after the
// constructor has taken the members' watch.
const PagedMembersState &GroupProfilePage::members() const
{
    return m_members->state();
}

// The name comes from whoever opened the page, not from the loaded details; an absent or an empty
// one gives the general word for a group.
QString GroupProfilePage::shownName() const
{
    return m_name && !m_name->isEmpty() ? *m_name : nimbrel::tr(u"gc_group"_s);
}

// The same name with a fallback that suits a sentence; the leave and dissolve sheets put it in
// their titles.
QString GroupProfilePage::sheetName() const
{
    return m_name && !m_name->isEmpty() ? *m_name : nimbrel::tr(u"gc_this_group"_s);
}

// Counts from the details, not from the paged list, so it does not wait for the members. Details
// that finished without a value give a count of 0.
QString GroupProfilePage::subtitle() const
{
    if (detailsLoading()) {
        return nimbrel::tr(u"loading"_s);
    }
    const std::optional<wire::Chat> &chat = loadedDetails();
    return nimbrel::tr(u"gc_member_count"_s, {{u"count", QString::number(chat ? chat->memberCount : 0)}});
}

// Needs both sources: the list's state for progress and failure, and the details for whether the
// user may see the members.
MemberFooter GroupProfilePage::footer() const
{
    return memberFooter(members(), details());
}

bool GroupProfilePage::headerCollapsed() const
{
    return m_topBar->isCollapsed();
}

void GroupProfilePage::resizeEvent(QResizeEvent *)
{
    layoutFrame();
}

// Embedded pages fill their panel; others are limited to kMaxWidth and centred. A frame 600 wide
// in a page 1000 wide starts at (1000 - 600) / 2 = 200. The local width hides the method of that
// name, hence this->width().
void GroupProfilePage::layoutFrame()
{
    const int width =
        m_presentation == Presentation::Embedded ? this->width() : std::min(this->width(), kMaxWidth);
    m_frame->setGeometry((this->width() - width) / 2, 0, width, height());
    // The list takes the full frame, the area under the bar included; the header's top margin
    // makes up for it.
    m_list->setGeometry(m_frame->rect());
    m_topBar->setGeometry(0, 0, width, m_topBar->sizeHint().height());
}

// Also runs when the language changes, which is why the title is set again: its fallback is a
// translated text.
void GroupProfilePage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.groupedBackground);
    setPalette(palette);
    // Lets the page's background colour show through between the rows.
    m_list->viewport()->setAutoFillBackground(false);
    m_topBar->setTitle(shownName());
    rebuildTop();
    m_model->refreshAll();
}

void GroupProfilePage::onDetailsChanged()
{
    const std::optional<wire::Chat> &chat = loadedDetails();
    const ColorPair pair =
        AvatarPalette::chatHeaderBackground(m_groupId, chat ? chat->nicknameColor : std::nullopt);
    m_topBar->setColors({pair.first, pair.second});
    // The button is hidden while the details load, or when the user is offered nothing that needs
    // it.
    m_moreButton->setVisible(groupOffer(details()).moreButton);
    // The details decide whether the join section exists, so the row structure is settled before
    // the rows are refreshed.
    m_model->update(members().members, groupOffer(details()).joinSection);
    rebuildTop();
    // An appended list does not renew the old rows, yet the footer and other rows may depend on
    // the new details.
    m_model->refreshAll();
}

void GroupProfilePage::onMembersChanged()
{
    // Comes first because the footer's row number below is computed from the model's new count.
    m_model->update(members().members, groupOffer(details()).joinSection);
    // Without a built block there is nothing to update; it reads the total itself when it is
    // bound.
    if (GroupProfileTop *block = top()) {
        block->setTotal(members());
    }
    // The footer row follows the list's state.
    m_list->invalidateRow(kFirstMemberRow + m_model->memberCount());
}

void GroupProfilePage::rebuildTop()
{
    // Binding the row again fills it anew.
    m_list->invalidateRow(0);
}

// Collects what the block cannot read from the details. A group without a chat row, or with an
// empty one, counts as not muted.
void GroupProfilePage::fillTop(GroupProfileTop *block)
{
    const bool muted = m_row && m_row->state() && m_row->state()->isMuted;
    block->rebuild(m_mediaCounts, muted, m_officialChats.contains(m_groupId));
}

// --- paging --------------------------------------------------------------------------------------

void GroupProfilePage::memberRowBuilt(int index)
{
    const PagedMembersState &state = members();
    // Called for each member row as it is bound. The flag makes several rows near the end, built
    // in one pass, lead to one request instead of one each.
    if (!shouldLoadMoreMembers(index, int(state.members.size()), state.hasMore) || m_loadMoreQueued) {
        return;
    }
    // Asked for once the current build is over.
    m_loadMoreQueued = true;
    // Loading changes the member state and so the model, which must not happen while the list is
    // binding a row. With the page as context Qt drops the queued call if the page is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this] { loadMoreMembers(); }, Qt::QueuedConnection);
}

void GroupProfilePage::loadMoreMembers()
{
    // Cleared before the load starts, so rows bound from now on may queue the next one.
    m_loadMoreQueued = false;
    spawn(kGroupProfilePageArea, m_members->loadMore());
}

void GroupProfilePage::retryMembers()
{
    spawn(kGroupProfilePageArea, m_members->refresh());
}

// For changes made from this page. The group's members also live in another provider, which is
// invalidated so that its readers do not keep the old list.
void GroupProfilePage::refreshMembers()
{
    providerContainer().invalidate(chatMembersProvider(m_groupId));
    spawn(kGroupProfilePageArea, m_members->refresh());
}

// --- loading -------------------------------------------------------------------------------------

QCoro::Task<> GroupProfilePage::loadMediaCounts()
{
    // The page may be closed while the reply is on its way. The guarded pointer is taken before
    // the await, and no member is touched after it until it has been tested.
    const QPointer<GroupProfilePage> self(this);
    auto request = providerContainer().read(chatServiceProvider).getChatMediaCounts(m_groupId);
    const auto reply = co_await request;
    // A failure is silent: the counts stay as they were and the rest of the page is unaffected.
    if (!self || !reply.isSuccess() || !reply.data) {
        co_return;
    }
    m_mediaCounts = reply.data;
    rebuildTop();
}

QCoro::Task<> GroupProfilePage::loadOfficialChats()
{
    const QPointer<GroupProfilePage> self(this);
    QCoro::Task<QSet<QString>> loading = providerContainer().read(officialChatsProvider).get();
    QSet<QString> chats = co_await loading;
    // Same rule as in loadMediaCounts: the set belongs to the coroutine until the page is known to
    // be there still.
    if (!self) {
        co_return;
    }
    m_officialChats = std::move(chats);
    rebuildTop();
}

// --- navigation ----------------------------------------------------------------------------------

void GroupProfilePage::back()
{
    closeProfileScreen(this, m_presentation);
}

void GroupProfilePage::pushPage(QWidget *page)
{
    pushProfilePage(this, page);
}

void GroupProfilePage::searchMessages()
{
    pushPage(new SearchMessagesPage(m_groupId, shownName(), ProfileVariant::Group));
}

void GroupProfilePage::showMediaList(const QString &title, const QString &kind)
{
    pushPage(new MediaListPage(m_groupId, title, kind, ProfileVariant::Group));
}

void GroupProfilePage::showJoinRequests()
{
    pushPage(new JoinRequestsPage(m_groupId, ChatType::Group));
}

void GroupProfilePage::copyUsername()
{
    const std::optional<wire::Chat> &chat = loadedDetails();
    // Tested again although the cell exists just for a group with a username, since the details
    // may have changed since it was built.
    if (!chat || !chat->username || chat->username->isEmpty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(u"@"_s + *chat->username);
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"gc_group_username_copied"_s))
                                 .withDuration(kGroupProfilePageUsernameSnackDuration));
}

// Nothing is redrawn here. The watch on the chat's row rebuilds the top block, and with it the
// button, when that row changes.
void GroupProfilePage::toggleMute()
{
    GlobalHaptics::medium();
    spawn(kGroupProfilePageArea, providerContainer().read(chatListProvider).toggleMute(m_groupId));
}

// Asks the desktop home to show the editor in its panel instead of pushing a page; the name and
// avatar are those this page was opened with.
void GroupProfilePage::editGroup()
{
    providerContainer()
        .read(desktopProfileProvider)
        .set({.type = DesktopPanelType::groupEdit, .id = m_groupId, .name = m_name, .avatar = m_avatar});
}

void GroupProfilePage::showMoreMenu()
{
    const GroupOffer offer = groupOffer(details());
    QList<ProfileSheetItem> items;
    QPointer<GroupProfilePage> self(this);
    // Turns a method into a handler that does nothing if the page is gone by the time the sheet
    // runs it.
    const auto entry = [self](void (GroupProfilePage::*action)()) {
        return [self, action] {
            if (self) {
                (self->*action)();
            }
        };
    };
    if (offer.editEntry) {
        items.append({nimbrel::tr(u"gc_edit_group"_s), false, entry(&GroupProfilePage::editGroup)});
    }
    if (offer.leaveEntry) {
        items.append({nimbrel::tr(u"leave_group"_s), true, entry(&GroupProfilePage::showLeaveDialog)});
    }
    if (offer.deleteEntry) {
        items.append({nimbrel::tr(u"delete_group"_s), true, entry(&GroupProfilePage::showDissolveDialog)});
    }
    // A sheet with nothing but a cancel button would be pointless, so none is shown.
    if (items.isEmpty()) {
        return;
    }
    showClosingSheet(this, {.items = items, .cancelText = nimbrel::tr(u"cancel"_s)}, u"groupMoreSheet"_s);
}

// Asks for confirmation; leaveGroup starts from the sheet's single item, and cancelling changes
// nothing.
void GroupProfilePage::showLeaveDialog()
{
    QPointer<GroupProfilePage> self(this);
    showClosingSheet(this,
                     {.title = nimbrel::tr(u"gc_leave_group_title"_s, {{u"name", sheetName()}}),
                      .message = nimbrel::tr(u"gc_leave_group_message"_s),
                      .items = {{nimbrel::tr(u"leave_group"_s), true,
                                 [self] {
                                     if (self) {
                                         spawn(kGroupProfilePageArea, self->leaveGroup());
                                     }
                                 }}},
                      .cancelText = nimbrel::tr(u"cancel"_s)},
                     u"groupLeaveSheet"_s);
}

QCoro::Task<> GroupProfilePage::leaveGroup()
{
    QCoro::Task<> leaving = leaveChatFromProfile(this, m_groupId);
    co_await leaving;
}

void GroupProfilePage::showDissolveDialog()
{
    QPointer<GroupProfilePage> self(this);
    showClosingSheet(this,
                     {.title = nimbrel::tr(u"gc_dissolve_title"_s, {{u"name", sheetName()}}),
                      .message = nimbrel::tr(u"gc_dissolve_group_message"_s),
                      .items = {{nimbrel::tr(u"delete_group"_s), true,
                                 [self] {
                                     if (self) {
                                         spawn(kGroupProfilePageArea, self->dissolveGroup());
                                     }
                                 }}},
                      .cancelText = nimbrel::tr(u"cancel"_s)},
                     u"groupDissolveSheet"_s);
}

QCoro::Task<> GroupProfilePage::dissolveGroup()
{
    const QPointer<GroupProfilePage> self(this);
    // With no usable path the coroutine ends before any request is sent.
    const std::optional<QString> path = apiPath(u"/chat/%1"_s, {m_groupId});
    if (!path) {
        co_return;
    }
    auto request = providerContainer().read(apiClientProvider).del(*path);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    // On failure the page stays open with a message, so the user can try again.
    if (!reply.isSuccess()) {
        showSnack(groupRequestFailureText(reply.code, reply.message, u"gc_dissolve_failed"_s), false);
        co_return;
    }
    ProviderContainer &container = providerContainer();
    // Copied because leaving this route may destroy the page, and its members with it. The code
    // after the navigation uses just this copy and the container.
    const QString groupId = m_groupId;
    if (Router *router = AppNavigation::routerOf(this)) {
        router->go(u"/home"_s);
    }
    // On the desktop the home is already shown: the dissolved group's conversation and this panel
    // close as they do when the user leaves it.
    closeDesktopChat(container, groupId);
}

// Passes on the name and avatar the page was opened with, and the text to show when joining needs
// approval.
QCoro::Task<> GroupProfilePage::joinGroup()
{
    QCoro::Task<> joining =
        joinChatFromProfile(this, m_groupId, m_name, m_avatar, u"group"_s, u"gc_join_request_submitted"_s);
    co_await joining;
}

// --- members -------------------------------------------------------------------------------------

void GroupProfilePage::openMemberProfile(const wire::ChatMember &member)
{
    // Without a router around the page the tap has no effect.
    if (Router *router = AppNavigation::routerOf(this)) {
        router->push(memberProfileLocation(member));
    }
}

// The rule is evaluated at the moment of the tap, so a role changed since the row was bound
// already counts. A refusal gives a light haptic and a message instead of ignoring the tap.
void GroupProfilePage::tapMember(const wire::ChatMember &member)
{
    switch (memberTap(details())) {
    case MemberTap::ActionSheet:
        showMemberActions(member);
        break;
    case MemberTap::OpenProfile:
        openMemberProfile(member);
        break;
    case MemberTap::NotAllowed:
        alertFeedback().haptic(HapticKind::Light);
        AppToast::show(this, nimbrel::tr(u"gc_no_permission_view_profile"_s));
        break;
    }
}

ProfileActionSheet *GroupProfilePage::showMemberActions(const wire::ChatMember &member)
{
    QPointer<GroupProfilePage> self(this);
    // Like the helper in showMoreMenu, but for actions that also carry a member: the handler
    // receives the page as a reference after the guarded pointer has been tested.
    const auto entry = [self](std::function<void(GroupProfilePage &)> action) {
        return [self, action = std::move(action)] {
            if (self) {
                action(*self);
            }
        };
    };
    QList<ProfileSheetItem> items;
    // Which entries appear, and in what order, depends on the user's own role and on the member;
    // the switch just turns each into a text and a handler.
    for (const MemberAction action : memberActions(details().myRole, member)) {
        switch (action) {
        case MemberAction::ViewProfile:
            items.append({nimbrel::tr(u"gc_view_profile"_s), false,
                          entry([member](GroupProfilePage &page) { page.openMemberProfile(member); })});
            break;
        case MemberAction::RemoveAdmin:
            // Taking away the admin role means setting the ordinary one, so both entries use the
            // same request with a different number.
            items.append({nimbrel::tr(u"gc_remove_admin"_s), false, entry([member](GroupProfilePage &page) {
                              spawn(kGroupProfilePageArea, page.setMemberRole(member, kMakeMember));
                          })});
            break;
        case MemberAction::SetAdmin:
            items.append({nimbrel::tr(u"gc_set_admin"_s), false, entry([member](GroupProfilePage &page) {
                              spawn(kGroupProfilePageArea, page.setMemberRole(member, kMakeAdmin));
                          })});
            break;
        case MemberAction::Unmute:
            items.append({nimbrel::tr(u"gc_unmute_member"_s), false, entry([member](GroupProfilePage &page) {
                              spawn(kGroupProfilePageArea, page.unmuteMember(member));
                          })});
            break;
        case MemberAction::Mute:
            // Sends nothing yet; it opens a second sheet to choose the duration.
            items.append({nimbrel::tr(u"gc_mute_member"_s), false,
                          entry([member](GroupProfilePage &page) { page.showMuteOptions(member); })});
            break;
        case MemberAction::Remove:
            items.append(
                {nimbrel::tr(u"gc_remove_from_group"_s), true, entry([member](GroupProfilePage &page) {
                     spawn(kGroupProfilePageArea, page.removeMember(member));
                 })});
            break;
        }
    }
    // Stays empty for ordinary members, so just the owner and admins get a line naming their role.
    QString message;
    if (member.role == wire::ChatRole::kCreator) {
        message = nimbrel::tr(u"gc_role_owner"_s);
    } else if (member.role == wire::ChatRole::kAdmin) {
        message = nimbrel::tr(u"gc_role_admin"_s);
    }
    return showClosingSheet(this,
                            {.title = member.displayName(),
                             .message = message,
                             .items = items,
                             .cancelText = nimbrel::tr(u"cancel"_s)},
                            u"memberActionSheet"_s);
}

ProfileActionSheet *GroupProfilePage::showMuteOptions(const wire::ChatMember &member)
{
    QPointer<GroupProfilePage> self(this);
    const std::pair<const char16_t *, qint64> options[] = {
        {u"gc_mute_10_min", kMute10Minutes}, {u"gc_mute_1_hour", kMuteHour},     {u"gc_mute_1_day", kMuteDay},
        {u"gc_mute_1_week", kMuteWeek},      {u"gc_mute_forever", kMuteForever},
    };
    QList<ProfileSheetItem> items;
    for (const auto &[key, minutes] : options) {
        // The flag that marks leaving, deleting and removing elsewhere is set here for the endless
        // mute alone. Each handler keeps its own minutes, so the one hour entry calls muteMember
        // with 60.
        items.append({nimbrel::tr(QString::fromUtf16(key)), minutes == kMuteForever, [self, member, minutes] {
                          if (self) {
                              spawn(kGroupProfilePageArea, self->muteMember(member, minutes));
                          }
                      }});
    }
    return showClosingSheet(
        this,
        {.title = nimbrel::tr(u"gc_mute_member_title"_s, {{u"name", member.displayName()}}),
         .items = items,
         .cancelText = nimbrel::tr(u"cancel"_s)},
        u"muteOptionsSheet"_s);
}

void GroupProfilePage::showSnack(const QString &text, bool success)
{
    SnackBarHost::show(this,
                       SnackBarOptions(text).withBackground(success ? QColor::fromRgba(kProfilesSuccess)
                                                                    : AppTheme::current().colors.error));
}

// The common end of all member requests. On failure it shows a message and stops; on success it
// shows the given text, then reloads. The arguments are taken by value because a coroutine
// outlives its caller's statement, and references to temporaries would dangle after the await.
QCoro::Task<> GroupProfilePage::sendMemberRequest(QCoro::Task<ApiResponse<Json>> request, QString success,
                                                  QString failedKey, Follow follow)
{
    const QPointer<GroupProfilePage> self(this);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    if (!reply.isSuccess()) {
        // The failure key is the fallback handed over with the server's code and message.
        showSnack(groupRequestFailureText(reply.code, reply.message, failedKey), false);
        co_return;
    }
    showSnack(success, true);
    refreshMembers();
    // Asked for by removeMember: the header's member count comes from the details, so reloading
    // the list alone would leave it too high. Role and mute changes do not alter the count.
    if (follow == Follow::RefreshAndDetails) {
        providerContainer().invalidate(chatDetailProvider(m_groupId));
    }
}

namespace {
// Stands in for a request whose path could not be built. It yields a failed reply with code -1, so
// sendMemberRequest reports it like any other failure and nothing is sent.
QCoro::Task<ApiResponse<Json>> refusedHere()
{
    co_return ApiResponse<Json>::failure(-1, nimbrel::tr(u"sv_unknown_error_occurred"_s));
}
} // namespace

// For group g1 and user u2 this puts {"role": 1} to /chat/g1/members/u2/role to make an admin, and
// 0 to undo it. The member is a copy, since the sheet that held it may close before the reply.
QCoro::Task<> GroupProfilePage::setMemberRole(wire::ChatMember member, qint64 role)
{
    const std::optional<QString> path = apiPath(u"/chat/%1/members/%2/role"_s, {m_groupId, member.userId});
    ApiClient &api = providerContainer().read(apiClientProvider);
    const QString roleName = nimbrel::tr(role == kMakeAdmin ? u"gc_role_admin"_s : u"gc_role_member"_s);
    QCoro::Task<> sending = sendMemberRequest(path ? api.put(*path, Json{{"role", role}}) : refusedHere(),
                                              nimbrel::tr(u"gc_set_as_role"_s, {{u"role", roleName}}),
                                              u"gc_operation_failed"_s, Follow::Refresh);
    co_await sending;
}

QCoro::Task<> GroupProfilePage::muteMember(wire::ChatMember member, qint64 minutes)
{
    // The member goes in the body here, not in the path. A choice of one day sends a duration of
    // 1440, and forever sends 0.
    const std::optional<QString> path = apiPath(u"/chat/%1/mute"_s, {m_groupId});
    ApiClient &api = providerContainer().read(apiClientProvider);
    QCoro::Task<> sending = sendMemberRequest(
        path ? api.post(*path, Json{{"user_id", member.userId}, {"duration", minutes}}) : refusedHere(),
        nimbrel::tr(u"gc_member_muted"_s,
                    {{u"name", member.displayName()}, {u"duration", muteDurationText(minutes)}}),
        u"gc_mute_failed"_s, Follow::Refresh);
    co_await sending;
}

// The counterpart of muteMember, with its own path and no duration.
QCoro::Task<> GroupProfilePage::unmuteMember(wire::ChatMember member)
{
    const std::optional<QString> path = apiPath(u"/chat/%1/unmute"_s, {m_groupId});
    ApiClient &api = providerContainer().read(apiClientProvider);
    QCoro::Task<> sending =
        sendMemberRequest(path ? api.post(*path, Json{{"user_id", member.userId}}) : refusedHere(),
                          nimbrel::tr(u"gc_member_unmuted"_s, {{u"name", member.displayName()}}),
                          u"gc_operation_failed"_s, Follow::Refresh);
    co_await sending;
}

// Asks first and sends afterwards. The page is tested after the dialog because it may have closed
// while the question was open; sendMemberRequest guards the second wait itself.
QCoro::Task<> GroupProfilePage::removeMember(wire::ChatMember member)
{
    const QPointer<GroupProfilePage> self(this);
    QCoro::Task<QVariant> asking = showDialog(this, new RemoveMemberBody(member.displayName()));
    const QVariant answer = co_await asking;
    // The red button answers true. Cancel answers false, and an answer without a value also reads
    // as false, so nothing is removed without a clear yes.
    if (!self || !answer.toBool()) {
        co_return;
    }
    const std::optional<QString> path = apiPath(u"/chat/%1/members/%2"_s, {m_groupId, member.userId});
    ApiClient &api = providerContainer().read(apiClientProvider);
    QCoro::Task<> sending =
        sendMemberRequest(path ? api.del(*path) : refusedHere(),
                          nimbrel::tr(u"gc_member_removed"_s, {{u"name", member.displayName()}}),
                          u"gc_operation_failed"_s, Follow::RefreshAndDetails);
    co_await sending;
}

void GroupProfilePage::showAddMemberSheet()
{
    QPointer<GroupProfilePage> self(this);
    // Runs when the sheet reports added members. Both the list and the details are reloaded, as
    // the new members change the rows and the count in the header.
    AddMemberSheet::show(this, m_groupId, [self] {
        if (self) {
            self->refreshMembers();
            providerContainer().invalidate(chatDetailProvider(self->m_groupId));
        }
    });
}

} // namespace nimbrel
