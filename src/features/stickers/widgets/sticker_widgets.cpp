/*
 * Draws and drives the small controls that the sticker screens are built from: a pressable sticker
 * cell, painted icons, a text button with fading colours and the top row of a dialog. Mouse input
 * ends in signals, and the owner decides what they lead to. Painting is done by hand with
 * QPainter, so a setter stores its value and calls update() to have it shown. Icon and title
 * colours are taken over when a control is built or told to, not followed live, so the owner has
 * to pass new ones on after a theme change.
 */
#include "features/stickers/widgets/sticker_widgets.h"

#include "core/theme/app_theme.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "shared/widgets/sticker_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace nimbrel {
namespace {

constexpr int kStickerWidgetsHeaderHeight = 52;
// Width of both the empty space on the left and the close button on the right; the two must stay
// equal for the title to sit in the middle.
constexpr int kSideSlot = 48;
constexpr int kStickerWidgetsHandleTop = 8;
constexpr QSizeF kStickerWidgetsHandle{36, 4};
// Half of the handle's height of 4, which makes its ends full half circles.
constexpr double kHandleRadius = 2;
constexpr int kStickerWidgetsTitleSize = 17;
constexpr int kStickerWidgetsSubtitleSize = 12;
constexpr int kStickerWidgetsCloseIcon = 20;

// Blends each channel in a straight line, alpha included: t = 0 gives a, t = 1 gives b, and a red
// of 0.2 going to 0.6 is 0.4 at t = 0.5. t is not clamped here.
QColor stickerWidgetsMix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

// --- tile ------------------------------------------------------------------------------------------

StickerTile::StickerTile(const Sticker &sticker, double stickerSize, QWidget *parent)
    : QWidget(parent)
    , m_sticker(sticker)
    , m_view(new StickerView(stickerViewConfig(sticker, stickerSize), this))
    , m_hold(new Timer(this))
{
    setObjectName(QStringLiteral("stickerTile"));
    setCursor(Qt::PointingHandCursor);
    // The view lies over the tile and would take the presses that land on it; letting them through
    // makes the whole cell one target.
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A left press starts this timer and its release stops it. The flag set here tells
    // mouseReleaseEvent that the press is used up, so letting go does not count as a click as
    // well.
    connect(m_hold, &Timer::timeout, this, [this] {
        if (m_pressed) {
            m_longPressFired = true;
            Q_EMIT longPressed();
        }
    });
}

void StickerTile::setSelectedTint(const QColor &tint, double radius)
{
    m_tint = tint;
    m_radius = radius;
    update();
}

void StickerTile::resizeEvent(QResizeEvent *)
{
    // Centres the view at its own size: a view 60 wide in a cell of 76 starts at 8. A view larger
    // than the cell gets a negative offset and is cut evenly on both sides.
    m_view->move((width() - m_view->width()) / 2, (height() - m_view->height()) / 2);
}

void StickerTile::paintEvent(QPaintEvent *)
{
    // Alpha 0 means not selected and is the initial state. When there is a tint it ends up behind
    // the sticker, because Qt paints a child over its parent.
    if (m_tint.alpha() == 0) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.fillPath(path, m_tint);
}

void StickerTile::mousePressEvent(QMouseEvent *event)
{
    // A right click acts on the press and leaves m_pressed and the timer alone, so its release is
    // dropped by the first check in mouseReleaseEvent.
    if (event->button() == Qt::RightButton) {
        Q_EMIT longPressed();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Cleared on every left press; otherwise one long press would swallow the clicks that
        // follow it.
        m_longPressFired = false;
        m_hold->start(kLongPress);
    }
}

void StickerTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        return;
    }
    m_pressed = false;
    m_hold->stop();
    // Letting go after 300 ms inside the tile is a click. After 700 ms the hold has already been
    // reported at 500 ms, so nothing more is sent, and a release outside the tile cancels the
    // click.
    if (!m_longPressFired && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

// --- icons -----------------------------------------------------------------------------------------

void paintStickerIcon(QPainter &p, StickerIcon icon, const QRectF &box, const QColor &colour)
{
    // The painter belongs to the caller, so its pen, brush and hints are put back by the restore()
    // at the end; a case must therefore leave with break, not return.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // The stroke grows with the icon but stays at least 1.5 wide to remain visible: a side of 20
    // gives 1.8, while a side of 16 would give 1.44 and is raised to 1.5.
    QPen pen(colour, std::max(1.5, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case StickerIcon::Clock:
        p.drawEllipse(c, s * 0.4, s * 0.4);
        p.drawLine(c, c + QPointF(0, -s * 0.24));
        p.drawLine(c, c + QPointF(s * 0.17, s * 0.1));
        break;
    case StickerIcon::Add:
        p.drawLine(c + QPointF(-s * 0.32, 0), c + QPointF(s * 0.32, 0));
        p.drawLine(c + QPointF(0, -s * 0.32), c + QPointF(0, s * 0.32));
        break;
    case StickerIcon::More:
        // The dots are filled without an outline, since the pen's width would make them larger
        // than their radius of 0.09 of the side.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (int i = -1; i <= 1; ++i) {
            p.drawEllipse(c + QPointF(i * s * 0.3, 0), s * 0.09, s * 0.09);
        }
        break;
    case StickerIcon::Emoji:
        p.drawEllipse(c, s * 0.42, s * 0.42);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 200 and spanning 140 degrees runs through the bottom to 340, which draws the
        // smile.
        p.drawArc(QRectF(c.x() - s * 0.22, c.y() - s * 0.12, s * 0.44, s * 0.36), 200 * 16, 140 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(c + QPointF(-s * 0.14, -s * 0.1), s * 0.05, s * 0.06);
        p.drawEllipse(c + QPointF(s * 0.14, -s * 0.1), s * 0.05, s * 0.06);
        break;
    case StickerIcon::Close:
        p.drawLine(c + QPointF(-s * 0.3, -s * 0.3), c + QPointF(s * 0.3, s * 0.3));
        p.drawLine(c + QPointF(-s * 0.3, s * 0.3), c + QPointF(s * 0.3, -s * 0.3));
        break;
    }
    p.restore();
}

StickerIconButton::StickerIconButton(StickerIcon icon, int side, int iconSize, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_side(side)
    , m_iconSize(iconSize)
    , m_colour(AppTheme::current().secondaryText)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(side, side);
}

void StickerIconButton::setColor(const QColor &colour)
{
    m_colour = colour;
    update();
}

void StickerIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Dividing by 2.0 keeps half pixels, so an odd difference between button and icon still
    // centres exactly; a button of 48 with an icon of 20 starts at 14.
    const QRectF box((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
    paintStickerIcon(p, m_icon, box, m_colour);
}

// --- pill button -----------------------------------------------------------------------------------

StickerPillButton::StickerPillButton(int height, double radius, int horizontalPadding, int fontSize,
                                     QWidget *parent)
    : QAbstractButton(parent)
    , m_height(height)
    , m_radius(radius)
    , m_padding(horizontalPadding)
    , m_fontSize(fontSize)
    , m_fade(new AnimationController(kColourChange, this))
    , m_spinner(new ProgressSpinner(14, this))
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(height);
    m_spinner->hide();
    // Each step of the fade repaints the button, and paintEvent reads the current value itself.
    // The fade then starts out at its end, so no transition is pending before the first colours
    // arrive.
    connect(m_fade, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    m_fade->setValue(1);
}

void StickerPillButton::setColors(const QColor &background, const QColor &foreground)
{
    // Setting the same colours again must not restart a running fade, so callers may do it as
    // often as they like.
    if (background == m_background && foreground == m_foreground) {
        return;
    }
    // An invalid background means no colours were set yet. The first pair is then used for both
    // ends of the fade and shows at once.
    const bool first = !m_background.isValid();
    const double t = m_fade->value();
    // These blends read the old target colours and the old fade value, so they have to come before
    // the targets are replaced and the fade is set back to 0.
    m_fromBackground = first ? background : stickerWidgetsMix(m_fromBackground, m_background, t);
    m_fromForeground = first ? foreground : stickerWidgetsMix(m_fromForeground, m_foreground, t);
    m_background = background;
    m_foreground = foreground;
    m_spinner->setColor(foreground);
    if (first) {
        m_fade->setValue(1);
    } else {
        m_fade->setValue(0);
        m_fade->forward();
    }
    update();
}

void StickerPillButton::setBusy(bool busy, int spinnerSize)
{
    m_busy = busy;
    m_spinner->setFixedSize(spinnerSize, spinnerSize);
    m_spinner->move((width() - spinnerSize) / 2, (height() - spinnerSize) / 2);
    m_spinner->setVisible(busy);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

QSize StickerPillButton::sizeHint() const
{
    // The font must match the one set in paintEvent, or the text would not fit its measured width.
    // Text 40 wide with a padding of 16 gives 72. The busy state plays no part, so the button
    // keeps its size when the spinner replaces the text.
    QFont f = font();
    f.setPixelSize(m_fontSize);
    f.setWeight(QFont::DemiBold);
    const int textWidth = QFontMetrics(f).horizontalAdvance(text());
    return {textWidth + 2 * m_padding, m_height};
}

void StickerPillButton::mousePressEvent(QMouseEvent *event)
{
    // Accepting the event without calling the base class keeps the button from going down, and
    // keeps the press from reaching the parent widget.
    if (m_busy) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void StickerPillButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_busy) {
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void StickerPillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_fade->curvedValue();
    const QColor background = stickerWidgetsMix(m_fromBackground, m_background, t);
    const QColor foreground = stickerWidgetsMix(m_fromForeground, m_foreground, t);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.fillPath(path, background);
    // The width may have changed since setBusy placed the spinner, so it is centred again against
    // the current size.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    // The background is already painted at this point; only the text gives way to the spinner.
    if (m_busy) {
        return;
    }
    QFont f = font();
    f.setPixelSize(m_fontSize);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(foreground);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// --- dialog header ---------------------------------------------------------------------------------

StickerDialogHeader::StickerDialogHeader(Handle handle, QWidget *parent)
    : QWidget(parent)
    , m_handle(handle == Handle::Yes)
    , m_title(new QLabel(this))
    , m_subtitle(new QLabel(this))
    , m_trailing(new QWidget(this))
    , m_close(new StickerIconButton(StickerIcon::Close, kSideSlot, kStickerWidgetsCloseIcon, this))
{
    setObjectName(QStringLiteral("stickerDialogHeader"));
    m_close->setObjectName(QStringLiteral("closeButton"));
    // With a handle the row starts at 8 + 4 = 12 and the header is 64 high; without one it starts
    // at 0 and is 52 high.
    const int top = m_handle ? kStickerWidgetsHandleTop + int(kStickerWidgetsHandle.height()) : 0;
    setFixedHeight(top + kStickerWidgetsHeaderHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, top, 0, 0);
    row->setSpacing(0);
    auto *leading = new QWidget(this);
    leading->setFixedWidth(kSideSlot);
    row->addWidget(leading);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addStretch();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch();
    row->addLayout(texts, 1);
    // Starts out empty and takes no width. Whatever the owner adds here narrows the title's column
    // from the right, which moves the title left by half of that width.
    auto *trailingRow = new QHBoxLayout(m_trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_trailing);
    row->addWidget(m_close);
    m_title->setAlignment(Qt::AlignCenter);
    // Titles may be names typed by people; plain text shows any markup in them as it was written.
    m_title->setTextFormat(Qt::PlainText);
    // A long name is cut, never widens the dialog.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setTextFormat(Qt::PlainText);
    // A hidden label takes no room in the layout, so the title alone is centred between the
    // stretches until the owner shows the subtitle.
    m_subtitle->hide();
    connect(m_close, &QAbstractButton::clicked, this, &StickerDialogHeader::closeClicked);
    applyTheme();
}

void StickerDialogHeader::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QFont title = font();
    title.setPixelSize(kStickerWidgetsTitleSize);
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, theme.textColor);
    m_title->setPalette(palette);
    QFont sub = font();
    sub.setPixelSize(kStickerWidgetsSubtitleSize);
    m_subtitle->setFont(sub);
    // Reuses the title's palette with just the text colour replaced, so this has to follow the
    // title's setPalette().
    palette.setColor(QPalette::WindowText, theme.secondaryText);
    m_subtitle->setPalette(palette);
    m_close->setColor(theme.secondaryText);
}

void StickerDialogHeader::paintEvent(QPaintEvent *)
{
    if (!m_handle) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor colour = AppTheme::current().secondaryText;
    colour.setAlphaF(0.4f);
    // Centred in the width: a header 520 wide puts the 36-wide handle at 242.
    const QRectF handle((width() - kStickerWidgetsHandle.width()) / 2, kStickerWidgetsHandleTop,
                        kStickerWidgetsHandle.width(), kStickerWidgetsHandle.height());
    QPainterPath path;
    path.addRoundedRect(handle, kHandleRadius, kHandleRadius);
    p.fillPath(path, colour);
}

void closeStickerDialog(QWidget *widget)
{
    // A widget shown outside a modal route has nothing to close, and the call then does nothing.
    if (ModalRoute *route = ModalRoute::of(widget)) {
        route->close();
    }
}

} // namespace nimbrel
