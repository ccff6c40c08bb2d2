/*
 * Draws the conversation page's back button with its unread badge, the round button that floats
 * over the list, and the panel shown while files are dragged in. Each widget paints itself by hand
 * and reads the theme's colours while painting, so a setter just stores its value and asks for a
 * repaint. The two buttons take their click handling from QAbstractButton and decide nothing about
 * what a click does.
 */
#include "features/conversation/widgets/chat_detail_parts.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/animation_controller.h"
#include "features/conversation/widgets/conversation_colors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kChatDetailPartsBadgeRadius = 8;
constexpr int kChatDetailPartsBadgeHeight = 18;
constexpr int kChatDetailPartsBadgeFontPx = 11;
constexpr int kArrowBox = 24;
constexpr double kChatDetailPartsOverlayOpacity = 0.15;
constexpr QSize kDropCard(300, 170);

} // namespace

ChatBackButton::ChatBackButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(u"chatBackButton"_s);
    setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void ChatBackButton::setUnread(int count)
{
    if (count == m_unread) {
        return;
    }
    m_unread = count;
    // The badge is part of sizeHint, so the layout has to ask for the size again; update() alone
    // would repaint within the old width.
    updateGeometry();
    update();
}

QString ChatBackButton::badgeText() const
{
    if (m_unread <= 0) {
        return {};
    }
    // The text above the cap is fixed, so a different kBadgeCap needs a different text here. Zero
    // and negative counts show no badge.
    return m_unread > kBadgeCap ? u"99+"_s : QString::number(m_unread);
}

QSize ChatBackButton::sizeHint() const
{
    // Without a badge the width is 24 + 12 = 36. A badge text 7 px wide needs max(18, 7 + 10) = 18
    // plus a gap of 2, giving 56. kMinSide is the lower limit in both directions.
    int w = kArrowBox + 12;
    if (const QString badge = badgeText(); !badge.isEmpty()) {
        QFont f = font();
        f.setPixelSize(kChatDetailPartsBadgeFontPx);
        w += std::max(kChatDetailPartsBadgeHeight, QFontMetrics(f).horizontalAdvance(badge) + 10) + 2;
    }
    return {std::max(kMinSide, w), kMinSide};
}

void ChatBackButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = AppTheme::current().brand();
    const qreal cy = height() / 2.0;
    QPainterPath arrow;
    arrow.moveTo(18, cy - 8);
    arrow.lineTo(10, cy);
    arrow.lineTo(18, cy + 8);
    p.setPen(QPen(isDown() ? accent.darker(130) : accent, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrow);
    const QString badge = badgeText();
    if (badge.isEmpty()) {
        return;
    }
    QFont f = font();
    f.setPixelSize(kChatDetailPartsBadgeFontPx);
    f.setWeight(QFont::DemiBold);
    // The minimum width equals the height, so a single narrow digit sits in a nearly round badge,
    // and longer text stretches it into a pill.
    const int w = std::max(kChatDetailPartsBadgeHeight, QFontMetrics(f).horizontalAdvance(badge) + 10);
    const QRectF box(kArrowBox, cy - kChatDetailPartsBadgeHeight / 2.0, w, kChatDetailPartsBadgeHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(box, kChatDetailPartsBadgeRadius, kChatDetailPartsBadgeRadius);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, badge);
}

ScrollToBottomButton::ScrollToBottomButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_scale(new AnimationController(kScaleIn, this))
{
    setObjectName(u"scrollToBottomButton"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // OutBack runs past its end value before settling, so the button briefly grows beyond its
    // final size.
    m_scale->setCurve(QEasingCurve::OutBack);
    connect(m_scale, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    resize(sizeHint());
}

void ScrollToBottomButton::setDark(bool dark)
{
    m_dark = dark;
    // The key given to the cache tells just dark from light. Invalidating also drops an image
    // painted with other theme colours, such as an earlier brand colour.
    m_paintCache.invalidate();
    update();
}

void ScrollToBottomButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    // Resetting to 0 makes the button scale in anew each time it is shown, not just the first
    // time.
    m_scale->setValue(0);
    m_scale->forward();
}

void ScrollToBottomButton::paintEvent(QPaintEvent *)
{
    // Drawn again over every frame of the list it floats on; kept once it has scaled in.
    QPainter p(this);
    // Every frame of the animation has a different scale, so these are painted directly and the
    // cache is left for the settled button.
    if (m_scale->isAnimating()) {
        paintContent(p);
        return;
    }
    m_paintCache.draw(p, *this, rect(), m_dark ? 1 : 0, [this](QPainter &painter) { paintContent(painter); });
}

void ScrollToBottomButton::paintContent(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // With the origin at the centre, the scale below grows the button from its middle, and all
    // shapes are given relative to that point.
    p.translate(centre);
    const double s = m_scale->curvedValue();
    p.scale(s, s);
    const QRectF circle(-kSize / 2.0, -kSize / 2.0, kSize, kSize);
    // A soft shadow: two faint rings under the circle.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 18));
    // Shifted down by 2 and enlarged by 2 on each side, the shadow shows 4 px below the circle, 2
    // px at the sides and nothing above. It has to be painted before the circle that covers its
    // middle.
    p.drawEllipse(circle.translated(0, 2).adjusted(-2, -2, 2, 2));
    p.setBrush(m_dark ? AppTheme::current().colors.surface : AppTheme::current().canvas);
    p.drawEllipse(circle);
    QPainterPath arrow;
    arrow.moveTo(-7, -3);
    arrow.lineTo(0, 4);
    arrow.lineTo(7, -3);
    p.setPen(QPen(AppTheme::current().brand(), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
}

FileDropOverlay::FileDropOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"fileDropOverlay"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FileDropOverlay::setDark(bool dark)
{
    m_dark = dark;
    update();
}

void FileDropOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = AppTheme::current().brand();
    // A faint brand tint over the whole area keeps the conversation visible behind the card.
    tint.setAlphaF(float(kChatDetailPartsOverlayOpacity));
    p.fillRect(rect(), tint);
    // The card has a fixed size and is centred: in a 900 × 600 area its corner is at (300, 215).
    const QRectF card(QPointF((width() - kDropCard.width()) / 2.0, (height() - kDropCard.height()) / 2.0),
                      QSizeF(kDropCard));
    p.setPen(Qt::NoPen);
    p.setBrush(m_dark ? QColor::fromRgb(kConversationDarkBar) : AppTheme::current().canvas);
    p.drawRoundedRect(card, kCardRadius, kCardRadius);
    // The upload icon: a tray with an arrow rising out of it.
    const QPointF c(card.center().x(), card.top() + 50);
    QPainterPath icon;
    // Each moveTo starts a separate stroke, so the stem, the arrowhead and the tray form one path
    // and are drawn with one pen.
    icon.moveTo(c.x(), c.y() + 8);
    icon.lineTo(c.x(), c.y() - 16);
    icon.moveTo(c.x() - 9, c.y() - 7);
    icon.lineTo(c.x(), c.y() - 16);
    icon.lineTo(c.x() + 9, c.y() - 7);
    icon.moveTo(c.x() - 18, c.y() + 2);
    icon.lineTo(c.x() - 18, c.y() + 14);
    icon.lineTo(c.x() + 18, c.y() + 14);
    icon.lineTo(c.x() + 18, c.y() + 2);
    p.setPen(QPen(AppTheme::current().brand(), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(icon);
    QFont title = font();
    title.setPixelSize(17);
    title.setWeight(QFont::DemiBold);
    p.setFont(title);
    p.setPen(m_dark ? QColor(Qt::white) : QColor(Qt::black));
    // The offsets from the card's top stack the content: the icon takes 34 to 64, the title 86 to
    // 112 and the hint 116 to 156, within a height of 170. Moving one means checking the others.
    p.drawText(QRectF(card.left() + 12, card.top() + 86, card.width() - 24, 26), Qt::AlignCenter,
               nimbrel::tr(u"cd_drop_to_send_file"_s));
    QFont hint = font();
    hint.setPixelSize(13);
    p.setFont(hint);
    p.setPen(AppTheme::current().secondaryText);
    // The list of types may wrap, so it is aligned to the top of its box and grows downward, away
    // from the title.
    p.drawText(QRectF(card.left() + 12, card.top() + 116, card.width() - 24, 40),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, nimbrel::tr(u"cd_drop_supported_types"_s));
}

} // namespace nimbrel
