/*
 * Shows one moment in full, with its author, media, counts, comments and an input bar with an
 * emoji panel. The widgets are built once in the constructor; after that, like, comment and share
 * numbers flow through shownCounts() into refreshCounts(), and the comment list is redrawn from
 * m_comments by rebuildComments(). Requests run as coroutines, and those that use the page after a
 * wait hold a QPointer to it and stop if it has been deleted meanwhile. Menu actions that change
 * something on the server end in afterAction(), which reports the result and closes the page on
 * success.
 */
#include "features/moments/pages/moment_detail_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/router/router.h"
#include "core/services/alert_feedback.h"
#include "core/services/api/auth_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/conversation/widgets/composer/emoji_picker.h"
#include "features/moments/models/moment_json.h"
#include "features/moments/providers/moment_provider.h"
#include "features/moments/utils/moment_detail_rules.h"
#include "features/moments/utils/moment_menu_rules.h"
#include "features/moments/widgets/moment_action_menu.h"
#include "features/moments/widgets/moment_card.h"
#include "features/moments/widgets/moment_click_area.h"
#include "features/moments/widgets/moment_comment_tile.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "features/moments/widgets/moment_picture_viewer.h"
#include "features/moments/widgets/moment_pictures.h"
#include "features/moments/widgets/moment_screen_close.h"
#include "features/moments/widgets/moment_topic_chips.h"
#include "features/moments/widgets/moment_video_player.h"
#include "features/moments/widgets/moments_colors.h"
#include "shared/navigation/app_navigation.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/animated_emoji_text.h"
#include "shared/widgets/avatar_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr int kMomentDetailPageSide = 16;
constexpr int kMomentDetailPageBarHeight = 52;
constexpr int kMomentDetailPageTitleFontPx = 17;
constexpr int kMomentDetailPageAvatar = 48;
constexpr int kMomentDetailPageNameFontPx = 16;
constexpr int kMomentDetailPageTimeFontPx = 13;
constexpr int kMomentDetailPageTextFontPx = 16;
constexpr double kMomentDetailPageTextLineHeight = 1.6;
constexpr int kSingleRadius = 12;
constexpr double kSingleMaxHeightFactor = 0.75; // a single picture's box, in widths
constexpr int kGridColumns = 3;
constexpr int kSectionFontPx = 15;
constexpr int kEmptyFontPx = 14;
constexpr int kInputFontPx = 15;
constexpr int kInputGlyph = 24;
constexpr auto kMomentDetailPageEmojiSlide = 250ms;
// Minimum width of the delete confirmation as well as of the report dialog, so changing it alters
// both.
constexpr auto kReportDialogWidth = 300;

// One picture across the block's width, its box three quarters as high.
class SinglePicture : public MomentPicture {
public:
    // The vertical policy is Preferred with height-for-width set, so the layout asks
    // heightForWidth() for the height once the width is known. A block 400 px wide gives a box of
    // 300 px.
    SinglePicture(const QString &url, QWidget *parent)
        : MomentPicture(url, MomentDetailPage::kPictureDecode, kSingleRadius, parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(width * kSingleMaxHeightFactor); }
    // Gives the layout a starting size in the same ratio, 360 by 270, before the real width is
    // known.
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }
};

// The label is returned without a parent; the layout the caller adds it to takes care of that. The
// colour is written with its alpha part, so half-transparent theme colours stay so in the style
// sheet.
QLabel *momentDetailPageLabel(const QString &text, int px, const QColor &color,
                              QFont::Weight weight = QFont::Normal)
{
    auto *l = new QLabel(text);
    l->setFont(pixelFont(px, weight));
    l->setStyleSheet(u"color: %1;"_s.arg(color.name(QColor::HexArgb)));
    return l;
}

// The count, or the item's label for 0.
QString countText(qint64 count, const QString &labelKey)
{
    // A count of 12 gives "12"; zero, and a negative number too, falls back to the translated
    // label.
    return count > 0 ? QString::number(count) : nimbrel::tr(labelKey);
}

} // namespace

// Keeps its own copy of the moment, which the methods below only read. The like state and like
// count are copied into separate members because toggleLike() changes them when the feed does not
// hold this moment. The order in the body matters: the watch on the feed and the first
// rebuildComments() both write to widgets that the build methods create.
MomentDetailPage::MomentDetailPage(const Moment &moment, bool focusComment, Presentation presentation,
                                   QWidget *parent)
    : QWidget(parent)
    , m_moment(moment)
    , m_focusComment(focusComment)
    , m_presentation(presentation)
    , m_isLiked(moment.isLiked)
    , m_likeCount(moment.likeCount)
{
    setObjectName(u"momentDetailPage"_s);
    setAutoFillBackground(true);
    const AppTheme &theme = AppTheme::current();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without the bar there is no back button either; in the other presentations the surroundings
    // have to offer the way out.
    if (presentation == Presentation::Standalone) {
        column->addWidget(buildBar());
    }

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"momentDetailScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(u"momentDetailContent"_s);
    content->setAutoFillBackground(false);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 16);
    body->setSpacing(0);
    // Must come before the feed watch below, since it creates the like, comment and share items
    // that refreshCounts() writes to.
    body->addWidget(buildMomentBlock());
    body->addWidget(buildCommentHeader());
    // An empty layout of its own, so rebuildComments() can clear it completely without touching
    // the moment block or the header above.
    m_commentList = new QVBoxLayout;
    m_commentList->setSpacing(0);
    body->addLayout(m_commentList);
    // Takes up the spare height, so a short comment list stays at the top instead of being spread
    // over the viewport.
    body->addStretch();
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Lets eventFilter() see presses on the scrolled content, which close the emoji panel and take
    // the focus from the input.
    content->installEventFilter(this);
    column->addWidget(m_scroll, 1);
    // Added outside the scroll area and without stretch, so the input stays at the bottom while
    // the moment and its comments scroll.
    column->addWidget(buildInput());

    // The feed's copy wins over the one the page was given.
    m_feedWatch = providerContainer().listen(
        momentByIdProvider(moment.id),
        [this](const std::optional<Moment> &copy) {
            // An empty optional means the feed has no such moment, and shownCounts() then falls
            // back to the page's own numbers. The immediate first call also fills the three count
            // items, which are created with empty texts.
            m_feedCopy = copy;
            refreshCounts();
        },
        FireImmediately::Yes);
    rebuildComments();
    // Runs on its own, so the page can be shown before the comments have arrived.
    spawn(u"Moment", loadComments());
}

MomentDetailPage::~MomentDetailPage() = default;

QWidget *MomentDetailPage::buildBar()
{
    const AppTheme &theme = AppTheme::current();
    auto *bar = new QWidget;
    bar->setObjectName(u"momentDetailBar"_s);
    bar->setFixedHeight(kMomentDetailPageBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    auto *back = new MomentGlyphButton(MomentGlyph::Previous, 22);
    back->setObjectName(u"momentDetailBack"_s);
    back->setColor(theme.textColor);
    connect(back, &QAbstractButton::clicked, this, &MomentDetailPage::closePage);
    auto *title = momentDetailPageLabel(nimbrel::tr(u"moment_detail"_s), kMomentDetailPageTitleFontPx,
                                        theme.textColor, QFont::DemiBold);
    title->setObjectName(u"momentDetailTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    row->addWidget(back);
    row->addWidget(title, 1);
    // Balances the back button on the left with an equal gap on the right; otherwise the centred
    // title would sit half a button's width too far to the right.
    row->addSpacing(back->sizeHint().width());
    return bar;
}

// Stacks the author row, text, media, topics and counts. Parts the moment lacks are not created at
// all, because even an empty widget would add another 12 px of column spacing. The media and
// counts come from buildMedia() and buildCountsRow().
QWidget *MomentDetailPage::buildMomentBlock()
{
    const AppTheme &theme = AppTheme::current();
    auto *block = new QWidget;
    block->setObjectName(u"momentDetailBlock"_s);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(kMomentDetailPageSide, 14, kMomentDetailPageSide, 8);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    // Avatar and name share one click area, so a click on either opens the author's profile.
    auto *author = new MomentClickArea;
    author->setObjectName(u"momentDetailAuthor"_s);
    author->setCursor(Qt::PointingHandCursor);
    auto *authorRow = new QHBoxLayout(author);
    authorRow->setContentsMargins(0, 0, 0, 0);
    authorRow->setSpacing(12);
    authorRow->addWidget(new AvatarWidget({.name = m_moment.userName,
                                           .avatar = m_moment.userAvatar.value_or(QString()),
                                           .id = m_moment.userId,
                                           .size = kMomentDetailPageAvatar}));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(momentDetailPageLabel(m_moment.userName, kMomentDetailPageNameFontPx, theme.textColor,
                                           QFont::DemiBold));
    names->addWidget(momentDetailPageLabel(momentTimeAgo(m_moment.createdAt), kMomentDetailPageTimeFontPx,
                                           theme.secondaryText));
    authorRow->addLayout(names);
    header->addWidget(author);
    header->addStretch();
    m_more = new MomentGlyphButton(MomentGlyph::More, 22);
    m_more->setObjectName(u"momentDetailMore"_s);
    m_more->setColor(theme.secondaryText);
    // The menu opens from eventFilter() on the press rather than from a clicked signal, because it
    // needs the position of the press.
    m_more->installEventFilter(this);
    header->addWidget(m_more, 0, Qt::AlignTop);
    column->addLayout(header);
    connect(author, &MomentClickArea::clicked, this, [this] { openUserProfile(m_moment.userId); });

    if (!m_moment.content.isEmpty()) {
        auto *text =
            makeMomentText(m_moment.content, kMomentDetailPageTextFontPx, kMomentDetailPageTextLineHeight);
        text->setObjectName(u"momentDetailText"_s);
        column->addWidget(text);
    }
    if (!m_moment.mediaUrls.isEmpty()) {
        m_media = buildMedia();
        column->addWidget(m_media);
    }
    if (!m_moment.topics.isEmpty()) {
        column->addWidget(new MomentTopicChips(m_moment.topics));
    }
    column->addWidget(buildCountsRow());
    return block;
}

// Chooses the widget by content type first and number of addresses second: a video plays the first
// address, a single picture gets the wide box, and several go into a grid of three columns. Five
// pictures thus fill one row of three and one of two. The list must not be empty, since first()
// requires an element; buildMomentBlock() checks that before calling.
QWidget *MomentDetailPage::buildMedia()
{
    if (m_moment.contentType == MomentContentType::Video) {
        return new MomentVideoPlayer(m_moment.mediaUrls.first(), m_moment.videoThumbnail);
    }
    if (m_moment.mediaUrls.size() == 1) {
        auto *picture = new SinglePicture(m_moment.mediaUrls.first(), nullptr);
        picture->setObjectName(u"momentDetailSinglePicture"_s);
        connect(picture, &MomentPicture::clicked, this, [this] { openImagePreview(0); });
        return picture;
    }
    auto *grid =
        new MomentPictureGrid(m_moment.mediaUrls, {.columns = kGridColumns, .decodeWidth = kPictureDecode});
    // The grid is built from the same list that openImagePreview() hands to the viewer, so its
    // index can be passed on unchanged.
    connect(grid, &MomentPictureGrid::pictureClicked, this, &MomentDetailPage::openImagePreview);
    return grid;
}

// Creates the items with empty texts; refreshCounts() supplies the texts and the heart's look.
// Only the like item reacts to clicks.
QWidget *MomentDetailPage::buildCountsRow()
{
    auto *row = new QWidget;
    row->setObjectName(u"momentDetailCounts"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0); // the items' own padding keeps them 24 px apart
    m_likeItem = new MomentActionButton(MomentGlyph::Heart, QString(), false);
    m_likeItem->setObjectName(u"momentDetailLike"_s);
    m_commentItem = new MomentActionButton(MomentGlyph::Comment, QString(), false);
    m_commentItem->setObjectName(u"momentDetailCommentCount"_s);
    // The comment and share items just display numbers. Being transparent to the mouse, they let a
    // press through to the widgets beneath, so it counts as a press on the page.
    m_commentItem->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_shareItem = new MomentActionButton(MomentGlyph::Share, QString(), false);
    m_shareItem->setObjectName(u"momentDetailShareCount"_s);
    m_shareItem->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_likeItem);
    layout->addWidget(m_commentItem);
    layout->addWidget(m_shareItem);
    layout->addStretch();
    connect(m_likeItem, &QAbstractButton::clicked, this, [this] { spawn(u"Moment", toggleLike()); });
    return row;
}

QWidget *MomentDetailPage::buildCommentHeader()
{
    const AppTheme &theme = AppTheme::current();
    auto *header = new QWidget;
    header->setObjectName(u"momentDetailCommentHeader"_s);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(kMomentDetailPageSide, 12, kMomentDetailPageSide, 4);
    row->setSpacing(6);
    // An action button without text serves as a plain icon here, hence no mouse input and a fixed
    // width of 24 px.
    auto *icon = new MomentActionButton(MomentGlyph::Comment, QString(), false);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setFixedWidth(24);
    row->addWidget(icon);
    row->addWidget(
        momentDetailPageLabel(nimbrel::tr(u"comment"_s), kSectionFontPx, theme.textColor, QFont::DemiBold));
    // Shows the number of comments held in m_comments, set by rebuildComments(). It is separate
    // from the count in the moment's row, which comes from shownCounts().
    m_commentCount = momentDetailPageLabel(u"0"_s, 12, theme.secondaryText);
    m_commentCount->setObjectName(u"momentDetailCommentPill"_s);
    // Replaces the style sheet set by the label helper, so the text colour has to be given again
    // along with the pill's background.
    m_commentCount->setStyleSheet(u"color: %1; background: %2; border-radius: 9px; padding: 1px 8px;"_s.arg(
        theme.secondaryText.name(), theme.inputFill.name()));
    row->addWidget(m_commentCount);
    row->addStretch();
    return header;
}

// Builds the input row and, under it, the emoji box that slides open. Enter and the send button
// both lead to sendComment(), so its checks cover either way of sending.
QWidget *MomentDetailPage::buildInput()
{
    const AppTheme &theme = AppTheme::current();
    auto *box = new QWidget;
    box->setObjectName(u"momentDetailInputBar"_s);
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, theme.isDark() ? QColor::fromRgba(kMomentsRaised) : QColor(Qt::white));
    box->setPalette(pal);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: %1;"_s.arg(theme.divider.name(QColor::HexArgb)));
    column->addWidget(line);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 8, 8, 12);
    row->setSpacing(6);
    m_emojiToggle = new MomentGlyphButton(MomentGlyph::Emoji, kInputGlyph);
    m_emojiToggle->setObjectName(u"momentDetailEmojiToggle"_s);
    m_emojiToggle->setColor(theme.secondaryText);
    connect(m_emojiToggle, &QAbstractButton::clicked, this, &MomentDetailPage::toggleEmojiPanel);
    m_input = new QLineEdit;
    m_input->setObjectName(u"momentDetailInput"_s);
    m_input->setPlaceholderText(nimbrel::tr(u"write_comment"_s));
    m_input->setFont(pixelFont(kInputFontPx));
    m_input->setMinimumHeight(36);
    m_input->setStyleSheet(
        u"QLineEdit { background: %1; color: %2; border: none; border-radius: 18px; padding: 0 14px; }"_s.arg(
            theme.inputFill.name(QColor::HexArgb), theme.textColor.name()));
    // A press in the field has to close the emoji panel, and eventFilter() is where that press is
    // seen.
    m_input->installEventFilter(this);
    connect(m_input, &QLineEdit::returnPressed, this, [this] { spawn(u"Moment", sendComment()); });
    m_send = new MomentGlyphButton(MomentGlyph::Send, kInputGlyph);
    m_send->setObjectName(u"momentDetailSend"_s);
    m_send->setColor(theme.brand());
    connect(m_send, &QAbstractButton::clicked, this, [this] { spawn(u"Moment", sendComment()); });
    // A child of the send button but in no layout, so refreshSendButton() places it by hand. It
    // stays hidden until a comment is on its way.
    m_sendSpinner = new ProgressSpinner(20, m_send);
    m_sendSpinner->setObjectName(u"momentDetailSendSpinner"_s);
    m_sendSpinner->setColor(theme.brand());
    m_sendSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sendSpinner->hide();
    row->addWidget(m_emojiToggle);
    row->addWidget(m_input, 1);
    row->addWidget(m_send);
    column->addLayout(row);

    m_emojiBox = new QWidget;
    m_emojiBox->setObjectName(u"momentDetailEmojiBox"_s);
    // A maximum height of 0 keeps the panel closed although the picker inside has its full height;
    // the slide animation raises and lowers this limit.
    m_emojiBox->setMaximumHeight(0);
    auto *emojiLayout = new QVBoxLayout(m_emojiBox);
    emojiLayout->setContentsMargins(0, 0, 0, 0);
    m_emojiPicker =
        new EmojiPicker([this](const QString &emoji) { insertEmoji(emoji); }, {}, kEmojiPanelHeight);
    emojiLayout->addWidget(m_emojiPicker);
    column->addWidget(m_emojiBox);
    m_emojiSlide = new AnimationController(kMomentDetailPageEmojiSlide, this);
    m_emojiSlide->setCurve(QEasingCurve::OutCubic);
    // The limit follows the eased value: at 0.5 the box may take half of kEmojiPanelHeight, at 1
    // all of it. The box grows in the column, so the scroll area above gives up the same height.
    connect(m_emojiSlide, &AnimationController::valueChanged, this,
            [this] { m_emojiBox->setMaximumHeight(int(kEmojiPanelHeight * m_emojiSlide->curvedValue())); });
    return box;
}

QAbstractButton *MomentDetailPage::sendButton() const
{
    return m_send;
}

QAbstractButton *MomentDetailPage::emojiToggle() const
{
    return m_emojiToggle;
}

QAbstractButton *MomentDetailPage::likeItem() const
{
    return m_likeItem;
}

QAbstractButton *MomentDetailPage::moreButton() const
{
    return m_more;
}

// Takes all four values from one source, either the feed's copy or the page's own, and never mixes
// them. Use this rather than the members when showing numbers, since m_isLiked and m_likeCount do
// not follow the feed.
MomentDetailPage::Counts MomentDetailPage::shownCounts() const
{
    if (m_feedCopy) {
        return {m_feedCopy->isLiked, m_feedCopy->likeCount, m_feedCopy->commentCount, m_feedCopy->shareCount};
    }
    return {m_isLiked, m_likeCount, m_moment.commentCount, m_moment.shareCount};
}

// Has to run after each change to the feed's copy or to the page's own like values; nothing else
// updates the three items.
void MomentDetailPage::refreshCounts()
{
    const Counts counts = shownCounts();
    m_likeItem->setLook(counts.liked ? MomentGlyph::HeartFilled : MomentGlyph::Heart,
                        countText(counts.likes, u"mo_likes_label"_s), counts.liked);
    m_commentItem->setLook(MomentGlyph::Comment, countText(counts.comments, u"comment"_s), false);
    m_shareItem->setLook(MomentGlyph::Share, countText(counts.shares, u"share"_s), false);
}

// Shows the spinner, waits for the comments and then replaces the whole list. m_loading is set
// before the first rebuild and cleared before the second, because rebuildComments() chooses
// between spinner and list by that flag.
QCoro::Task<> MomentDetailPage::loadComments()
{
    const QPointer<MomentDetailPage> self(this);
    m_loading = true;
    rebuildComments();
    auto loading = providerContainer().read(momentProvider).getComments(m_moment.id);
    QList<Comment> comments = co_await loading;
    // The page may have been closed during the wait. From here on members may be used only if the
    // pointer still holds.
    if (!self) {
        co_return;
    }
    m_comments = std::move(comments);
    m_loading = false;
    rebuildComments();
}

// Empties the list and fills it again with one of three states: the spinner while loading, a hint
// when there are no comments, or one tile for each comment in the order of m_comments.
void MomentDetailPage::rebuildComments()
{
    while (QLayoutItem *item = m_commentList->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once so that old and new entries are not seen together, since
            // deleteLater() removes the widget only when control returns to the event loop.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller. Spacers, such as the one below the spinner,
        // have no widget and are freed here alone.
        delete item;
    }
    m_commentCount->setText(QString::number(m_comments.size()));
    const AppTheme &theme = AppTheme::current();
    // Checked before the empty case, otherwise the first load would say there are no comments
    // while they are still on their way.
    if (m_loading) {
        auto *spinner = new ProgressSpinner(28);
        spinner->setObjectName(u"momentDetailCommentsLoading"_s);
        spinner->setColor(theme.brand());
        m_commentList->addWidget(spinner, 0, Qt::AlignHCenter);
        m_commentList->addSpacing(24);
        return;
    }
    if (m_comments.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(u"momentDetailNoComments"_s);
        auto *column = new QVBoxLayout(empty);
        column->setContentsMargins(0, 24, 0, 24);
        auto *icon = new MomentActionButton(MomentGlyph::Comment, QString(), false);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto *title =
            momentDetailPageLabel(nimbrel::tr(u"mo_no_comments"_s), kEmptyFontPx, theme.secondaryText);
        auto *hint = momentDetailPageLabel(nimbrel::tr(u"mo_be_first_comment"_s), kEmptyFontPx - 1,
                                           theme.secondaryText);
        column->addWidget(title, 0, Qt::AlignHCenter);
        column->addWidget(hint, 0, Qt::AlignHCenter);
        m_commentList->addWidget(empty);
        return;
    }
    for (const Comment &comment : m_comments) {
        auto *tile = new MomentCommentTile(comment);
        connect(tile, &MomentCommentTile::profileRequested, this, &MomentDetailPage::openUserProfile);
        m_commentList->addWidget(tile);
    }
}

void MomentDetailPage::refreshSendButton()
{
    // Centres the 20 px spinner in the button's present size: in a button 40 px wide it starts at
    // x = 10. This is worked out on each call because no layout moves the spinner along with the
    // button.
    m_sendSpinner->setGeometry((m_send->width() - 20) / 2, (m_send->height() - 20) / 2, 20, 20);
    m_sendSpinner->setVisible(m_sending);
    m_send->setGlyph(MomentGlyph::Send);
    // While sending, the glyph turns transparent instead of the button being hidden, so the button
    // keeps its place and the spinner, its child, stays visible.
    m_send->setColor(m_sending ? Qt::transparent : AppTheme::current().brand());
}

// Clears the input at once and sends the text copied from it. On success the new comment goes to
// the top of the list without a reload; on failure the text is put back. m_sending is set before
// the wait, so a second Enter or click meanwhile does nothing.
QCoro::Task<> MomentDetailPage::sendComment()
{
    const QString text = m_input->text();
    // Blanks are sent as typed: only an empty input or a comment on its way stops here.
    if (text.isEmpty() || m_sending) {
        co_return;
    }
    alertFeedback().haptic(HapticKind::Medium);
    m_sending = true;
    refreshSendButton();
    m_input->clear();
    const QPointer<MomentDetailPage> self(this);
    auto adding = providerContainer().read(momentProvider).addComment(m_moment.id, text);
    const std::optional<Comment> comment = co_await adding;
    if (!self) {
        co_return;
    }
    m_sending = false;
    refreshSendButton();
    if (!comment) {
        // What was typed meanwhile stays, after the text that failed.
        m_input->setText(text + m_input->text());
        // If "hello" failed while " you" was typed, the field now holds "hello you" with the caret
        // at 9, ready to be sent again.
        m_input->setCursorPosition(int(m_input->text().size()));
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"mo_comment_failed"_s)));
        co_return;
    }
    m_comments.prepend(*comment);
    rebuildComments();
    m_input->clearFocus();
}

// Takes one of two ways. A moment the feed holds is toggled there, and its new state comes back
// through the watch set up in the constructor. For any other moment the page asks for the toggle
// itself and keeps the result in m_isLiked and m_likeCount.
QCoro::Task<> MomentDetailPage::toggleLike()
{
    if (m_liking) {
        co_return;
    }
    alertFeedback().haptic(HapticKind::Selection);
    m_liking = true;
    MomentNotifier &feed = providerContainer().read(momentProvider);
    const QPointer<MomentDetailPage> self(this);
    if (feed.momentById(m_moment.id)) {
        spawn(u"Moment", feed.toggleLike(m_moment.id));
    } else {
        auto liking = feed.toggleLikeWithState(m_moment.id, m_isLiked);
        const bool liked = co_await liking;
        if (!self) {
            co_return;
        }
        // The count moves only if the state really changed: from not liked with 4 likes, an answer
        // of liked gives 5, while an unchanged answer leaves 4.
        if (liked != m_isLiked) {
            m_isLiked = liked;
            m_likeCount += liked ? 1 : -1;
            refreshCounts();
        }
    }
    m_liking = false;
}

// Puts the emoji at the caret or in place of the selection. With "bc" selected in "abcd" the range
// is 1 to 3; with no selection and the caret at 2 it is 2 to 2, a plain insertion.
void MomentDetailPage::insertEmoji(const QString &emoji)
{
    const bool selected = m_input->hasSelectedText();
    const int start = selected ? m_input->selectionStart() : m_input->cursorPosition();
    const int end = selected ? m_input->selectionEnd() : start;
    // Qualified with the namespace because this method has the same name and would hide the free
    // function.
    const EmojiInsertion done = nimbrel::insertEmoji(m_input->text(), start, end, emoji);
    m_input->setText(done.text);
    // Must follow setText(), which moves the caret to the end. The position comes from the helper,
    // as an emoji can take more than one QChar.
    m_input->setCursorPosition(done.caret);
}

// Flips the state and lets the glyph and the animation follow it. Opening takes the focus from the
// input first, so panel and text field are not active together; the button then shows a keyboard
// as the way back.
void MomentDetailPage::toggleEmojiPanel()
{
    if (!m_emojiShown) {
        m_input->clearFocus();
    }
    m_emojiShown = !m_emojiShown;
    m_emojiToggle->setGlyph(m_emojiShown ? MomentGlyph::Keyboard : MomentGlyph::Emoji);
    if (m_emojiShown) {
        m_emojiSlide->forward();
    } else {
        m_emojiSlide->reverse();
    }
}

void MomentDetailPage::hideEmojiPanel()
{
    // Without this check a call with the panel closed would open it, since toggleEmojiPanel() only
    // flips the state. It makes the method harmless to call on each press.
    if (m_emojiShown) {
        toggleEmojiPanel();
    }
}

void MomentDetailPage::openImagePreview(int index)
{
    openMomentPictureViewer(this, m_moment.mediaUrls, index, MomentPictureViewer::Style::Preview);
}

// Serves the author row and the comment tiles. An empty id, or a page for which no router is
// found, leaves the click without effect.
void MomentDetailPage::openUserProfile(const QString &userId)
{
    if (userId.isEmpty()) {
        return;
    }
    if (Router *router = AppNavigation::routerOf(this)) {
        router->push(momentUserPath(userId));
    }
}

void MomentDetailPage::closePage()
{
    closeMomentScreen(this, m_presentation);
}

void MomentDetailPage::showSnack(const QString &text)
{
    SnackBarHost::show(this, SnackBarOptions(text).fixed());
}

// Expects the position in the window's coordinates, as eventFilter() maps it. Whether the moment
// belongs to the signed-in user is passed to the menu. An empty result ends here without any
// action.
QCoro::Task<> MomentDetailPage::openMenu(QPoint pressInWindow)
{
    alertFeedback().haptic(HapticKind::Medium);
    const bool own = isOwnMoment(m_moment, providerContainer().read(authServiceProvider).state().user);
    const QPointer<MomentDetailPage> self(this);
    auto choosing = showMomentActionMenu(this, pressInWindow, own);
    const QString action = co_await choosing;
    if (!self || action.isEmpty()) {
        co_return;
    }
    auto step15 = handleMenuAction(action);
    co_await step15;
}

// Common end of the menu actions: waits for the request, then either shows the failure and stays,
// or shows the success and closes the page. The texts are taken by value because the coroutine
// needs them after the wait. Since the page may go away in closePage(), callers must not use its
// members after awaiting this.
QCoro::Task<> MomentDetailPage::afterAction(QCoro::Task<bool> request, QString doneText, QString failedText)
{
    const QPointer<MomentDetailPage> self(this);
    const bool done = co_await request;
    if (!self) {
        co_return;
    }
    if (!done) {
        showSnack(failedText);
        co_return;
    }
    // Comes before closePage() because the snack bar is requested through this page.
    showSnack(doneText);
    closePage();
}

// Maps the chosen id to its request; an id not listed here does nothing. Deleting and reporting
// ask the user first in a dialog, while the others start their request at once.
QCoro::Task<> MomentDetailPage::handleMenuAction(QString actionId)
{
    MomentNotifier &feed = providerContainer().read(momentProvider);
    const QString failed = nimbrel::tr(u"operation_failed"_s);
    if (actionId == moment_action::kPrivate) {
        auto step16 =
            afterAction(feed.setPrivate(m_moment.id), nimbrel::tr(u"mo_set_private_done"_s), failed);
        co_await step16;
    } else if (actionId == moment_action::kDelete) {
        auto step17 = confirmDelete();
        co_await step17;
    } else if (actionId == moment_action::kHide) {
        auto step18 = afterAction(feed.blockMoment(m_moment.id), nimbrel::tr(u"mo_moment_hidden"_s), failed);
        co_await step18;
    } else if (actionId == moment_action::kBlock) {
        auto blocking =
            afterAction(feed.blockUser(m_moment.userId),
                        nimbrel::tr(u"mo_user_blocked"_s, {{u"name", m_moment.userName}}), failed);
        co_await blocking;
    } else if (actionId == moment_action::kReport) {
        auto step19 = showReportDialog();
        co_await step19;
    }
}

// Builds the dialog, waits for its answer and deletes the moment only after a yes. The buttons do
// no more than close the dialog with a value; the request is made here, after the wait.
QCoro::Task<> MomentDetailPage::confirmDelete()
{
    const AppTheme &theme = AppTheme::current();
    auto *body = new QWidget;
    body->setObjectName(u"momentDeleteDialog"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    column->addWidget(
        momentDetailPageLabel(nimbrel::tr(u"confirm_delete_title"_s), 17, theme.textColor, QFont::DemiBold));
    auto *text = momentDetailPageLabel(nimbrel::tr(u"mo_delete_moment_confirm"_s), 14, theme.secondaryText);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(nimbrel::tr(u"cancel"_s));
    cancel->setObjectName(u"momentDeleteCancel"_s);
    auto *remove = new QPushButton(nimbrel::tr(u"delete"_s));
    remove->setObjectName(u"momentDeleteConfirm"_s);
    for (QPushButton *b : {cancel, remove}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(pixelFont(15, QFont::Medium));
    }
    cancel->setStyleSheet(
        u"QPushButton { color: %1; border: none; padding: 6px 12px; }"_s.arg(theme.brand().name()));
    remove->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 6px 12px; }"_s.arg(
        AppTheme::current().colors.error.name()));
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    column->addLayout(buttons);
    body->setMinimumWidth(kReportDialogWidth);
    // Closes without a value. An invalid QVariant reads as false in toBool(), so cancelling ends
    // like any other answer that is not true.
    connect(cancel, &QPushButton::clicked, body, [body] {
        if (ModalRoute *route = ModalRoute::of(body)) {
            route->close();
        }
    });
    connect(remove, &QPushButton::clicked, body, [body] {
        if (ModalRoute *route = ModalRoute::of(body)) {
            route->close(true);
        }
    });
    const QPointer<MomentDetailPage> self(this);
    auto showing = showDialog(this, body);
    const QVariant answer = co_await showing;
    if (!self || !answer.toBool()) {
        co_return;
    }
    auto step20 = afterAction(providerContainer().read(momentProvider).deleteMoment(m_moment.id),
                              nimbrel::tr(u"mo_moment_deleted"_s), nimbrel::tr(u"mo_delete_failed"_s));
    co_await step20;
}

// Offers one option for each reason key, plus cancel. Every reason closes the dialog with the same
// true, so the answer tells that a report was wanted but not which reason was picked.
QCoro::Task<> MomentDetailPage::showReportDialog()
{
    const AppTheme &theme = AppTheme::current();
    auto *body = new QWidget;
    body->setObjectName(u"momentReportDialog"_s);
    body->setMinimumWidth(kReportDialogWidth);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 18, 20, 10);
    column->setSpacing(0);
    auto *title =
        momentDetailPageLabel(nimbrel::tr(u"mo_report_moment"_s), 17, theme.textColor, QFont::DemiBold);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(8);
    const QList<QString> reasons = momentReportReasonKeys();
    for (int i = 0; i < reasons.size(); ++i) {
        auto *option = new MomentReportOption(nimbrel::tr(reasons[i]), theme.isDark());
        option->setObjectName(u"momentReportReason_%1"_s.arg(i));
        connect(option, &QAbstractButton::clicked, body, [body] {
            if (ModalRoute *route = ModalRoute::of(body)) {
                route->close(true);
            }
        });
        column->addWidget(option);
    }
    auto *cancel = new QPushButton(nimbrel::tr(u"cancel"_s));
    cancel->setObjectName(u"momentReportCancel"_s);
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(
        u"QPushButton { color: %1; border: none; padding: 10px; }"_s.arg(theme.secondaryText.name()));
    connect(cancel, &QPushButton::clicked, body, [body] {
        if (ModalRoute *route = ModalRoute::of(body)) {
            route->close();
        }
    });
    column->addWidget(cancel);
    const QPointer<MomentDetailPage> self(this);
    auto showing = showDialog(this, body);
    const QVariant answer = co_await showing;
    if (!self || !answer.toBool()) {
        co_return;
    }
    auto step21 = submitReport();
    co_await step21;
}

QCoro::Task<> MomentDetailPage::submitReport()
{
    // The reason is not sent: there is no call for it. The report hides the moment and is
    // acknowledged only once that succeeded.
    auto step22 = afterAction(providerContainer().read(momentProvider).blockMoment(m_moment.id),
                              nimbrel::tr(u"mo_report_submitted"_s), nimbrel::tr(u"operation_failed"_s));
    co_await step22;
}

// Reached by presses that no child widget has accepted. It may run for a press eventFilter() has
// already handled; closing a closed panel and clearing an absent focus change nothing.
void MomentDetailPage::mousePressEvent(QMouseEvent *event)
{
    hideEmojiPanel();
    m_input->clearFocus();
    QWidget::mousePressEvent(event);
}

void MomentDetailPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asks for the focus on the first show only. Without m_focusAsked, each return to the page
    // would pull the focus back into the input.
    if (m_focusComment && !m_focusAsked) {
        m_focusAsked = true;
        // Delayed until the event loop runs again, so the focus is set after the show event has
        // been dealt with.
        Timer::singleShot(0ms, this, [this] { m_input->setFocus(Qt::OtherFocusReason); });
    }
}

// Watches three widgets: the input, the more button and the scrolled content. Only a left press on
// the more button is swallowed; other events go on to their widget, so a press in the input still
// places the caret after closing the panel.
bool MomentDetailPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::MouseButtonPress) {
        hideEmojiPanel();
    } else if (watched == m_more && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton) {
            // The press position is relative to the button, while openMenu() wants it relative to
            // the window. With the button at (300, 60) in the window, a press at (5, 8) becomes
            // (305, 68).
            spawn(u"Moment", openMenu(m_more->mapTo(window(), press->position().toPoint())));
            return true;
        }
    } else if (watched == m_scroll->widget() && event->type() == QEvent::MouseButtonPress) {
        hideEmojiPanel();
        m_input->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace nimbrel
