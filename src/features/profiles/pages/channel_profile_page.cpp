/*
 * Shows a channel's profile: a coloured header with avatar, name and buttons, and below it
 * sections for the description, shared media, admin entries, sharing, reporting and subscribing.
 * Two watched providers feed it: a change of the chat details goes through onDetailsChanged(),
 * which recolours the header and rebuilds the sections, while a change of the chat's row goes
 * through onRowChanged() and touches just the mute button. applyTheme() builds the page anew and
 * ends in onDetailsChanged(), so theme, language and data share one path. What the user may do
 * comes from offer(), worked out from the load phase and the loaded chat. Requests run as spawned
 * coroutines, and those that use the page after a wait first check that it still exists.
 */
#include "features/profiles/pages/channel_profile_page.h"

#include "core/avatar/avatar_palette.h"
#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/router/router.h"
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
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/snack_bar_host.h"
#include "features/profiles/pages/join_requests_page.h"
#include "features/profiles/pages/media_list_page.h"
#include "features/profiles/pages/search_messages_page.h"
#include "features/profiles/pages/subscriber_list_page.h"
#include "features/profiles/utils/group_member_rules.h"
#include "features/profiles/utils/shared_media_format.h"
#include "features/profiles/widgets/profile_kit.h"
#include "features/profiles/widgets/profile_page_parts.h"
#include "features/profiles/widgets/profiles_colors.h"
#include "shared/navigation/app_navigation.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/official_badge.h"
#include "shared/widgets/profile_header_background.h"
#include "shared/widgets/profile_top_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr auto kChannelProfilePageArea = u"Profiles";
constexpr int kChannelProfilePageTopBarHeight = 52; // the header's content starts below it
constexpr int kChannelProfilePageHeaderBottom = 20; // gradient left below the header's content
constexpr int kChannelProfilePageSectionGap = 20;   // between sections
constexpr int kLastGap = 40;                        // after the last section
constexpr int kChannelProfilePageAvatarSize = 100;
constexpr int kChannelProfilePageNamePx = 24;
constexpr int kChannelProfilePageSubtitlePx = 15;
constexpr int kChannelProfilePageSideMargin = 16;
// Widest the name is drawn, in pixels; buildTitleRow() cuts a longer one with an ellipsis at the
// right.
constexpr int kNameWidth = 420;
constexpr auto kChannelProfilePageUsernameSnackDuration = 1s;

// Empties a layout but keeps the layout itself, so its owner can fill it again. takeAt(0) hands
// over one item at a time until none is left; spacers and stretches match neither branch and are
// just deleted.
void channelProfilePageClearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() takes effect back in the event loop, so the widget is hidden now or it
            // could still show among its replacements. The delay also lets a cell whose own tap
            // led to the rebuild finish its handler.
            w->hide();
            w->deleteLater();
        } else if (QLayout *child = item->layout()) {
            channelProfilePageClearLayout(child);
        }
        // Deleting a widget's item leaves the widget alone, which is why that needs deleteLater()
        // above. A nested layout is its own item, so this also frees the child layout just
        // emptied.
        delete item;
    }
}

// Wraps a section in a holder that carries the side margins and the gap below it. With the gap in
// the holder the column can keep zero spacing and the last section can have a gap of its own. The
// holder becomes the section's parent, so deleting the holder deletes both.
QWidget *inset(QWidget *section, int bottom)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(kChannelProfilePageSideMargin, 0, kChannelProfilePageSideMargin, bottom);
    row->addWidget(section);
    return holder;
}

// A grey count followed by the chevron.
QWidget *countThenArrow(const QString &count)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *label = new QLabel(count);
    label->setObjectName(u"channelSubscriberCount"_s);
    label->setFont(pixelFont(15));
    // The colour is fixed when the label is made; a new theme reaches it because applyTheme() ends
    // in a rebuild of the sections.
    label->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().secondaryText.name()));
    row->addWidget(label);
    row->addWidget(ProfileCell::arrowTrailing());
    return holder;
}

} // namespace

// The name and avatar passed in are what the page shows for its whole life; loaded details add
// colour, counts, description and rights but do not replace them. The order of the body matters:
// widgets first, then the watches, then the theme, which reads both.
ChannelProfilePage::ChannelProfilePage(const QString &channelId, const std::optional<QString> &name,
                                       const std::optional<QString> &avatar, Presentation presentation,
                                       QWidget *parent)
    : QWidget(parent)
    , m_channelId(channelId)
    , m_name(name)
    , m_avatar(avatar)
    , m_presentation(presentation)
    , m_frame(new QWidget(this))
    , m_scroll(new QScrollArea(m_frame))
    , m_content(new QWidget)
    , m_column(new QVBoxLayout(m_content))
    , m_topBar(nullptr)
    , m_moreButton(nullptr)
{
    setObjectName(u"channelProfilePage"_s);
    // Lets the page paint the Window colour that applyTheme() puts in its palette.
    setAutoFillBackground(true);
    m_frame->setObjectName(u"channelProfileFrame"_s);
    m_scroll->setObjectName(u"channelProfileScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width, which it must because the horizontal scroll
    // bar is off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setObjectName(u"channelProfileContent"_s);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_scroll->setWidget(m_content);

    // Transparent for now: the real pair of colours is set by onDetailsChanged().
    m_topBar = new ProfileTopBar({Qt::transparent}, shownName(), m_frame);
    m_topBar->setObjectName(u"channelTopBar"_s);
    connect(m_topBar, &ProfileTopBar::backRequested, this, [this] { back(); });
    auto *more = new ProfileMoreButton(u"channelMoreButton"_s, m_topBar);
    connect(more, &QToolButton::clicked, this, [this] { showMoreMenu(); });
    m_moreButton = more;
    m_topBar->addActionWidget(more);
    // The scroll area fills the whole frame, so the bar, its sibling, has to lie on top to stay
    // visible and clickable while the content moves beneath it.
    m_topBar->raise();
    // The bar collapses once the offset is past kHeaderCollapseOffset; at exactly that offset it
    // is still open.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int offset) { m_topBar->setCollapsed(offset > kHeaderCollapseOffset); });

    ProviderContainer &container = providerContainer();
    m_details = container.watch(chatDetailProvider(m_channelId), [this] { onDetailsChanged(); });
    m_row = container.watch(chatByIdProvider(m_channelId), [this] { onRowChanged(); });
    // Read before the header is built, so the first mute button has the right face and
    // onRowChanged() has a value to compare with. No row, or a row without a chat, counts as not
    // muted.
    m_muted = m_row && m_row->state() && m_row->state()->isMuted;

    // applyTheme() sets the bar's title and reads the loaded details, so the bar and the watches
    // have to exist before this line.
    followThemeAndLanguage(this, [this] { applyTheme(); });
    // The page does not wait for either load: until they finish the media rows show default counts
    // and the name has no badge.
    spawn(kChannelProfilePageArea, loadMediaCounts());
    spawn(kChannelProfilePageArea, loadOfficialChats());
}

ChannelProfilePage::~ChannelProfilePage() = default;

// --- what the page reads -------------------------------------------------------------------------

const std::optional<wire::Chat> &ChannelProfilePage::loadedDetails() const
{
    // A lasting empty value, so that a reference can be returned when there is nothing to give.
    // During a load the result is empty even if the state still holds a chat, so callers never mix
    // old details with a loading page.
    static const std::optional<wire::Chat> none;
    return m_details && !m_details->state().isLoading ? m_details->state().value : none;
}

ChannelDetailsPhase ChannelProfilePage::phase() const
{
    // Without a watch there is no state to read, which counts as still loading.
    if (!m_details) {
        return ChannelDetailsPhase::Loading;
    }
    const ChatDetailState &state = m_details->state();
    return channelDetailsPhase(state.isLoading, state.failed, state.value);
}

// The single source for what the page offers: the more button, the entries of its sheet, the admin
// section and the subscribe cell all ask here. It is worked out anew on each call, so a sheet
// opened later follows the details of that moment.
ChannelOffer ChannelProfilePage::offer() const
{
    return channelOffer(phase(), loadedDetails());
}

// An empty name is treated like a missing one and gives way to the translated general word.
QString ChannelProfilePage::shownName() const
{
    return m_name && !m_name->isEmpty() ? *m_name : nimbrel::tr(u"gc_channel"_s);
}

// Same test as shownName(), but with a fallback worded for use inside a sentence: it fills the
// name slot in the titles of the leave and disband sheets.
QString ChannelProfilePage::sheetName() const
{
    return m_name && !m_name->isEmpty() ? *m_name : nimbrel::tr(u"gc_this_channel"_s);
}

// Each phase has its own text. A refused channel shows the count text for zero subscribers, not an
// error.
QString ChannelProfilePage::subtitle() const
{
    switch (phase()) {
    case ChannelDetailsPhase::Loading:
        return nimbrel::tr(u"loading"_s);
    case ChannelDetailsPhase::Failed:
        return nimbrel::tr(u"gc_channel"_s);
    case ChannelDetailsPhase::Refused:
        return formatSubscriberCount(0);
    case ChannelDetailsPhase::Loaded:
        break;
    }
    // Reached in the Loaded phase alone, and it relies on that phase meaning that a chat is there;
    // a Loaded phase without a value would dereference an empty optional.
    return formatSubscriberCount(loadedDetails()->memberCount);
}

// Loading has its own text; no chat, a chat without a description and an empty description all end
// in the same "no description" text.
QString ChannelProfilePage::descriptionText() const
{
    if (phase() == ChannelDetailsPhase::Loading) {
        return nimbrel::tr(u"loading"_s);
    }
    const std::optional<wire::Chat> &chat = loadedDetails();
    if (chat && chat->description && !chat->description->isEmpty()) {
        return *chat->description;
    }
    return nimbrel::tr(u"gc_no_description"_s);
}

bool ChannelProfilePage::headerCollapsed() const
{
    return m_topBar->isCollapsed();
}

// --- building ------------------------------------------------------------------------------------

void ChannelProfilePage::resizeEvent(QResizeEvent *)
{
    layoutFrame();
}

void ChannelProfilePage::layoutFrame()
{
    // An embedded page uses its full width; otherwise the frame is at most kMaxWidth wide and
    // centred. If that limit were 600, a page 1000 wide would get a frame at x = (1000 - 600) / 2
    // = 200.
    const int width =
        m_presentation == Presentation::Embedded ? this->width() : std::min(this->width(), kMaxWidth);
    m_frame->setGeometry((this->width() - width) / 2, 0, width, height());
    // The scroll area takes the whole frame and the bar is laid over its top, which lets the
    // header's colours run up behind the bar. The header's top margin keeps its content clear of
    // it.
    m_scroll->setGeometry(m_frame->rect());
    m_topBar->setGeometry(0, 0, width, m_topBar->sizeHint().height());
}

// Builds the page's content from scratch for the current theme and language. Colours and
// translated texts are fixed in the widgets when they are made, so changing the palette alone
// would leave the old ones standing.
void ChannelProfilePage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.groupedBackground);
    setPalette(palette);
    // The viewport and the content stay unpainted so that the page's own background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_topBar->setTitle(shownName());
    channelProfilePageClearLayout(m_column);
    // The old header and sections are waiting for deletion and must not be reached through these
    // pointers. The header's inner pointers are replaced by buildHeader() in this same call.
    m_header = nullptr;
    m_sections = nullptr;
    buildHeader();
    m_column->addWidget(m_header);
    m_column->addSpacing(kChannelProfilePageSectionGap);
    m_sections = new QWidget;
    m_sections->setObjectName(u"channelSections"_s);
    auto *sectionColumn = new QVBoxLayout(m_sections);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(0);
    m_column->addWidget(m_sections);
    // Takes up the spare height, so a short page keeps its sections at the top instead of
    // spreading them.
    m_column->addStretch();
    // Fills in what was left open above: the header's colours, the subtitle, the more button's
    // visibility and the sections.
    onDetailsChanged();
}

// Makes the header with a title row and a mute holder that have builders of their own, so a later
// change can redo one of them without the rest. The subtitle stays empty and the background
// transparent until onDetailsChanged() runs.
void ChannelProfilePage::buildHeader()
{
    m_header = new ProfileHeaderBackground({Qt::transparent});
    m_header->setObjectName(u"channelHeader"_s);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kChannelProfilePageSideMargin, kChannelProfilePageTopBarHeight,
                               kChannelProfilePageSideMargin, kChannelProfilePageHeaderBottom);
    column->setSpacing(8);
    const std::optional<wire::Chat> &chat = loadedDetails();
    const QString nicknameColor = chat && chat->nicknameColor ? *chat->nicknameColor : QString();
    // A corner radius of half the size, 50 for an avatar of 100, makes it a circle.
    auto *avatar = new AvatarWidget({.name = shownName(),
                                     .avatar = m_avatar.value_or(QString()),
                                     .id = m_channelId,
                                     .nicknameColor = nicknameColor,
                                     .size = kChannelProfilePageAvatarSize,
                                     .borderRadius = kChannelProfilePageAvatarSize / 2.0});
    avatar->setObjectName(u"channelAvatar"_s);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    m_titleRow = new QWidget;
    m_titleRow->setObjectName(u"channelTitleRow"_s);
    // Constructed on the row, the layout becomes the row's own; buildTitleRow() finds it again
    // through layout().
    new QHBoxLayout(m_titleRow);
    column->addWidget(m_titleRow);
    buildTitleRow();
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(u"channelSubtitle"_s);
    m_subtitle->setFont(pixelFont(kChannelProfilePageSubtitlePx));
    m_subtitle->setStyleSheet(u"color: rgba(255, 255, 255, 0.85);"_s);
    m_subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_subtitle);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    buttons->addStretch();
    // Keeps the mute button's place in the row: the button can be swapped inside the holder while
    // the search button beside it stays as it is.
    m_muteHolder = new QWidget;
    m_muteHolder->setObjectName(u"channelMuteHolder"_s);
    auto *muteLayout = new QHBoxLayout(m_muteHolder);
    muteLayout->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_muteHolder);
    buildMuteButton();
    auto *search =
        new ProfileActionButton(ProfileIcon::Search, nimbrel::tr(u"search"_s), [this] { searchMessages(); });
    search->setObjectName(u"channelSearchButton"_s);
    buttons->addWidget(search);
    buttons->addStretch();
    column->addSpacing(6);
    column->addLayout(buttons);
    m_header->setChild(content);
}

// Runs when the header is built and again when the official channels are known. Before there is a
// header it does nothing, and nothing is lost, as building the header calls it again.
void ChannelProfilePage::buildTitleRow()
{
    if (!m_titleRow) {
        return;
    }
    ++m_titleBuilds;
    // The cast holds because buildHeader() gives this row a QHBoxLayout; another kind of layout
    // there would break it.
    auto *row = static_cast<QHBoxLayout *>(m_titleRow->layout());
    channelProfilePageClearLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // With a matching stretch at the end, this centres the name and badge as one group.
    row->addStretch();
    auto *name = new QLabel;
    name->setObjectName(u"channelName"_s);
    // Without this a QLabel guesses the format, and a name containing markup would be rendered
    // instead of shown as typed.
    name->setTextFormat(Qt::PlainText);
    name->setFont(pixelFont(kChannelProfilePageNamePx, QFont::DemiBold));
    name->setStyleSheet(u"color: white;"_s);
    // QLabel does not shorten its text, so it is cut here. The width is measured with the label's
    // own font, hence after setFont().
    name->setText(QFontMetrics(name->font()).elidedText(shownName(), Qt::ElideRight, kNameWidth));
    row->addWidget(name);
    if (m_officialChats.contains(m_channelId)) {
        auto *badge = new OfficialBadge;
        badge->setObjectName(u"channelOfficialBadge"_s);
        row->addWidget(badge);
    }
    row->addStretch();
}

// Replaces the button in its holder. Icon and text name what a tap will do, not the present state:
// a muted channel gets the unmute button.
void ChannelProfilePage::buildMuteButton()
{
    if (!m_muteHolder) {
        return;
    }
    ++m_muteBuilds;
    channelProfilePageClearLayout(m_muteHolder->layout());
    auto *mute =
        new ProfileActionButton(m_muted ? ProfileIcon::Unmute : ProfileIcon::Mute,
                                nimbrel::tr(m_muted ? u"unmute"_s : u"mute"_s), [this] { toggleMute(); });
    mute->setObjectName(u"channelMuteButton"_s);
    m_muteHolder->layout()->addWidget(mute);
}

// Whatever else changed in the row, the button is rebuilt only when the mute flag differs from the
// one it was built for. A row that disappears counts as not muted.
void ChannelProfilePage::onRowChanged()
{
    const bool muted = m_row && m_row->state() && m_row->state()->isMuted;
    if (muted == m_muted) {
        return;
    }
    m_muted = muted;
    buildMuteButton();
}

void ChannelProfilePage::onDetailsChanged()
{
    const std::optional<wire::Chat> &chat = loadedDetails();
    // Without loaded details the colours come from the channel's id alone; once the chat is there
    // its nickname colour is passed too, so the header may change colour when loading ends.
    const ColorPair pair =
        AvatarPalette::chatHeaderBackground(m_channelId, chat ? chat->nicknameColor : std::nullopt);
    m_topBar->setColors({pair.first, pair.second});
    // The header and subtitle are checked because this can run while they do not exist yet; the
    // bar and the more button are made in the constructor and need no check.
    if (m_header) {
        m_header->setColors({pair.first, pair.second});
    }
    if (m_subtitle) {
        m_subtitle->setText(subtitle());
    }
    m_moreButton->setVisible(offer().moreButton);
    buildSections();
}

// Throws away the sections and makes them all again from the current details, offer and media
// counts. It runs after a change of the details and after the counts arrive; without a container
// it returns, and the next applyTheme() picks up what was stored.
void ChannelProfilePage::buildSections()
{
    if (!m_sections) {
        return;
    }
    QLayout *column = m_sections->layout();
    channelProfilePageClearLayout(column);
    const std::optional<wire::Chat> &chat = loadedDetails();
    const ChannelOffer offer = this->offer();
    QList<QWidget *> sections;

    // Description and username.
    auto *description = new ProfileInfoCell(descriptionText(), nimbrel::tr(u"gc_description"_s));
    description->setObjectName(u"channelDescription"_s);
    // The placeholders only where no cell takes their place: one made and replaced would be lost.
    QWidget *username = nullptr;
    if (chat && chat->username && !chat->username->isEmpty()) {
        username = new ProfileInfoCell(u"@"_s + *chat->username, nimbrel::tr(u"gc_channel_username"_s),
                                       AppTheme::current().brand(), [this] { copyUsername(); });
        username->setObjectName(u"channelUsername"_s);
    } else {
        username = ProfileSection::emptyRow();
    }
    sections.append(new ProfileSection(SectionVariant::Group, {description, username}));

    // Shared media.
    const wire::ChatMediaCounts shown = m_mediaCounts.value_or(wire::ChatMediaCounts{});
    // One row of the media section. The order of the array below is the order on screen, and each
    // row's kind is what the opened list is asked for.
    struct MediaCell {
        ProfileIcon icon;
        const char16_t *title;
        const QString &kind;
        qint64 count;
        const char16_t *objectName;
    };
    const MediaCell cells[] = {
        {ProfileIcon::Photo, u"gc_photos_videos", wire::ChatMediaKind::kMedia, shown.media,
         u"channelMediaPhotos"},
        {ProfileIcon::File, u"gc_files", wire::ChatMediaKind::kFile, shown.file, u"channelMediaFiles"},
        {ProfileIcon::Link, u"gc_links", wire::ChatMediaKind::kLink, shown.link, u"channelMediaLinks"},
        {ProfileIcon::Microphone, u"gc_voice_messages", wire::ChatMediaKind::kVoice, shown.voice,
         u"channelMediaVoice"},
    };
    QList<QWidget *> mediaRows;
    for (const MediaCell &cell : cells) {
        const QString title = nimbrel::tr(QString::fromUtf16(cell.title));
        // A copy for the tap handler to capture: the handler outlives this function, while the
        // array of cells does not.
        const QString kind = cell.kind;
        auto *row = new ProfileCell({.icon = cell.icon,
                                     .iconColor = AppTheme::current().brand(),
                                     .title = title,
                                     .trailing = ProfileCell::countTrailing(cell.count),
                                     .onTap = [this, title, kind] { showMediaList(title, kind); }});
        row->setObjectName(QString::fromUtf16(cell.objectName));
        mediaRows.append(row);
    }
    sections.append(new ProfileSection(SectionVariant::Group, mediaRows));

    // The admins' section.
    if (offer.adminSection && chat) {
        auto *subscribers =
            new ProfileCell({.icon = ProfileIcon::Group,
                             .iconColor = QColor::fromRgba(kProfilesGreen),
                             .title = nimbrel::tr(u"gc_subscribers"_s),
                             .trailing = countThenArrow(formatSubscriberCount(chat->memberCount)),
                             .onTap = [this] { showSubscriberList(); }});
        subscribers->setObjectName(u"channelSubscribers"_s);
        QWidget *requests = nullptr;
        if (offer.subscribeRequestsCell) {
            requests = new ProfileCell({.icon = ProfileIcon::Edit,
                                        .iconColor = QColor::fromRgba(kProfilesOrange),
                                        .title = nimbrel::tr(u"gc_subscribe_requests"_s),
                                        .trailing = ProfileCell::arrowTrailing(),
                                        .onTap = [this] { showJoinRequests(); }});
            requests->setObjectName(u"channelSubscribeRequests"_s);
        } else {
            requests = ProfileSection::emptyRow();
        }
        auto *admin = new ProfileSection(SectionVariant::Group, {subscribers, requests});
        admin->setObjectName(u"channelAdminSection"_s);
        sections.append(admin);
    }

    // Share and report.
    auto *share = new ProfileCell({.icon = ProfileIcon::Share,
                                   .iconColor = AppTheme::current().brand(),
                                   .title = nimbrel::tr(u"gc_share_channel"_s),
                                   .onTap = [this] { shareChannel(); }});
    share->setObjectName(u"channelShare"_s);
    auto *report = new ProfileCell({.title = nimbrel::tr(u"report"_s),
                                    .titleColor = QColor::fromRgba(kProfilesDestructive),
                                    .onTap = [this] { showReportDialog(); }});
    report->setObjectName(u"channelReport"_s);
    sections.append(new ProfileSection(SectionVariant::Group, {share, report}));

    // Subscribe.
    if (offer.subscribeCell) {
        auto *subscribe =
            new ProfileCell({.title = nimbrel::tr(u"gc_subscribe_channel"_s),
                             .titleColor = AppTheme::current().brand(),
                             .onTap = [this] { spawn(kChannelProfilePageArea, subscribeChannel()); }});
        subscribe->setObjectName(u"channelSubscribe"_s);
        auto *section = new ProfileSection(SectionVariant::Group, {subscribe});
        section->setObjectName(u"channelSubscribeSection"_s);
        sections.append(section);
    }

    // Done after all sections are collected, since the optional ones decide which is last. With
    // three sections the first two get 20 below them and the third, where 2 + 1 < 3 fails, gets
    // 40.
    for (int i = 0; i < sections.size(); ++i) {
        column->addWidget(
            inset(sections.at(i), i + 1 < sections.size() ? kChannelProfilePageSectionGap : kLastGap));
    }
}

// --- loading -------------------------------------------------------------------------------------

QCoro::Task<> ChannelProfilePage::loadMediaCounts()
{
    // The pointer turns null if the page is destroyed during the wait. It must be tested before
    // any member is touched, since the coroutine carries on even when the page is gone.
    const QPointer<ChannelProfilePage> self(this);
    auto request = providerContainer().read(chatServiceProvider).getChatMediaCounts(m_channelId);
    const auto reply = co_await request;
    // A failed or empty reply ends here without a message, and the rows keep the counts they have.
    if (!self || !reply.isSuccess() || !reply.data) {
        co_return;
    }
    m_mediaCounts = reply.data;
    buildSections();
}

QCoro::Task<> ChannelProfilePage::loadOfficialChats()
{
    const QPointer<ChannelProfilePage> self(this);
    QCoro::Task<QSet<QString>> loading = providerContainer().read(officialChatsProvider).get();
    QSet<QString> chats = co_await loading;
    if (!self) {
        co_return;
    }
    m_officialChats = std::move(chats);
    // The badge in the title row is the one thing that depends on this set, so the sections are
    // left alone.
    buildTitleRow();
}

// --- actions -------------------------------------------------------------------------------------

void ChannelProfilePage::back()
{
    closeProfileScreen(this, m_presentation);
}

void ChannelProfilePage::showSnack(const QString &text)
{
    SnackBarHost::show(this, SnackBarOptions(text));
}

void ChannelProfilePage::toggleMute()
{
    GlobalHaptics::medium();
    // The page does not change m_muted itself. The button follows when the watched row reports a
    // new state to onRowChanged(), so it does not flip on a tap that changes nothing.
    spawn(kChannelProfilePageArea, providerContainer().read(chatListProvider).toggleMute(m_channelId));
}

void ChannelProfilePage::copyUsername()
{
    // Looked up again at the tap instead of being captured by the cell: the details are empty
    // during a reload, and then nothing is copied.
    const std::optional<wire::Chat> &chat = loadedDetails();
    if (!chat || !chat->username || chat->username->isEmpty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(u"@"_s + *chat->username);
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"gc_channel_username_copied"_s))
                                 .withDuration(kChannelProfilePageUsernameSnackDuration));
}

void ChannelProfilePage::shareChannel()
{
    const std::optional<QString> link = channelShareLink(loadedDetails(), channelLinkPrefix());
    if (!link) {
        // Nothing to share: the clipboard keeps what it held.
        showSnack(nimbrel::tr(u"operation_failed"_s));
        return;
    }
    QGuiApplication::clipboard()->setText(*link);
    showSnack(nimbrel::tr(u"gc_channel_link_copied"_s));
}

void ChannelProfilePage::searchMessages()
{
    pushProfilePage(this, new SearchMessagesPage(m_channelId, shownName(), ProfileVariant::Channel));
}

void ChannelProfilePage::showMediaList(const QString &title, const QString &kind)
{
    pushProfilePage(this, new MediaListPage(m_channelId, title, kind, ProfileVariant::Channel));
}

void ChannelProfilePage::showSubscriberList()
{
    pushProfilePage(this, new SubscriberListPage(m_channelId));
}

void ChannelProfilePage::showJoinRequests()
{
    pushProfilePage(this, new JoinRequestsPage(m_channelId, ChatType::Channel));
}

void ChannelProfilePage::editChannel()
{
    // Opens no page of its own: it sets the desktop profile state to the edit panel. The name goes
    // along as it was given, so a missing one stays missing and the fallback word does not end up
    // as the channel's name.
    providerContainer()
        .read(desktopProfileProvider)
        .set({.type = DesktopPanelType::channelEdit, .id = m_channelId, .name = m_name, .avatar = m_avatar});
}

ProfileActionSheet *ChannelProfilePage::showMoreMenu()
{
    const ChannelOffer offer = this->offer();
    QPointer<ChannelProfilePage> self(this);
    // Turns a member function into a handler that does nothing once the page is gone, as the sheet
    // may call it later. The action's result is dropped, so methods returning a sheet fit as well
    // as those returning nothing.
    const auto entry = [self](auto action) {
        return [self, action] {
            if (self) {
                ((*self).*action)();
            }
        };
    };
    QList<ProfileSheetItem> items;
    if (offer.editEntry) {
        items.append({nimbrel::tr(u"gc_edit_channel"_s), false, entry(&ChannelProfilePage::editChannel)});
    }
    if (offer.unsubscribeEntry) {
        items.append({nimbrel::tr(u"gc_unsubscribe"_s), true, entry(&ChannelProfilePage::showLeaveDialog)});
    }
    if (offer.disbandEntry) {
        items.append(
            {nimbrel::tr(u"gc_dissolve_channel"_s), true, entry(&ChannelProfilePage::showDisbandDialog)});
    }
    // No sheet is opened without entries, so callers have to expect a null result.
    if (items.isEmpty()) {
        return nullptr;
    }
    return showClosingSheet(this, {.items = items, .cancelText = nimbrel::tr(u"cancel"_s)},
                            u"channelMoreSheet"_s);
}

ProfileActionSheet *ChannelProfilePage::showLeaveDialog()
{
    // Leaving starts from the sheet's item, not from this call; closing the sheet by other means
    // sends nothing. The item holds a guarded pointer because the page may be gone by the time it
    // is tapped.
    QPointer<ChannelProfilePage> self(this);
    return showClosingSheet(this,
                            {.title = nimbrel::tr(u"gc_unsubscribe_title"_s, {{u"name", sheetName()}}),
                             .message = nimbrel::tr(u"gc_unsubscribe_message"_s),
                             .items = {{nimbrel::tr(u"gc_unsubscribe"_s), true,
                                        [self] {
                                            if (self) {
                                                spawn(kChannelProfilePageArea, self->leaveChannel());
                                            }
                                        }}},
                             .cancelText = nimbrel::tr(u"cancel"_s)},
                            u"channelLeaveSheet"_s);
}

QCoro::Task<> ChannelProfilePage::leaveChannel()
{
    // Nothing of the page is used after the wait, so no guard is needed here; the same goes for
    // subscribeChannel().
    QCoro::Task<> leaving = leaveChatFromProfile(this, m_channelId);
    co_await leaving;
}

ProfileActionSheet *ChannelProfilePage::showDisbandDialog()
{
    QPointer<ChannelProfilePage> self(this);
    return showClosingSheet(this,
                            {.title = nimbrel::tr(u"gc_dissolve_title"_s, {{u"name", sheetName()}}),
                             .message = nimbrel::tr(u"gc_dissolve_channel_message"_s),
                             .items = {{nimbrel::tr(u"gc_dissolve_channel"_s), true,
                                        [self] {
                                            if (self) {
                                                spawn(kChannelProfilePageArea, self->disbandChannel());
                                            }
                                        }}},
                             .cancelText = nimbrel::tr(u"cancel"_s)},
                            u"channelDisbandSheet"_s);
}

QCoro::Task<> ChannelProfilePage::disbandChannel()
{
    const QPointer<ChannelProfilePage> self(this);
    const std::optional<QString> path = apiPath(u"/chat/%1"_s, {m_channelId});
    // No path could be made from the id, so no request is sent.
    if (!path) {
        co_return;
    }
    auto request = providerContainer().read(apiClientProvider).del(*path);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    // On failure the page stays open and says why, so the user can try again.
    if (!reply.isSuccess()) {
        showSnack(groupRequestFailureText(reply.code, reply.message, u"gc_dissolve_failed"_s));
        co_return;
    }
    // Shown before going home, because the navigation may take this page away and both calls need
    // it.
    showSnack(nimbrel::tr(u"gc_channel_dissolved"_s));
    if (Router *router = AppNavigation::routerOf(this)) {
        router->go(u"/home"_s);
    }
}

QCoro::Task<> ChannelProfilePage::subscribeChannel()
{
    QCoro::Task<> joining = joinChatFromProfile(this, m_channelId, m_name, m_avatar, u"channel"_s,
                                                u"gc_subscribe_request_submitted"_s);
    co_await joining;
}

ProfileActionSheet *ChannelProfilePage::showReportDialog()
{
    QPointer<ChannelProfilePage> self(this);
    QList<ProfileSheetItem> items;
    for (const ReportReason &reason : channelReportReasons()) {
        // The reason's value is stored in the handler itself; a reference to the loop variable
        // would be dead by the time an item is tapped.
        items.append({nimbrel::tr(reason.titleKey), false, [self, value = reason.value] {
                          if (self) {
                              spawn(kChannelProfilePageArea, self->submitReport(value));
                          }
                      }});
    }
    return showClosingSheet(
        this, {.title = nimbrel::tr(u"report"_s), .items = items, .cancelText = nimbrel::tr(u"cancel"_s)},
        u"channelReportSheet"_s);
}

// Takes the reason by value so that the coroutine owns it: the tap handler that started it returns
// long before the reply comes, and a reference could then point at nothing.
QCoro::Task<> ChannelProfilePage::submitReport(QString reason)
{
    const QPointer<ChannelProfilePage> self(this);
    Json body{
        {"target_id", m_channelId}, {"target_type", "channel"}, {"reason", reason}, {"description", ""}};
    auto request = providerContainer().read(apiClientProvider).post(u"/report"_s, std::move(body));
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    if (reply.isSuccess()) {
        showSnack(nimbrel::tr(u"gc_report_submitted"_s));
        co_return;
    }
    // The server's own message is preferred; a missing or empty one gives way to the general
    // failure text.
    showSnack(reply.message && !reply.message->isEmpty() ? *reply.message
                                                         : nimbrel::tr(u"operation_failed"_s));
}

} // namespace nimbrel
