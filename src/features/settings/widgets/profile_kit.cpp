/*
 * Draws and assembles the common pieces of the profile pages: vector glyphs, a card of rows, a
 * title bar, tappable rows and a status mark, with helpers for layout and for going back. The
 * widgets' glyphs go through paintProfileGlyph(), which fits them into a box, so callers choose
 * only the box and the colour. Card and action row read AppTheme::current() at each paint and need
 * just a repaint after a theme change. The title bar instead copies theme values into its
 * children, so restyle() has to run again.
 */
#include "features/settings/widgets/profile_kit.h"

#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/theme/app_theme.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/progress_spinner.h"
#include "features/settings/utils/settings_colors.h"
#include "shared/widgets/glyph_icon.h"
#include "shared/widgets/label_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kWidgetsProfileKitBackSide = 40;
constexpr int kWidgetsProfileKitRowHeight = 52;
constexpr int kWidgetsProfileKitTileSide = 30;
constexpr double kWidgetsProfileKitTileRadius = 7;
constexpr int kRowPadding = 16;
constexpr double kWidgetsProfileKitStroke = 1.8;
constexpr std::chrono::milliseconds kGrowDuration{300};

// Round caps and joins are more than looks here: the dot of the Warning glyph is a single point
// that gets its round shape from the cap.
QPen strokePen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Works on a grid of 7 by 7 cells and expects a square box, as the cell size comes from the width
// alone. With a width of 70 a cell is 10 and the pen 8: a corner square is drawn from 4 to 26, and
// half the pen on either side makes it cover 0 to 30, exactly three cells, without leaving the
// box.
void paintQrGlyph(QPainter &p, const QRectF &b, const QColor &color)
{
    const double cell = b.width() / 7;
    p.setPen(strokePen(color, cell * 0.8));
    p.setBrush(Qt::NoBrush);
    const QPointF corners[] = {b.topLeft(), QPointF(b.right() - 3 * cell, b.top()),
                               QPointF(b.left(), b.bottom() - 3 * cell)};
    for (const QPointF &corner : corners) {
        p.drawRect(QRectF(corner + QPointF(cell * 0.4, cell * 0.4), QSizeF(cell * 2.2, cell * 2.2)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRect(QRectF(b.right() - 2.2 * cell, b.bottom() - 2.2 * cell, cell * 1.6, cell * 1.6));
    p.drawRect(QRectF(b.left() + 4 * cell, b.top() + 4 * cell, cell, cell));
}

void paintPaletteGlyph(QPainter &p, const QRectF &b, const QColor &color)
{
    p.setPen(strokePen(color, kWidgetsProfileKitStroke));
    p.setBrush(Qt::NoBrush);
    // Drawn one pixel in, so that the outer half of the 1.8 stroke stays within the box.
    p.drawEllipse(b.adjusted(1, 1, -1, -1));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const double dot = b.width() * 0.14;
    const QPointF centre = b.center();
    const double r = b.width() * 0.26;
    for (int i = 0; i < 4; ++i) {
        // The dots sit at 162, 243, 324 and 405 (that is 45) degrees, 81 apart, which leaves a
        // wider gap of 117 degrees at the top. The sine is subtracted because y grows downwards.
        const double angle = M_PI * (0.9 + 0.45 * i);
        p.drawEllipse(QPointF(centre.x() + r * std::cos(angle), centre.y() - r * std::sin(angle)), dot, dot);
    }
}

} // namespace

// Draws inside the largest centred square of the box, so a box of 40 by 20 gives a glyph of 20 by
// 20 starting 10 from the left. The painter is saved and restored, so the caller's pen, brush and
// render hints survive the call.
void paintProfileGlyph(QPainter &p, ProfileGlyph icon, const QRectF &box, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    const QRectF b(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    switch (icon) {
    case ProfileGlyph::Back:
        paintGlyph(p, Glyph::Back, b, color);
        break;
    case ProfileGlyph::Close:
        paintGlyph(p, Glyph::Close, b, color);
        break;
    case ProfileGlyph::Copy:
        paintGlyph(p, Glyph::Copy, b, color);
        break;
    case ProfileGlyph::Chevron: {
        p.setPen(strokePen(color, kWidgetsProfileKitStroke));
        const QPointF c = b.center();
        // h is the full width and half the height of the chevron: with s = 20 it is 4.4 wide and
        // 8.8 tall.
        const double h = s * 0.22;
        p.drawPolyline(
            QList<QPointF>{{c.x() - h / 2, c.y() - h}, {c.x() + h / 2, c.y()}, {c.x() - h / 2, c.y() + h}});
        break;
    }
    case ProfileGlyph::Palette:
        paintPaletteGlyph(p, b.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1), color);
        break;
    case ProfileGlyph::QrCode:
        paintQrGlyph(p, b.adjusted(s * 0.12, s * 0.12, -s * 0.12, -s * 0.12), color);
        break;
    case ProfileGlyph::Download: {
        p.setPen(strokePen(color, kWidgetsProfileKitStroke));
        const QPointF c = b.center();
        p.drawLine(QPointF(c.x(), b.top() + s * 0.15), QPointF(c.x(), b.top() + s * 0.65));
        p.drawPolyline(QList<QPointF>{{c.x() - s * 0.2, b.top() + s * 0.45},
                                      {c.x(), b.top() + s * 0.65},
                                      {c.x() + s * 0.2, b.top() + s * 0.45}});
        p.drawLine(QPointF(b.left() + s * 0.2, b.top() + s * 0.82),
                   QPointF(b.right() - s * 0.2, b.top() + s * 0.82));
        break;
    }
    case ProfileGlyph::Check: {
        // The stroke grows with the glyph but never gets thinner than 1.8: s = 20 gives 2.4, while
        // s = 10 would give 1.2 and is raised.
        p.setPen(strokePen(color, std::max(kWidgetsProfileKitStroke, s * 0.12)));
        p.drawPolyline(QList<QPointF>{{b.left() + s * 0.25, b.top() + s * 0.52},
                                      {b.left() + s * 0.43, b.top() + s * 0.7},
                                      {b.left() + s * 0.76, b.top() + s * 0.33}});
        break;
    }
    case ProfileGlyph::Cross: {
        p.setPen(strokePen(color, std::max(kWidgetsProfileKitStroke, s * 0.12)));
        p.drawLine(b.topLeft() + QPointF(s * 0.3, s * 0.3), b.bottomRight() - QPointF(s * 0.3, s * 0.3));
        p.drawLine(QPointF(b.right() - s * 0.3, b.top() + s * 0.3),
                   QPointF(b.left() + s * 0.3, b.bottom() - s * 0.3));
        break;
    }
    case ProfileGlyph::Warning: {
        p.setPen(strokePen(color, std::max(kWidgetsProfileKitStroke, s * 0.1)));
        const QPointF c = b.center();
        p.drawLine(QPointF(c.x(), b.top() + s * 0.22), QPointF(c.x(), b.top() + s * 0.6));
        p.drawPoint(QPointF(c.x(), b.top() + s * 0.78));
        break;
    }
    }
    p.restore();
}

// The search starts at the parent, so a widget that is a Navigator itself gets the one around it.
// With no Navigator among the ancestors, or a null widget, the root one is used; that may be null
// too, so callers check the result.
Navigator *nearestNavigator(const QWidget *widget)
{
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(const_cast<QWidget *>(w))) {
            return navigator;
        }
    }
    return rootNavigatorKey.currentNavigator();
}

void popNearest(const QWidget *widget)
{
    if (Navigator *navigator = nearestNavigator(widget)) {
        navigator->maybePop();
    }
}

// Installs a layout on content, which must not have one yet, and returns an empty column for the
// caller to fill. The stretches of 1, 100 and 1 give the column nearly the whole width until it
// reaches maxWidth; beyond that the two sides share the rest. With no margins, a width of 1000 and
// a maxWidth of 600 leave 200 on each side.
QWidget *centredColumn(QWidget *content, int maxWidth, const QMargins &margins)
{
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(margins);
    auto *column = new QWidget(content);
    column->setMaximumWidth(maxWidth);
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);
    return column;
}

// The scroll area takes ownership of content and, being resizable, fits it to the viewport's
// width. The style names QScrollArea so that the transparent background is not inherited by the
// widgets inside.
QScrollArea *clearScrollArea(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // setWidget() turns the content's own fill on.
    content->setAutoFillBackground(false);
    return scroll;
}

ProfileCard::ProfileCard(QWidget *parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(kRowPadding, 4, kRowPadding, 4);
    // Rows must touch: paintEvent() draws a divider at the top edge of a row, which is the border
    // between two rows only while there is no spacing.
    m_rows->setSpacing(0);
}

void ProfileCard::setDividers(bool dividers)
{
    m_dividers = dividers;
    update();
}

void ProfileCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.card.background);
    p.drawRoundedRect(QRectF(rect()), theme.card.radius, theme.card.radius);
    if (!m_dividers) {
        return;
    }
    p.setPen(QPen(theme.divider, theme.dividerStyle.thickness));
    bool first = true;
    for (int i = 0; i < m_rows->count(); ++i) {
        // Layout items without a widget and hidden rows are passed over, and a line is drawn only
        // above a row that has a visible one before it. With rows A, B and C and B hidden, there
        // is one line, at the top of C.
        QWidget *row = m_rows->itemAt(i)->widget();
        if (!row || !row->isVisible()) {
            continue;
        }
        if (!first) {
            const double y = row->geometry().top();
            p.drawLine(QPointF(m_rows->contentsMargins().left(), y),
                       QPointF(width() - m_rows->contentsMargins().right(), y));
        }
        first = false;
    }
}

ProfileIconButton::ProfileIconButton(ProfileGlyph icon, int side, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_side(side)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

void ProfileIconButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize ProfileIconButton::sizeHint() const
{
    return {m_side, m_side};
}

void ProfileIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Until a valid colour is set the button follows the theme's top bar; a set colour stays until
    // it is replaced.
    const QColor color = m_color.isValid() ? m_color : AppTheme::current().topBar.iconColor;
    // A side of 40 gives an inset of 8.8 and so a glyph of 22.4.
    const double inset = m_side * 0.22;
    paintProfileGlyph(p, m_icon, QRectF(rect()).adjusted(inset, inset, -inset, -inset), color);
}

// The empty m_balance is as wide as the back button, so the title, the only stretched item, is
// centred in the bar while there is no action.
ProfileTitleBar::ProfileTitleBar(const QString &objectPrefix, QWidget *parent)
    : QWidget(parent)
    , m_back(new ProfileIconButton(ProfileGlyph::Back, kWidgetsProfileKitBackSide, this))
    , m_title(new QLabel(this))
    , m_layout(new QHBoxLayout(this))
    , m_balance(new QWidget(this))
{
    setFixedHeight(kHeight);
    m_back->setObjectName(objectPrefix + u"Back"_s);
    m_title->setObjectName(objectPrefix + u"Title"_s);
    m_title->setAlignment(Qt::AlignCenter);
    m_balance->setFixedWidth(kWidgetsProfileKitBackSide);
    m_layout->setContentsMargins(8, 0, 8, 0);
    m_layout->addWidget(m_back);
    m_layout->addWidget(m_title, 1);
    m_layout->addWidget(m_balance);
    restyle();
}

void ProfileTitleBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

// Takes ownership of the action and deletes the one before it. The action takes the place of
// m_balance, which uses no room while hidden. An action 64 wide widens the back button from 40 to
// 64 as well; its glyph keeps its size and moves to the middle of the wider button.
void ProfileTitleBar::setAction(QWidget *action)
{
    delete m_action;
    m_action = action;
    m_balance->setVisible(!action);
    if (action) {
        action->setParent(this);
        m_layout->addWidget(action);
        // Keeps the title centred between the two ends.
        m_back->setFixedWidth(std::max(kWidgetsProfileKitBackSide, action->sizeHint().width()));
    }
}

// Call it after each theme change: the label keeps the style it was given, and the back button
// keeps its set colour instead of looking at the theme again.
void ProfileTitleBar::restyle()
{
    const AppTheme &theme = AppTheme::current();
    styleLabel(m_title, theme.text(TextRole::TitleMedium), theme.textColor);
    m_back->setColor(theme.topBar.iconColor);
}

ProfileActionRow::ProfileActionRow(ProfileGlyph icon, const QColor &tile, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_tile(tile)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(kWidgetsProfileKitRowHeight);
    // The fixed vertical policy, with the size hint's height equal to the minimum, keeps the row
    // at 52 when a layout has height to spare.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ProfileActionRow::sizeHint() const
{
    return {240, kWidgetsProfileKitRowHeight};
}

void ProfileActionRow::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In a row 52 high the tile starts at y = 11, and the inset of 5 leaves 20 by 20 for the
    // glyph.
    const QRectF tile(0, (height() - kWidgetsProfileKitTileSide) / 2.0, kWidgetsProfileKitTileSide,
                      kWidgetsProfileKitTileSide);
    p.setPen(Qt::NoPen);
    p.setBrush(m_tile);
    p.drawRoundedRect(tile, kWidgetsProfileKitTileRadius, kWidgetsProfileKitTileRadius);
    paintProfileGlyph(p, m_icon, tile.adjusted(5, 5, -5, -5), Qt::white);
    p.setFont(theme.text(TextRole::BodyLarge).font(font()));
    p.setPen(theme.textColor);
    // The text starts at 42 and stops 24 before the right edge, where the chevron takes 20. A row
    // 240 wide leaves 174 for it; at 66 or less the rectangle is empty and no text is drawn. The
    // local name hides the button's text(), hence this->text() below.
    const QRectF text(kWidgetsProfileKitTileSide + 12, 0, width() - kWidgetsProfileKitTileSide - 12 - 24,
                      height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, text.isEmpty() ? QString() : this->text());
    paintProfileGlyph(p, ProfileGlyph::Chevron, QRectF(width() - 20, (height() - 20) / 2.0, 20, 20),
                      theme.secondaryText);
}

UsernameStatusIcon::UsernameStatusIcon(QWidget *parent)
    : QWidget(parent)
    , m_spinner(new ProgressSpinner(kSide - 4, this))
    , m_grow(new AnimationController(kGrowDuration, this))
{
    setFixedSize(kSide, kSide);
    m_spinner->move(2, 2);
    m_spinner->hide();
    m_grow->setCurve(QEasingCurve::OutElastic);
    // update() is overloaded, so the version without arguments has to be picked explicitly.
    connect(m_grow, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    hide();
}

// Setting the same state again returns early, so a repeated Available does not restart the growth.
// Only a change to Available runs the animation from 0; the widget hides itself for Nothing and
// leaves Checking to the spinner.
void UsernameStatusIcon::setShown(Shown shown)
{
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    setVisible(shown != Shown::Nothing);
    m_spinner->setColor(AppTheme::current().brand());
    m_spinner->setVisible(shown == Shown::Checking);
    if (shown == Shown::Available) {
        m_grow->setValue(0);
        m_grow->forward();
    } else {
        m_grow->setValue(1);
    }
    update();
}

QSize UsernameStatusIcon::sizeHint() const
{
    return {kSide, kSide};
}

// The circle is laid out from the widget's centre, so it grows from the middle, and the mark
// scales with it because the circle is its box. OutElastic overshoots its end value, so the green
// circle can be larger than its final size for a moment. Taken is drawn at full size at once.
void UsernameStatusIcon::paintEvent(QPaintEvent *)
{
    if (m_shown != Shown::Available && m_shown != Shown::Taken) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double scale = m_shown == Shown::Available ? m_grow->curvedValue() : 1.0;
    const double side = (kSide - 2) * scale;
    const QRectF circle(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
    p.setPen(Qt::NoPen);
    p.setBrush(
        QColor(m_shown == Shown::Available ? settings_colors::kSwitchGreen : settings_colors::kDangerRed));
    p.drawEllipse(circle);
    paintProfileGlyph(p, m_shown == Shown::Available ? ProfileGlyph::Check : ProfileGlyph::Cross, circle,
                      Qt::white);
}

} // namespace nimbrel
