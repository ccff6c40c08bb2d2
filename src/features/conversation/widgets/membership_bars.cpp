/*
 * Draws the strips that surround a conversation's messages: a bar in the composer's place, a
 * friend banner and a join request bar. Each starts hidden, takes its state through one setter
 * that also governs its visibility, and reports clicks as signals, leaving the action to the
 * receiver. They share the icon drawing and strip colours at the top. The friend banner animates
 * its height, while the other two appear at once. MembershipBar paints through a cache, so
 * whatever changes its content has to invalidate that cache.
 */
#include "features/conversation/widgets/membership_bars.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/conversation/widgets/conversation_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr double kStripOpacity = 0.94;
constexpr int kBarIcon = 18;                  // px, muted and dissolved
constexpr int kMembershipBarsActionIcon = 22; // px, join and pending
constexpr int kBannerIcon = 20;               // px
constexpr int kMembershipBarsIconGap = 8;     // px
constexpr int kBannerGap = 10;                // px
constexpr int kBarTextPx = 15;
constexpr int kActionTextPx = 17;
constexpr double kBannerTextPx = 13.5;
constexpr int kJoinRequestTextPx = 14;
constexpr int kBannerButtonRadius = 15; // px
constexpr int kBannerButtonHeight = 30; // px
constexpr int kBannerButtonTextPx = 13;
constexpr int kHorizontalPadding = 16; // px

enum class Icon { MutedSpeaker, NoEntry, Add, Hourglass, FriendAdd, PersonCheck, Chevron };

// Draws each icon from lines placed at fractions of the box, so one description serves every size.
// The box width scales both directions, so callers pass square boxes. The painter's state is
// restored at the end.
void paintIcon(QPainter &p, Icon icon, const QRectF &box, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = box.width();
    // The stroke grows with the icon but stays at least 1.5 px: 18 px gives 1.5, 22 px about 1.8,
    // and 16 px is raised to 1.5.
    p.setPen(QPen(color, std::max(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    // Maps fractions to painter coordinates: in a 20 px box whose left edge is at 10, x = 0.5
    // becomes 20.
    const auto at = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    switch (icon) {
    case Icon::MutedSpeaker: {
        QPainterPath speaker;
        speaker.moveTo(at(0.12, 0.38));
        speaker.lineTo(at(0.3, 0.38));
        speaker.lineTo(at(0.52, 0.18));
        speaker.lineTo(at(0.52, 0.82));
        speaker.lineTo(at(0.3, 0.62));
        speaker.lineTo(at(0.12, 0.62));
        speaker.closeSubpath();
        p.drawPath(speaker);
        p.drawLine(at(0.66, 0.36), at(0.9, 0.64));
        p.drawLine(at(0.9, 0.36), at(0.66, 0.64));
        break;
    }
    case Icon::NoEntry:
        p.drawEllipse(c, s * 0.42, s * 0.42);
        p.drawLine(at(0.3, 0.5), at(0.7, 0.5));
        break;
    case Icon::Add:
        p.drawEllipse(c, s * 0.42, s * 0.42);
        p.drawLine(at(0.5, 0.3), at(0.5, 0.7));
        p.drawLine(at(0.3, 0.5), at(0.7, 0.5));
        break;
    case Icon::Hourglass:
        p.drawLine(at(0.25, 0.12), at(0.75, 0.12));
        p.drawLine(at(0.25, 0.88), at(0.75, 0.88));
        p.drawLine(at(0.3, 0.12), at(0.7, 0.88));
        p.drawLine(at(0.7, 0.12), at(0.3, 0.88));
        break;
    // Both icons share the head and shoulders; only the mark on the right, a plus or a tick,
    // differs.
    case Icon::FriendAdd:
    case Icon::PersonCheck:
        p.drawEllipse(at(0.38, 0.3), s * 0.16, s * 0.16);
        // drawArc counts in sixteenths of a degree, so 180 * 16 is the upper half of the ellipse,
        // which forms the shoulders.
        p.drawArc(QRectF(at(0.1, 0.56), QSizeF(s * 0.56, s * 0.6)), 0, 180 * 16);
        if (icon == Icon::FriendAdd) {
            p.drawLine(at(0.82, 0.3), at(0.82, 0.58));
            p.drawLine(at(0.68, 0.44), at(0.96, 0.44));
        } else {
            p.drawPolyline(QList<QPointF>{at(0.66, 0.44), at(0.76, 0.54), at(0.94, 0.34)});
        }
        break;
    case Icon::Chevron:
        p.drawPolyline(QList<QPointF>{at(0.38, 0.22), at(0.64, 0.5), at(0.38, 0.78)});
        break;
    }
    p.restore();
}

// An icon and a text, centred together in `rect`.
void paintIconText(QPainter &p, const QRect &rect, Icon icon, int iconSize, const QString &text,
                   double textPx, QFont::Weight weight, const QColor &color)
{
    // The font stays set on the painter after the call. Pixel sizes are whole numbers, so a
    // fraction in textPx is dropped.
    QFont font = p.font();
    font.setPixelSize(int(textPx));
    font.setWeight(weight);
    p.setFont(font);
    const QFontMetrics metrics = p.fontMetrics();
    // The 2 px of slack keep a text that just fits from being elided. In a 300 px rect with an 18
    // px icon the text gets at most 300 - 18 - 8 = 274 px; one measuring 100 px takes 102, and the
    // group of 128 px then starts 86 px from the left.
    const int textWidth =
        std::min(metrics.horizontalAdvance(text) + 2, rect.width() - iconSize - kMembershipBarsIconGap);
    const int total = iconSize + kMembershipBarsIconGap + textWidth;
    const int left = rect.left() + (rect.width() - total) / 2;
    // QRect::center() counts to the last pixel row rather than to the edge below it, and the 0.5
    // makes up for this: a 51 px high rect gives 25 + 0.5 = 25.5.
    paintIcon(p, icon, QRectF(left, rect.center().y() - iconSize / 2.0 + 0.5, iconSize, iconSize), color);
    p.setPen(color);
    p.drawText(QRect(left + iconSize + kMembershipBarsIconGap, rect.top(), textWidth, rect.height()),
               Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, textWidth));
}

QColor stripColor(bool dark)
{
    return dark ? QColor(kConversationDarkBar) : AppTheme::current().canvas;
}

QColor hairline(bool dark)
{
    return dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 30);
}

} // namespace

// Fills the strip slightly translucent and draws a half-pixel line just inside one edge. QRect's
// right() and bottom() lie one short of the real edges, hence the odd offsets: in a rect 44 px
// high starting at 0, bottom() is 43 and the line at 43.75 covers 43.5 to 44.
void paintStripBackground(QPainter &painter, const QRect &rect, bool lineAtTop)
{
    const bool dark = AppTheme::current().isDark();
    QColor fill = stripColor(dark);
    fill.setAlphaF(kStripOpacity);
    painter.fillRect(rect, fill);
    painter.setPen(QPen(hairline(dark), 0.5));
    const double y = lineAtTop ? rect.top() + 0.25 : rect.bottom() + 0.75;
    painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right() + 1, y));
}

// ---- MembershipBar -------------------------------------------------------------------------------

MembershipBar::MembershipBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"membershipBar"_s);
    m_paintCache.follow(*this);
    hide();
}

void MembershipBar::setChoice(const BottomChoice &choice)
{
    // Stored first because text() below reads it. The composer kind hides the bar.
    m_choice = choice;
    setVisible(choice.kind != BottomKind::Composer);
    setCursor(choice.kind == BottomKind::JoinButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(text());
    // The key given to the cache in paintEvent tells only dark from light, so a new kind or text
    // would not show without this call.
    m_paintCache.invalidate();
    update();
}

QSize MembershipBar::sizeHint() const
{
    return {200, kHeight};
}

void MembershipBar::paintEvent(QPaintEvent *)
{
    // The bar floats over the message list and is drawn again with every frame of it.
    QPainter p(this);
    // The key keeps the dark and light pictures apart. Anything else paintContent comes to depend
    // on needs its own invalidation.
    m_paintCache.draw(p, *this, rect(), AppTheme::current().isDark() ? 1 : 0,
                      [this](QPainter &painter) { paintContent(painter); });
}

void MembershipBar::paintContent(QPainter &p) const
{
    const bool dark = AppTheme::current().isDark();
    p.setRenderHint(QPainter::Antialiasing);
    // Filled without the kStripOpacity that paintStripBackground applies.
    p.fillRect(rect(), stripColor(dark));
    p.setPen(QPen(hairline(dark), 0.5));
    p.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
    const QString label = text();
    switch (m_choice.kind) {
    case BottomKind::Composer:
        break;
    case BottomKind::MutedBar:
    case BottomKind::DissolvedBar: {
        // Muted and dissolved share the grey pill and differ only in the icon. The join and
        // pending kinds are drawn straight onto the strip.
        const QRectF pill = QRectF(rect()).adjusted(kPillInset, kPillInset, -kPillInset, -kPillInset);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(dark ? kDarkSurface : kMutedPillLight));
        p.drawRoundedRect(pill, kPillRadius, kPillRadius);
        paintIconText(p, pill.toRect(),
                      m_choice.kind == BottomKind::MutedBar ? Icon::MutedSpeaker : Icon::NoEntry, kBarIcon,
                      label, kBarTextPx, QFont::Normal, QColor(kQuietGrey));
        break;
    }
    case BottomKind::JoinButton:
        paintIconText(p, rect(), Icon::Add, kMembershipBarsActionIcon, label, kActionTextPx, QFont::Medium,
                      AppTheme::current().brand());
        break;
    case BottomKind::PendingRequestBar:
        paintIconText(p, rect(), Icon::Hourglass, kMembershipBarsActionIcon, label, kActionTextPx,
                      QFont::Medium, QColor(kMarkOrange));
        break;
    }
}

void MembershipBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the join button reacts, and only if the left button is released inside the bar. The
    // channel flag comes unchanged from the choice, so the receiver knows which kind to join.
    if (m_choice.kind == BottomKind::JoinButton && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        Q_EMIT joinRequested(m_choice.isChannel);
    }
}

// ---- FriendBanner --------------------------------------------------------------------------------

FriendBanner::FriendBanner(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"friendBanner"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kHorizontalPadding, 0, kHorizontalPadding, 0);
    row->setSpacing(kBannerGap);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(kBannerIcon, kBannerIcon);
    row->addWidget(m_icon);
    m_text = new QLabel(this);
    m_text->setObjectName(u"friendBannerText"_s);
    m_text->setWordWrap(true);
    QFont font = m_text->font();
    // Pixel sizes can only be whole numbers, so the size is given in points: at 96 dpi a pixel is
    // 0.75 pt, and 13.5 * 0.75 = 10.125 pt.
    font.setPointSizeF(kBannerTextPx * 0.75);
    m_text->setFont(font);
    row->addWidget(m_text, 1);
    m_add = new QPushButton(this);
    m_add->setObjectName(u"friendBannerAdd"_s);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setMinimumHeight(kBannerButtonHeight);
    // A radius of 15 is half the minimum height of 30, which gives the button round ends.
    m_add->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: %2px;"
                         " padding: 0 12px; font-size: %3px; }"_s.arg(AppTheme::current().brand().name())
                             .arg(kBannerButtonRadius)
                             .arg(kBannerButtonTextPx));
    row->addWidget(m_add);
    connect(m_add, &QPushButton::clicked, this, &FriendBanner::addFriendRequested);

    m_height = new QVariantAnimation(this);
    m_height->setDuration(int(kSizeDuration.count()));
    m_height->setEasingCurve(QEasingCurve::OutCubic);
    // Each step keeps the exact height in m_shownHeight and gives the widget the rounded one.
    // Visibility follows the height, so the banner shows itself as it opens and hides itself when
    // it has closed.
    connect(m_height, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownHeight = value.toDouble();
        setFixedHeight(int(std::round(m_shownHeight)));
        setVisible(m_shownHeight > 0.5);
    });
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(int(kFadeDuration.count()));
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // The opacity is used in paintEvent alone and so acts on the strip behind the icon, text and
    // button.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
    // Starts closed; the first change to a visible mode opens it from 0.
    setFixedHeight(0);
    hide();
}

void FriendBanner::setMode(Mode mode)
{
    // Setting the same mode again must not restart the animations.
    if (mode == m_mode) {
        return;
    }
    m_mode = mode;
    // applyMode reads m_mode, so it has to come after the assignment.
    applyMode();
    m_height->stop();
    // Starting from the height now shown lets a change in mid-animation carry on without a jump: a
    // banner that is 20 px high when it is hidden runs from 20 to 0.
    m_height->setStartValue(m_shownHeight);
    m_height->setEndValue(mode == Mode::Hidden ? 0.0 : double(kHeight));
    m_height->start();
    // Fades in on every change to a visible mode, also from one visible mode to the other; hiding
    // only shrinks the banner.
    if (mode != Mode::Hidden) {
        m_fade->stop();
        m_fade->start();
    }
}

QString FriendBanner::text() const
{
    // The label holds a text in hidden mode too, since applyMode writes one for every mode, so the
    // mode has to be asked.
    return m_mode == Mode::Hidden ? QString() : m_text->text();
}

void FriendBanner::applyMode()
{
    // Texts, colours and icon are all read afresh here, so a new language or theme is picked up at
    // the next change of mode.
    const bool pending = m_mode == Mode::Pending;
    const bool dark = AppTheme::current().isDark();
    m_text->setText(nimbrel::tr(pending ? u"ct_banner_pending"_s : u"ct_banner_need_friend"_s));
    m_text->setStyleSheet(u"color: %1;"_s.arg(QColor(dark ? kBannerTextDark : kBannerTextLight).name()));
    m_add->setText(nimbrel::tr(u"ct_add_friend"_s));
    m_add->setVisible(m_mode == Mode::NeedFriend);
    // The pixmap is made in device pixels: at a ratio of 2 it is 40 px wide. Setting the ratio
    // before the painter opens lets the drawing below keep to 20 px units and stay sharp.
    QPixmap icon(kBannerIcon * devicePixelRatio(), kBannerIcon * devicePixelRatio());
    icon.setDevicePixelRatio(devicePixelRatio());
    // A new pixmap has undefined content, so it is cleared before drawing.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    // The hourglass is 18 px in the 20 px box, which leaves (20 - 18) / 2 = 1 px on each side.
    const int side = pending ? kBarIcon : kBannerIcon;
    paintIcon(p, pending ? Icon::Hourglass : Icon::FriendAdd,
              QRectF((kBannerIcon - side) / 2.0, (kBannerIcon - side) / 2.0, side, side),
              pending ? QColor(kMarkOrange) : AppTheme::current().brand());
    // The painter must let go of the pixmap before the label receives it.
    p.end();
    m_icon->setPixmap(icon);
}

QSize FriendBanner::sizeHint() const
{
    // Follows the animated height, so a layout asking during the animation gets the current step.
    return {200, int(std::round(m_shownHeight))};
}

void FriendBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    paintStripBackground(p, rect(), false);
}

// ---- JoinRequestBar ------------------------------------------------------------------------------

JoinRequestBar::JoinRequestBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"joinRequestBar"_s);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    hide();
}

void JoinRequestBar::setCount(qint64 count)
{
    // Set before text() is asked for the accessible name. A count of zero or less hides the bar
    // and leaves the name empty.
    m_count = count;
    setVisible(count > 0);
    setAccessibleName(text());
    update();
}

QString JoinRequestBar::text() const
{
    return m_count > 0 ? nimbrel::tr(u"cd_join_requests_pending"_s, {{u"count", m_count}}) : QString();
}

QSize JoinRequestBar::sizeHint() const
{
    return {200, kHeight};
}

void JoinRequestBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintStripBackground(p, rect(), false);
    const int y = (height() - kBannerIcon) / 2;
    paintIcon(p, Icon::PersonCheck, QRectF(kHorizontalPadding, y, kBannerIcon, kBannerIcon),
              QColor(kMarkOrange));
    // The text starts at 16 + 20 + 10 = 46 px.
    const int textLeft = kHorizontalPadding + kBannerIcon + kBannerGap;
    const int chevron = 16;
    QFont font = p.font();
    font.setPixelSize(kJoinRequestTextPx);
    p.setFont(font);
    p.setPen(QColor(AppTheme::current().isDark() ? kBannerTextDark : kBannerTextLight));
    // Leaves room for the chevron, its gap and the right padding: a 360 px wide bar has 360 - 46 -
    // 16 - 16 - 8 = 274 px for the text, and a longer one is elided.
    const QRect textRect(
        textLeft, 0, width() - textLeft - kHorizontalPadding - chevron - kMembershipBarsIconGap, height());
    p.drawText(textRect, Qt::AlignVCenter,
               QFontMetrics(font).elidedText(text(), Qt::ElideRight, textRect.width()));
    paintIcon(p, Icon::Chevron,
              QRectF(width() - kHorizontalPadding - chevron, (height() - chevron) / 2.0, chevron, chevron),
              QColor(kQuietGrey));
}

void JoinRequestBar::mouseReleaseEvent(QMouseEvent *event)
{
    // The whole bar acts as one button; releasing outside it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

} // namespace nimbrel
