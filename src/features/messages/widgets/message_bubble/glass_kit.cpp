/*
 * Draws dark translucent controls that float over media. The panel, the round button and the title
 * pill call paintLiquidGlass() from their paintEvent(), and the last two then draw a glyph, custom
 * content or text on top. The button holds a pressed flag between press and release and reports
 * only a left click that ends inside it. The pill measures its text in sizeHint() with the fonts,
 * paddings and line heights that paintEvent() uses again, so both must change together.
 */
#include "features/messages/widgets/message_bubble/glass_kit.h"

#include "core/theme/text_style.h"
#include "features/messages/widgets/message_colors.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr double kGlassKitFillOpacity = 0.28;
constexpr double kGlassKitBorderWidth = 0.8;
constexpr double kGlassKitBorderOpacity = 0.12;
constexpr double kGlassKitTitleSize = 15;
constexpr double kGlassKitSubtitleSize = 12;
constexpr double kTitlePadX = 16;
constexpr double kTitlePadY = 5;
constexpr double kSubtitleGap = 1;
constexpr double kTitleMaxWidth = 260;

QPainterPath roundedBox(const QRectF &box, double radius)
{
    // Half the shorter side is the largest radius that fits: a 44 by 44 box asked for 296 gets 22
    // and becomes a circle.
    const double r = std::min(radius, std::min(box.width(), box.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    return path;
}

} // namespace

void paintLiquidGlass(QPainter &painter, const QRectF &box, double radius)
{
    // Restoring at the end keeps the caller's pen, brush and hints intact, while an opacity set by
    // the caller beforehand still applies to the glass.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = std::min(radius, std::min(box.width(), box.height()) / 2);
    const QPainterPath path = roundedBox(box, r);
    painter.fillPath(path, QColor(0, 0, 0, int(255 * kGlassKitFillOpacity)));
    painter.setPen(QPen(QColor(255, 255, 255, int(255 * kGlassKitBorderOpacity)), kGlassKitBorderWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the box shrinks by half the border, 0.4 on each side, to
    // keep the line's outer half from being clipped. roundedBox() clamps the radius again: 22
    // becomes 21.6 in a 44 pixel circle.
    painter.drawPath(roundedBox(box.adjusted(kGlassKitBorderWidth / 2, kGlassKitBorderWidth / 2,
                                             -kGlassKitBorderWidth / 2, -kGlassKitBorderWidth / 2),
                                r));
    painter.restore();
}

GlassPanel::GlassPanel(const QMargins &margins, double radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
    setContentsMargins(margins);
    setAttribute(Qt::WA_TranslucentBackground);
}

void GlassPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintLiquidGlass(painter, QRectF(rect()), m_radius);
}

GlassIconButton::GlassIconButton(MediaGlyph glyph, int size, int iconSize, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_size(size)
    , m_iconSize(iconSize)
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void GlassIconButton::setGlyph(MediaGlyph glyph)
{
    if (glyph != m_glyph) {
        m_glyph = glyph;
        update();
    }
}

// An empty function brings the glyph back, since paintEvent() tests the content before calling it.
void GlassIconButton::setContent(Content content)
{
    m_content = std::move(content);
    update();
}

void GlassIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_size, m_size);
    // Set before any drawing, so the glass and the glyph or custom content dim together.
    if (m_pressed) {
        painter.setOpacity(0.7);
    }
    paintLiquidGlass(painter, box, m_size);
    if (m_content) {
        m_content(painter, box);
        return;
    }
    const QRectF icon(box.center() - QPointF(m_iconSize / 2.0, m_iconSize / 2.0),
                      QSizeF(m_iconSize, m_iconSize));
    paintMediaGlyph(painter, m_glyph, icon, QColor::fromRgb(message_colors::kOverMediaText));
}

void GlassIconButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    // Accepting stops the event from reaching the parent, where a viewer could take it for a click
    // of its own.
    event->accept();
}

void GlassIconButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag is read before it is cleared, and the signal goes out last, when the button's state
    // is already settled for whatever the slot does.
    const bool was = m_pressed;
    m_pressed = false;
    update();
    event->accept();
    if (was && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

GlassTitle::GlassTitle(QString title, QString subtitle, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Maximum lets a layout squeeze the pill below its hint but not stretch it; paintEvent() then
    // elides the text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize GlassTitle::sizeHint() const
{
    const QFontMetricsF title(pixelFont(kGlassKitTitleSize, 600));
    double width = title.horizontalAdvance(m_title);
    double height = kGlassKitTitleSize * 1.2;
    if (!m_subtitle.isEmpty()) {
        const QFontMetricsF subtitle(pixelFont(kGlassKitSubtitleSize, 500));
        width = std::max(width, subtitle.horizontalAdvance(m_subtitle));
        height += kSubtitleGap + kGlassKitSubtitleSize * 1.15;
    }
    width = std::min(width, kTitleMaxWidth);
    // toSize() rounds to the nearest pixel and may cut a fraction off, so one pixel is added to
    // keep the text from being elided. With a subtitle the height is 18 + 1 + 13.8 + 10 = 42.8,
    // which gives 43 and then 44.
    return QSizeF(width + 2 * kTitlePadX, height + 2 * kTitlePadY).toSize() + QSize(1, 1);
}

void GlassTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintLiquidGlass(painter, QRectF(rect()), 296);
    const double textWidth = width() - 2 * kTitlePadX;
    const QFont tf = pixelFont(kGlassKitTitleSize, 600);
    const QFontMetricsF title(tf);
    double y = kTitlePadY;
    const double contentHeight =
        kGlassKitTitleSize * 1.2 + (m_subtitle.isEmpty() ? 0 : kSubtitleGap + kGlassKitSubtitleSize * 1.15);
    // Centres the text block in the real height: 32.8 of text in 44 pixels starts at 5.6.
    y = (height() - contentHeight) / 2;
    painter.setFont(tf);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(kTitlePadX, y, textWidth, kGlassKitTitleSize * 1.2), Qt::AlignCenter,
                     title.elidedText(m_title, Qt::ElideRight, textWidth));
    if (!m_subtitle.isEmpty()) {
        const QFont sf = pixelFont(kGlassKitSubtitleSize, 500);
        painter.setFont(sf);
        painter.setPen(QColor::fromRgb(message_colors::kOverMediaSubtitle));
        painter.drawText(QRectF(kTitlePadX, y + kGlassKitTitleSize * 1.2 + kSubtitleGap, textWidth,
                                kGlassKitSubtitleSize * 1.15),
                         Qt::AlignCenter,
                         QFontMetricsF(sf).elidedText(m_subtitle, Qt::ElideRight, textWidth));
    }
}

} // namespace nimbrel
