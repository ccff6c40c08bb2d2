/*
 * Draws the call screens' two kinds of buttons by hand, leaving clicks and the pressed state to
 * QAbstractButton. CallControlButton turns its look into a fill and an icon colour, then paints
 * from back to front: glow, control, glyph, label. Its size hint and its painting share the same
 * shape and gap values, so a change to one has to be matched in the other. CallTitleButton has a
 * fixed size and tracks the pointer itself to choose its background.
 */
#include "features/call/widgets/call_buttons.h"

#include "core/theme/text_style.h"
#include "features/call/widgets/call_colors.h"
#include "features/call/widgets/call_glyphs.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace nimbrel {
namespace {

constexpr int kCallButtonsLabelGap = 8; // px between the control and its label
constexpr int kGlowSpread = 8;          // px of the End button's glow
constexpr double kPlainFill = 0.18;
constexpr double kHoverTint = 0.12;
constexpr double kFaintIcon = 0.7;

} // namespace

CallControlButton::CallControlButton(Shape shape, QWidget *parent)
    : QAbstractButton(parent)
    , m_shape(shape)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Fixed in both directions, so a layout gives the button its size hint and does not stretch
    // it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CallControlButton::setGlyph(CallGlyph glyph)
{
    m_glyph = glyph;
    update();
}

void CallControlButton::setLook(Look look)
{
    m_look = look;
    update();
}

void CallControlButton::setLabel(const QString &label)
{
    if (label != m_label) {
        m_label = label;
        setAccessibleName(label);
        // The label is part of the size hint, so the layout has to ask for it again; a repaint
        // alone could cut off a longer translation.
        updateGeometry();
        update();
    }
}

void CallControlButton::apply(const CallButtonSpec &spec, const QString &label)
{
    m_glyph = spec.glyph;
    // An end button keeps the End look even if it is also marked highlighted. Accept cannot come
    // from a spec and has to be set through setLook.
    m_look = spec.isEnd ? Look::End : (spec.highlighted ? Look::Highlighted : Look::Plain);
    setLabel(label);
    update();
}

QSize CallControlButton::sizeHint() const
{
    const QFontMetrics metrics(pixelFont(m_shape.labelPixelSize));
    // The width leaves room for the glow on both sides, 54 + 16 = 70 px for the default shape, and
    // grows when the label is wider than that. Without a label the height is the control alone.
    const int width = std::max(m_shape.side + 2 * kGlowSpread, metrics.horizontalAdvance(m_label) + 4);
    const int labelHeight = m_label.isEmpty() ? 0 : kCallButtonsLabelGap + metrics.height();
    return {width, m_shape.side + labelHeight};
}

void CallControlButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred across the width but at the very top, since the label takes the space below.
    const QRectF control((width() - m_shape.side) / 2.0, 0, m_shape.side, m_shape.side);
    QColor fill;
    QColor icon;
    switch (m_look) {
    case Look::Plain:
        fill = call_palette::white(kPlainFill);
        icon = Qt::white;
        break;
    case Look::Highlighted:
        fill = Qt::white;
        // The highlighted control is filled white, so its icon has to be dark to be seen.
        icon = QColor(call_palette::kNearBlack);
        break;
    case Look::End:
        fill = QColor(call_palette::kDestructive);
        icon = Qt::white;
        break;
    case Look::Accept:
        fill = QColor(call_palette::kAccept);
        icon = Qt::white;
        break;
    }
    if (m_shape.glow && (m_look == Look::End || m_look == Look::Accept)) {
        QColor glow = fill;
        // Four outlines growing the control by 4, 3, 2 and 1 px are laid over each other at 5%
        // opacity. They add up towards the control, which gives a soft edge without a blur; the 2
        // px offset moves the glow down like a shadow.
        for (int ring = kGlowSpread; ring > 0; ring -= 2) {
            glow.setAlphaF(0.05F);
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            const double grow = ring / 2.0;
            painter.drawRoundedRect(control.adjusted(-grow, -grow + 2, grow, grow + 2), m_shape.radius + grow,
                                    m_shape.radius + grow);
        }
    }
    // Darkened after the glow is drawn, so a press changes the control and leaves its halo as it
    // was.
    if (isDown()) {
        fill = fill.darker(115);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(control, m_shape.radius, m_shape.radius);
    const double iconSide = m_shape.iconSize;
    paintCallGlyph(
        painter, m_glyph,
        QRectF(control.center().x() - iconSide / 2, control.center().y() - iconSide / 2, iconSide, iconSide),
        icon);
    if (!m_label.isEmpty()) {
        painter.setFont(pixelFont(m_shape.labelPixelSize));
        painter.setPen(call_palette::white(0.85));
        painter.drawText(QRectF(0, control.bottom() + kCallButtonsLabelGap, width(),
                                height() - control.bottom() - kCallButtonsLabelGap),
                         Qt::AlignHCenter | Qt::AlignTop, m_label);
    }
}

CallTitleButton::CallTitleButton(CallGlyph glyph, QSize target, int iconSize, Role role, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_target(target)
    , m_iconSize(iconSize)
    , m_role(role)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The whole target takes clicks and the hover fill, while the icon covers just the middle of
    // it.
    setFixedSize(target);
}

// The flag is kept here because paintEvent chooses its colours from it, and each change needs a
// repaint to show.
void CallTitleButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CallTitleButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CallTitleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor icon = call_palette::white(kFaintIcon);
    if (m_hovered) {
        // The close role gets its own strong fill under the pointer; the plain one gets a faint
        // white tint.
        if (m_role == Role::Close) {
            painter.fillRect(rect(), QColor(call_palette::kWindowClose));
            icon = Qt::white;
        } else {
            painter.fillRect(rect(), call_palette::white(kHoverTint));
            icon = Qt::white;
        }
    }
    const QRectF box((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
    paintCallGlyph(painter, m_glyph, box, icon);
}

} // namespace nimbrel
