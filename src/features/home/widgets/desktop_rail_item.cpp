/*
 * Paints a square button by hand: the active fill first, then the tinted icon, then the count
 * badge on top. The icon's pixels come from a hidden AppIcon that updateIcon() keeps in step with
 * the active state and the theme, while paintEvent() only reads it. The setters for the active
 * state and the count return early on an unchanged value, which avoids needless repaints. Clicks
 * are left to QAbstractButton; only tooltips are intercepted, in event().
 */
#include "features/home/widgets/desktop_rail_item.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icon.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace nimbrel {
namespace {

constexpr int kDesktopRailItemSide = 52;
constexpr double kDesktopRailItemRadius = 12;
constexpr int kDesktopRailItemIconSize = 24;
constexpr double kActiveFillOpacity = 0.15;
constexpr double kInactiveIconOpacity = 0.54;
constexpr int kDesktopRailItemBadgeInset = 8;
constexpr int kDesktopRailItemBadgeHeight = 16;
constexpr double kDesktopRailItemBadgeRadius = 8;
constexpr int kBadgeMinWidth = 18;
constexpr int kDesktopRailItemBadgePadding = 4;
constexpr int kBadgeFontSize = 10;
constexpr int kBadgeFontWeight = 600;
constexpr qint64 kBadgeMaxShown = 99;
// Qt shows a tooltip a little below the point it is given; this lifts it above the item.
constexpr int kTooltipLift = 28;

} // namespace

DesktopRailItem::DesktopRailItem(QString activeIcon, QString inactiveIcon, QWidget *parent)
    : QAbstractButton(parent)
    , m_activeIcon(std::move(activeIcon))
    , m_inactiveIcon(std::move(inactiveIcon))
{
    setFixedSize(kDesktopRailItemSide, kDesktopRailItemSide);
    setCursor(Qt::PointingHandCursor);
    // Clicking the item leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // Creates m_icon, which paintEvent() uses without a null check.
    updateIcon();
}

void DesktopRailItem::setActive(bool active)
{
    if (m_active == active) {
        return;
    }
    // Must be stored before updateIcon(), which picks the path and tint from it.
    m_active = active;
    updateIcon();
    update();
}

void DesktopRailItem::setLabel(const QString &label)
{
    // No repaint is needed, since the label appears only in the tooltip and to accessibility
    // tools.
    m_label = label;
    setAccessibleName(label);
}

void DesktopRailItem::setBadgeCount(qint64 count)
{
    if (m_badgeCount == count) {
        return;
    }
    m_badgeCount = count;
    update();
}

QString DesktopRailItem::badgeText() const
{
    return badgeTextFor(m_badgeCount);
}

QString DesktopRailItem::badgeTextFor(qint64 count)
{
    if (count <= 0) {
        return {};
    }
    // The limit itself still shows as a number: 99 gives "99" and 100 gives "99+".
    return count > kBadgeMaxShown ? QStringLiteral("99+") : QString::number(count);
}

void DesktopRailItem::applyTheme()
{
    updateIcon();
    update();
}

void DesktopRailItem::updateIcon()
{
    const AppTheme &theme = AppTheme::current();
    QColor tint = theme.textColor;
    tint.setAlphaF(float(kInactiveIconOpacity));
    if (m_active) {
        tint = theme.brand();
    }
    const QString &path = m_active ? m_activeIcon : m_inactiveIcon;
    // A new AppIcon is made only when the picture's path changes. A theme change keeps the path,
    // so it just recolours the existing one.
    if (!m_icon || m_icon->assetPath() != path) {
        delete m_icon;
        // Never shown: it only renders the tinted picture this item paints.
        m_icon = new AppIcon(path, kDesktopRailItemIconSize, tint, this);
        m_icon->hide();
    } else {
        m_icon->setColor(tint);
    }
}

QSize DesktopRailItem::sizeHint() const
{
    return {kDesktopRailItemSide, kDesktopRailItemSide};
}

void DesktopRailItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = AppTheme::current();
    if (m_active) {
        QColor fill = theme.brand();
        fill.setAlphaF(float(kActiveFillOpacity));
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), kDesktopRailItemRadius, kDesktopRailItemRadius);
        painter.fillPath(box, fill);
    }
    // Rendering at the device pixel ratio keeps the icon sharp on high-density screens. A null
    // pixmap skips only the icon; the badge is still painted.
    const QPixmap icon = m_icon->render(devicePixelRatioF());
    if (!icon.isNull()) {
        // Centres the icon: (52 - 24) / 2 leaves 14 px on each side.
        painter.drawPixmap(QRect((kDesktopRailItemSide - kDesktopRailItemIconSize) / 2,
                                 (kDesktopRailItemSide - kDesktopRailItemIconSize) / 2,
                                 kDesktopRailItemIconSize, kDesktopRailItemIconSize),
                           icon);
    }

    const QString text = badgeText();
    if (text.isEmpty()) {
        return;
    }
    QFont badgeFont = font();
    badgeFont.setPixelSize(kBadgeFontSize);
    badgeFont.setWeight(QFont::Weight(kBadgeFontWeight));
    const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(text);
    // A 6 px wide text would need 14 px and gets the minimum of 18; a 20 px wide text gets 28.
    const int badgeWidth = std::max(kBadgeMinWidth, textWidth + 2 * kDesktopRailItemBadgePadding);
    // The right edge is fixed, so wider badges grow to the left: an 18 px badge spans x 26 to 44
    // in the 52 px item.
    const QRectF badge(width() - kDesktopRailItemBadgeInset - badgeWidth, kDesktopRailItemBadgeInset,
                       badgeWidth, kDesktopRailItemBadgeHeight);
    QPainterPath pill;
    // The radius is half the badge height, which makes the ends fully round.
    pill.addRoundedRect(badge, kDesktopRailItemBadgeRadius, kDesktopRailItemBadgeRadius);
    painter.fillPath(pill, theme.brand());
    painter.setPen(theme.colors.onPrimary);
    painter.setFont(badgeFont);
    painter.drawText(badge, Qt::AlignCenter, text);
}

bool DesktopRailItem::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The event counts as handled even without a label; hiding then removes any tooltip still
        // on screen.
        if (m_label.isEmpty()) {
            QToolTip::hideText();
        } else {
            const QFontMetrics metrics(QToolTip::font());
            // With a tooltip font 16 px high, the point lies 44 px above the item's top edge.
            const QPoint above = mapToGlobal(QPoint(0, -metrics.height() - kTooltipLift));
            QToolTip::showText(above, m_label, this);
        }
        return true;
    }
    return QAbstractButton::event(event);
}

} // namespace nimbrel
