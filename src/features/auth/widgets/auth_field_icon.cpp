/*
 * Paints one glyph in the middle of a fixed-size button, with a translucent disc behind it while
 * pressed.
 */
#include "features/auth/widgets/auth_field_icon.h"

#include "features/auth/widgets/auth_palette.h"

#include <QPainter>

namespace nimbrel {
namespace {

constexpr double kRippleOpacity = 0.15;

} // namespace

AuthFieldIcon::AuthFieldIcon(AuthGlyph glyph, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
{
    // A click leaves the keyboard focus in the text field being edited.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // 2 * 18 = 36 pixels each way, so the press disc just fits.
    setFixedSize(sizeHint());
}

void AuthFieldIcon::setGlyph(AuthGlyph glyph)
{
    if (m_glyph != glyph) {
        m_glyph = glyph;
        update();
    }
}

void AuthFieldIcon::paintEvent(QPaintEvent *)
{
    const AuthPalette palette = AuthPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(palette.grey, kRippleOpacity));
        painter.drawEllipse(centre, kRippleRadius, kRippleRadius);
    }
    // In the 36 pixel button the icon starts at 18 - 10 = 8.
    const QRectF icon(centre.x() - kIconSize / 2.0, centre.y() - kIconSize / 2.0, kIconSize, kIconSize);
    paintAuthGlyph(painter, m_glyph, icon, palette.grey);
}

} // namespace nimbrel
