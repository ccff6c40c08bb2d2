/*
 * Paints a filled circle with a centred glyph and shades it by button state; the hover handlers
 * only keep a flag and ask for a repaint, which works the colours out afresh.
 */
#include "shared/widgets/circle_icon_button.h"

#include "core/theme/app_theme.h"

#include <QPainter>

namespace nimbrel {
namespace {

// How much a hovered or pressed button darkens (light theme) or lightens (dark theme).
constexpr int kHoverShadePercent = 108;
constexpr int kPressShadePercent = 116;

} // namespace

CircleIconButton::CircleIconButton(Glyph glyph, int diameter, int iconSize, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_diameter(diameter)
    , m_iconSize(iconSize)
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void CircleIconButton::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QColor fill = theme.inputFill;
    const int shade = isDown() ? kPressShadePercent : (m_hovered ? kHoverShadePercent : 100);
    // The dark theme takes three times the step: a hover gives darker(108) on a light theme and
    // lighter(124) on a dark one, a press 116 and 148; at 100 the fill keeps its brightness.
    fill = theme.isDark() ? fill.lighter(shade + (shade - 100) * 2) : fill.darker(shade);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(rect());
    const QRectF icon((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
    paintGlyph(p, m_glyph, icon, theme.textColor);
}

void CircleIconButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CircleIconButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace nimbrel
