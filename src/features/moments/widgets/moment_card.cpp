/*
 * Builds one moment as a card in a list: author header, text, pictures, topics and a row of like,
 * comment and share buttons. The constructor lays out the parts that the moment has and connects
 * them, while the handlers later work from the card's own m_moment. A click on the card or on the
 * comment button opens the detail page, one on a picture opens the viewer, and one on the avatar
 * or name opens the profile. Like and more are passed on through likeClicked and moreClicked. The
 * card's height depends on its width, so the size policy and heightForWidth have to go together.
 */
#include "features/moments/widgets/moment_card.h"

#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/router/router.h"
#include "core/services/alert_feedback.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "features/moments/models/moment_json.h"
#include "features/moments/pages/moment_detail_page.h"
#include "features/moments/utils/moment_detail_rules.h"
#include "features/moments/widgets/moment_click_area.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "features/moments/widgets/moment_picture_viewer.h"
#include "features/moments/widgets/moment_pictures.h"
#include "features/moments/widgets/moment_topic_chips.h"
#include "features/moments/widgets/moments_colors.h"
#include "shared/navigation/app_navigation.h"
#include "shared/widgets/animated_emoji_text.h"
#include "shared/widgets/avatar_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr int kOuterX = 12; // px from the list's sides
constexpr int kOuterY = 6;  // px from the neighbours
constexpr int kInner = 14;  // px of the text, grid and topics from the card's sides
constexpr double kMomentCardRadius = 16;
constexpr int kMomentCardAvatar = 42;
constexpr int kMomentCardNameFontPx = 15;
constexpr int kMomentCardTimeFontPx = 12;
constexpr int kVisibilityIcon = 13;
constexpr int kMomentCardTextFontPx = 15;
constexpr double kMomentCardTextLineHeight = 1.35;
constexpr int kMediaGap = 6;
constexpr int kMomentCardActionIcon = 20;
constexpr int kActionFontPx = 13;
constexpr int kActionPadX = 12;
constexpr int kActionPadY = 8;
constexpr int kActionGap = 4;

QColor mutedColor(bool dark)
{
    // White at about 54% or black at 45% opacity, so the tone adapts to the ground it is painted
    // on.
    return dark ? QColor(255, 255, 255, 138) : QColor(0, 0, 0, 115);
}

// The count of a button, or none below 1.
QString countLabel(qint64 count)
{
    // An empty label also makes MomentActionButton leave out the gap and shrink to its icon.
    return count >= 1 ? formatMomentCount(count) : QString();
}

// The small sign beside the name for who may see the moment; its colour is read from the theme at
// each paint.
class VisibilityIcon : public QWidget {
public:
    VisibilityIcon(MomentVisibility visibility, QWidget *parent)
        : QWidget(parent)
        , m_visibility(visibility)
    {
        setFixedSize(kVisibilityIcon, kVisibilityIcon);
        setObjectName(u"momentVisibilityIcon"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintMomentGlyph(p, visibilityGlyph(m_visibility), QRectF(rect()), AppTheme::current().secondaryText);
    }

private:
    MomentVisibility m_visibility;
};

} // namespace

// The view is created without a parent, so the caller has to place it in a layout or otherwise own
// it. The text colour is the theme's at the time of the call.
AnimatedEmojiText *makeMomentText(const QString &text, double size, double lineHeight)
{
    auto *view = new AnimatedEmojiText(text);
    TextStyle style;
    style.size = size;
    style.lineHeight = lineHeight;
    style.color = AppTheme::current().textColor;
    view->setTextStyle(style);
    return view;
}

MomentActionButton::MomentActionButton(MomentGlyph glyph, const QString &label, bool active, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_active(active)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // A click on the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

// Changes the button in place, for example when a like turns the heart filled and the count from 9
// to 10. The base class knows only the label, so a change of glyph or colour alone needs the
// explicit update, and a longer label needs updateGeometry so that the layout asks sizeHint again.
void MomentActionButton::setLook(MomentGlyph glyph, const QString &label, bool active)
{
    m_glyph = glyph;
    m_active = active;
    setText(label);
    updateGeometry();
    update();
}

QSize MomentActionButton::sizeHint() const
{
    // Without a label the button is 20 + 2 * 12 = 44 px wide and 20 + 2 * 8 = 36 px high; a label
    // 10 px wide makes it 44 + 4 + 10 = 58 px wide.
    int w = kMomentCardActionIcon + 2 * kActionPadX;
    if (!text().isEmpty()) {
        w += kActionGap + QFontMetrics(pixelFont(kActionFontPx)).horizontalAdvance(text());
    }
    return {w, kMomentCardActionIcon + 2 * kActionPadY};
}

void MomentActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppTheme::current().isDark();
    const QColor color = m_active ? AppTheme::current().colors.error : mutedColor(dark);
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 14));
        // At the hinted height of 36 px a radius of 20 is more than half, so the sides become
        // fully round.
        p.drawRoundedRect(QRectF(rect()), 20, 20);
    }
    const QRectF icon(kActionPadX, (height() - kMomentCardActionIcon) / 2.0, kMomentCardActionIcon,
                      kMomentCardActionIcon);
    paintMomentGlyph(p, m_glyph, icon, color);
    if (!text().isEmpty()) {
        p.setPen(color);
        p.setFont(pixelFont(kActionFontPx));
        // The text starts at 12 + 20 + 4 = 36 px, matching the sum in sizeHint. The right side of
        // a QRectF is exactly x plus width, without the missing pixel of QRect.
        p.drawText(QRectF(icon.right() + kActionGap, 0, width() - icon.right() - kActionGap, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

MomentCard::MomentCard(const Moment &moment, QWidget *parent)
    : QWidget(parent)
    , m_moment(moment)
{
    setObjectName(u"momentCard_%1"_s.arg(moment.id));
    setCursor(Qt::PointingHandCursor);
    const AppTheme &theme = AppTheme::current();
    const bool dark = theme.isDark();

    auto *column = new QVBoxLayout(this);
    // The outer margins lie outside the painted box, so the top 18 px are 6 px of space to the
    // neighbour and 12 px inside the card; at the bottom it is 6 and 4.
    column->setContentsMargins(kOuterX, kOuterY + 12, kOuterX, kOuterY + 4);
    column->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(kInner, 0, 4, 10);
    header->setSpacing(10);
    auto *avatar = new AvatarWidget({.name = moment.userName,
                                     .avatar = moment.userAvatar.value_or(QString()),
                                     .id = moment.userId,
                                     .size = kMomentCardAvatar});
    avatar->setObjectName(u"momentCardAvatar"_s);
    auto *avatarArea = new MomentClickArea;
    avatarArea->setObjectName(u"momentCardAvatarArea"_s);
    auto *avatarBox = new QHBoxLayout(avatarArea);
    avatarBox->setContentsMargins(0, 0, 0, 0);
    avatarBox->addWidget(avatar);
    auto *nameArea = new MomentClickArea;
    nameArea->setObjectName(u"momentCardName"_s);
    auto *nameColumn = new QVBoxLayout(nameArea);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    auto *name = new QLabel(moment.userName);
    name->setFont(pixelFont(kMomentCardNameFontPx, QFont::Bold));
    name->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    nameRow->addWidget(name);
    nameRow->addWidget(new VisibilityIcon(moment.visibility, nameArea));
    nameRow->addStretch();
    nameColumn->addLayout(nameRow);
    auto *time = new QLabel(momentTimeAgo(moment.createdAt));
    time->setObjectName(u"momentCardTime"_s);
    time->setFont(pixelFont(kMomentCardTimeFontPx));
    time->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    nameColumn->addWidget(time);
    auto *more = new MomentGlyphButton(MomentGlyph::More, 20);
    more->setObjectName(u"momentCardMore"_s);
    more->setColor(mutedColor(dark));
    header->addWidget(avatarArea);
    // The stretch gives the name area all the width left over, which pushes the more button to the
    // right edge; the blank strip beside the name thus belongs to the name area.
    header->addWidget(nameArea, 1);
    header->addWidget(more, 0, Qt::AlignTop);
    column->addLayout(header);
    connect(avatarArea, &MomentClickArea::clicked, this, &MomentCard::openUserProfile);
    connect(nameArea, &MomentClickArea::clicked, this, &MomentCard::openUserProfile);
    connect(more, &QAbstractButton::clicked, this, &MomentCard::moreClicked);

    // Text.
    if (!moment.content.isEmpty()) {
        auto *text = makeMomentText(moment.content, kMomentCardTextFontPx, kMomentCardTextLineHeight);
        text->setObjectName(u"momentCardText"_s);
        // Clicks pass through the text to the card, so pressing on the words opens the detail page
        // like pressing on the empty ground.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *textRow = new QHBoxLayout;
        textRow->setContentsMargins(kInner, 0, kInner, 0);
        textRow->addWidget(text);
        column->addLayout(textRow);
        // The gap separates text from pictures, so it is added only when both are there; topics
        // and actions bring their own top margins.
        if (!moment.mediaUrls.isEmpty()) {
            column->addSpacing(kMediaGap);
        }
    }

    // Pictures: every address is drawn as a picture, a video's too.
    if (moment.mediaUrls.size() == 1) {
        // A single picture goes into the column without the inner side margins, so it spans the
        // painted card from side to side at a fixed height; several pictures sit in a grid that
        // keeps the margins.
        m_single = new MomentPicture(moment.mediaUrls.first(), kSingleDecode, 0);
        m_single->setObjectName(u"momentCardSinglePicture"_s);
        m_single->setFixedHeight(kSingleHeight);
        column->addWidget(m_single);
        connect(m_single, &MomentPicture::clicked, this, [this] { openImageViewer(0); });
    } else if (moment.mediaUrls.size() > 1) {
        // Two pictures share one row of two columns; from three on there are three columns, so
        // four pictures make a row of three and a row of one. The number of cells is capped by
        // kMaxCells.
        m_grid = new MomentPictureGrid(moment.mediaUrls, {.columns = moment.mediaUrls.size() == 2 ? 2 : 3,
                                                          .maxCells = kMaxCells,
                                                          .decodeWidth = kCellDecode});
        auto *gridRow = new QHBoxLayout;
        gridRow->setContentsMargins(kInner, 0, kInner, 0);
        gridRow->addWidget(m_grid);
        column->addLayout(gridRow);
        connect(m_grid, &MomentPictureGrid::pictureClicked, this, &MomentCard::openImageViewer);
    }

    // Topics.
    if (!moment.topics.isEmpty()) {
        auto *chips = new MomentTopicChips(moment.topics);
        auto *chipRow = new QHBoxLayout;
        chipRow->setContentsMargins(kInner, 10, kInner, 0);
        chipRow->addWidget(chips);
        column->addLayout(chipRow);
    }

    // Actions.
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(2, 6, 2, 0);
    actions->setSpacing(0);
    // Heart shape, count and active colour come from the moment as it is now. Pressing only emits
    // likeClicked here; setLook is the way to show a new state afterwards.
    m_like = new MomentActionButton(moment.isLiked ? MomentGlyph::HeartFilled : MomentGlyph::Heart,
                                    countLabel(moment.likeCount), moment.isLiked);
    m_like->setObjectName(u"momentCardLike"_s);
    m_comment = new MomentActionButton(MomentGlyph::Comment, countLabel(moment.commentCount), false);
    m_comment->setObjectName(u"momentCardComment"_s);
    m_share = new MomentActionButton(MomentGlyph::Share, countLabel(moment.shareCount), false);
    m_share->setObjectName(u"momentCardShare"_s);
    actions->addWidget(m_like);
    actions->addWidget(m_comment);
    actions->addWidget(m_share);
    actions->addStretch();
    column->addLayout(actions);
    connect(m_like, &QAbstractButton::clicked, this, &MomentCard::likeClicked);
    // The same page as for a click on the card, but with the comment focus asked for.
    connect(m_comment, &QAbstractButton::clicked, this, [this] { openMomentDetail(true); });
    // Nothing is shared: the button only answers the touch.
    connect(m_share, &QAbstractButton::clicked, this, [] { alertFeedback().haptic(HapticKind::Medium); });

    // Layouts ask heightForWidth only of widgets whose policy announces it; without the flag the
    // card would get its plain hint height, whatever the wrapped text needs at the actual width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int MomentCard::heightForWidth(int width) const
{
    // A layout without any height-for-width part answers -1: its plain height then.
    const int height = layout()->totalHeightForWidth(width);
    return height >= 0 ? height : layout()->totalSizeHint().height();
}

QString MomentCard::profileLocation() const
{
    return momentProfileLocation(m_moment.userId, m_moment.userName, m_moment.userAvatar);
}

void MomentCard::openMomentDetail(bool focusComment)
{
    // The page is created only once a navigator is found; without one the click does nothing and
    // no page is left without an owner.
    if (Navigator *root = rootNavigatorKey.currentNavigator()) {
        root->pushPage(createPageRoute(new MomentDetailPage(m_moment, focusComment, Presentation::Standalone),
                                       u"moment_detail"_s));
    }
}

void MomentCard::openImageViewer(int index)
{
    // The whole address list is handed over, not just the cells shown, so pictures beyond the
    // grid's cap are included. The index counts within that list.
    openMomentPictureViewer(this, m_moment.mediaUrls, index, MomentPictureViewer::Style::Viewer);
}

void MomentCard::openUserProfile()
{
    // A card that finds no router ignores the click.
    if (Router *router = AppNavigation::routerOf(this)) {
        router->push(profileLocation());
    }
}

void MomentCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The extra half pixel centres the 1 px border on a pixel row instead of between two: a left
    // edge at 12.5 fills the pixel from 12 to 13, which keeps the line sharp.
    const QRectF box = QRectF(rect()).adjusted(kOuterX + 0.5, kOuterY + 0.5, -kOuterX - 0.5, -kOuterY - 0.5);
    p.setPen(QPen(theme.divider, 1));
    p.setBrush(theme.isDark() ? QColor::fromRgba(kMomentsRaised) : QColor(Qt::white));
    p.drawRoundedRect(box, kMomentCardRadius, kMomentCardRadius);
}

void MomentCard::mousePressEvent(QMouseEvent *event)
{
    // Remembers whether the click began here with the left button; a press of another button
    // clears the mark, so its release opens nothing.
    m_pressed = event->button() == Qt::LeftButton;
    // Accepting keeps the press from travelling on to the parent widgets.
    event->accept();
}

void MomentCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs both a left press on the card and a release still within it, so dragging off
    // before letting go cancels. rect() is the full widget, including the margin around the
    // painted box.
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Opening the page comes last, when the press mark is already cleared and the event settled,
    // so the handler touches no state of the card after the navigation.
    if (click) {
        openMomentDetail(false);
    }
}

} // namespace nimbrel
