/*
 * Shows a floating list of actions for one moment over a blurred picture of the window and hands
 * the chosen action's id to the awaiting caller; it also draws the label row for report reasons.
 * showMomentActionMenu grabs and blurs the window, puts the menu into a full-window host, pushes
 * that host as a modal route and waits. A release on a row emits chosen, which closes the route
 * with the id; a press outside the menu closes it without one. Size, hit test and painting all
 * take their rows from momentMenuItems with the same flag, so a row index means the same item
 * throughout.
 */
#include "features/moments/widgets/moment_action_menu.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/blurred_image.h"
#include "core/widgets/modal_route.h"
#include "features/moments/utils/moment_menu_rules.h"
#include "features/moments/widgets/moments_colors.h"
#include "shared/widgets/glyph_icon.h"
#include "shared/widgets/tool_icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// The one row height behind sizeHint, itemAt and paintEvent; if one of them used another value,
// clicks would land on a different row than the one drawn.
constexpr int kItemHeight = 48;
constexpr int kPaddingX = 16;
constexpr int kMomentActionMenuIconSize = 20;
constexpr int kMomentActionMenuIconGap = 12;
constexpr int kMomentActionMenuTextSize = 15;
constexpr double kMomentActionMenuRadius = 14;
constexpr double kBlurSigma = 25;
constexpr double kMomentActionMenuHairline = 0.5;
constexpr double kDarkFill = 0.60;
constexpr double kLightFill = 0.85;
constexpr int kMomentActionMenuShadowSteps = 6;
constexpr int kReportTextSize = 16;
constexpr int kReportPadding = 14;
constexpr auto kMenuFade = std::chrono::milliseconds(150);

QColor momentActionMenuWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Lock and bin come from the shared icon painters; the others are stroked here, and a value that
// is neither EyeOff nor Block ends as the flag.
void momentActionMenuPaintMenuIcon(QPainter &p, MomentMenuIcon icon, const QRectF &box, const QColor &color)
{
    switch (icon) {
    case MomentMenuIcon::Lock:
        paintGlyph(p, Glyph::Lock, box, color);
        return;
    case MomentMenuIcon::Bin:
        paintToolIcon(p, ToolIcon::Trash, box, color);
        return;
    default:
        break;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The inset leaves room for the 1.6 px pen: a 20 px box gives 16 px shapes, and the stroke
    // reaches 0.8 px beyond them.
    const QRectF b = box.adjusted(2, 2, -2, -2);
    if (icon == MomentMenuIcon::EyeOff) {
        QPainterPath eye;
        eye.moveTo(b.left(), b.center().y());
        // A quadratic curve peaks halfway between its chord and its control point. With b 16 px
        // high, the centre is at 8 and the control point at -2, so the lid tops out at 3, inside
        // the box.
        eye.quadTo(b.center().x(), b.top() - 2, b.right(), b.center().y());
        eye.quadTo(b.center().x(), b.bottom() + 2, b.left(), b.center().y());
        p.drawPath(eye);
        p.drawEllipse(b.center(), b.width() * 0.16, b.width() * 0.16);
        p.drawLine(b.topLeft(), b.bottomRight());
    } else if (icon == MomentMenuIcon::Block) {
        p.drawEllipse(b);
        // A circle meets the diagonal of its square about 0.146 of the width from each side, so an
        // inset of 0.15 ends the bar on the ring: 2.4 px for a 16 px circle.
        const double inset = b.width() * 0.15;
        p.drawLine(QPointF(b.left() + inset, b.top() + inset),
                   QPointF(b.right() - inset, b.bottom() - inset));
    } else {
        const double pole = b.left() + b.width() * 0.2;
        p.drawLine(QPointF(pole, b.top()), QPointF(pole, b.bottom()));
        QPainterPath flag;
        flag.moveTo(pole, b.top());
        flag.lineTo(b.right(), b.top() + b.height() * 0.15);
        // The free end runs from the right edge back towards the pole and out again, which cuts
        // the notch into the flag.
        flag.lineTo(pole + b.width() * 0.45, b.top() + b.height() * 0.35);
        flag.lineTo(b.right(), b.top() + b.height() * 0.55);
        flag.lineTo(pole, b.top() + b.height() * 0.55);
        p.drawPath(flag);
    }
    p.restore();
}

// The whole window over which the menu floats: a click outside the menu dismisses it.
class MenuHost : public QWidget {
public:
    MenuHost(MomentActionMenu *menu, QPoint at)
        : m_menu(menu)
        , m_at(at)
    {
        setObjectName(u"momentActionMenuHost"_s);
        menu->setParent(this);
    }

protected:
    // No layout manages the menu, so it gets its place and size here, each time the host is
    // resized.
    void resizeEvent(QResizeEvent *) override { m_menu->setGeometry(QRect(m_at, m_menu->sizeHint())); }
    // The menu's soft shadow, outside its own bounds.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(m_menu->geometry());
        // Rounded boxes of very low alpha are stacked, the widest first; more of them overlap
        // close to the menu than further out, which gives the soft fall-off. The 2 px shift pushes
        // the shadow down: the widest box reaches 4 px above the menu, 6 px at its sides and 8 px
        // below.
        for (int i = kMomentActionMenuShadowSteps; i > 0; --i) {
            QPainterPath shadow;
            shadow.addRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), kMomentActionMenuRadius + i,
                                  kMomentActionMenuRadius + i);
            p.fillPath(shadow, QColor(0, 0, 0, 4));
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // The menu does not handle presses itself, so a press on it climbs to this host. Without
        // the geometry test it would close the route before the release could choose a row.
        if (!m_menu->geometry().contains(event->position().toPoint())) {
            if (ModalRoute *route = ModalRoute::of(this)) {
                route->close();
            }
        }
    }

private:
    MomentActionMenu *m_menu;
    QPoint m_at;
};

} // namespace

MomentActionMenu::MomentActionMenu(bool own, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_own(own)
    , m_dark(dark)
{
    setObjectName(u"momentActionMenu"_s);
    // Without tracking, moves arrive only while a button is held, and rows would not light up
    // under a passing pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void MomentActionMenu::setBackdrop(QImage blurred, QPoint offset)
{
    m_backdrop = std::move(blurred);
    m_offset = offset;
    update();
}

QSize MomentActionMenu::sizeHint() const
{
    return {kWidth, int(momentMenuItems(m_own).size()) * kItemHeight};
}

QStringList MomentActionMenu::actionIds() const
{
    QStringList ids;
    for (const MomentMenuItem &item : momentMenuItems(m_own)) {
        ids.append(item.actionId);
    }
    return ids;
}

int MomentActionMenu::itemAt(QPoint pos) const
{
    // Tested first because integer division rounds towards zero: a y of -10 would give row 0. Such
    // positions do arrive when the pointer is dragged off the menu with the button held.
    if (!rect().contains(pos)) {
        return -1;
    }
    const int index = pos.y() / kItemHeight;
    // With 48 px rows, y 47 is row 0 and y 48 is row 1; space below the last row belongs to no
    // item.
    return index < momentMenuItems(m_own).size() ? index : -1;
}

void MomentActionMenu::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kMomentActionMenuHairline, kMomentActionMenuHairline,
                                               -kMomentActionMenuHairline, -kMomentActionMenuHairline);
    QPainterPath outline;
    outline.addRoundedRect(box, kMomentActionMenuRadius, kMomentActionMenuRadius);

    p.save();
    // The backdrop and the row fills have square corners; the clip keeps them inside the rounded
    // outline.
    p.setClipPath(outline);
    if (!m_backdrop.isNull()) {
        p.drawImage(QPoint(0, 0), m_backdrop, QRect(m_offset, size()));
    }
    // The tint lies over the backdrop and lets it show through; without a backdrop it is the
    // menu's only ground.
    p.fillPath(outline, m_dark ? momentActionMenuWithAlpha(Qt::black, kDarkFill)
                               : momentActionMenuWithAlpha(Qt::white, kLightFill));
    const QList<MomentMenuItem> items = momentMenuItems(m_own);
    for (int i = 0; i < items.size(); ++i) {
        const QRect row(0, i * kItemHeight, width(), kItemHeight);
        if (i == m_hovered) {
            p.fillRect(row, m_dark ? momentActionMenuWithAlpha(Qt::white, 0.08)
                                   : momentActionMenuWithAlpha(Qt::black, 0.05));
        }
        if (i > 0) {
            p.fillRect(QRectF(0, row.top(), width(), kMomentActionMenuHairline), theme.divider);
        }
        const QColor color = items[i].destructive ? QColor::fromRgba(kMomentsDestructive) : theme.textColor;
        momentActionMenuPaintMenuIcon(p, items[i].icon,
                                      QRectF(kPaddingX, row.center().y() - kMomentActionMenuIconSize / 2.0,
                                             kMomentActionMenuIconSize, kMomentActionMenuIconSize),
                                      color);
        p.setPen(color);
        p.setFont(pixelFont(kMomentActionMenuTextSize, QFont::Medium));
        const QRect text =
            row.adjusted(kPaddingX + kMomentActionMenuIconSize + kMomentActionMenuIconGap, 0, -kPaddingX, 0);
        // The namespace is spelled out because a plain tr inside a QObject class would find
        // QObject's own tr first.
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, nimbrel::tr(items[i].textKey));
    }
    // The clip is dropped before the outline is drawn, since it would cut away the outer half of
    // the line.
    p.restore();
    p.setPen(
        QPen(m_dark ? momentActionMenuWithAlpha(Qt::white, 0.15) : momentActionMenuWithAlpha(Qt::black, 0.08),
             kMomentActionMenuHairline));
    p.drawPath(outline);
}

void MomentActionMenu::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = itemAt(event->position().toPoint());
    // Repaints only when the pointer crosses into another row, not on every move.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void MomentActionMenu::mouseReleaseEvent(QMouseEvent *event)
{
    // The row under the release decides; a release outside the menu gives -1 and chooses nothing.
    const int index = itemAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0) {
        Q_EMIT chosen(momentMenuItems(m_own)[index].actionId);
    }
}

void MomentActionMenu::leaveEvent(QEvent *)
{
    m_hovered = -1;
    update();
}

MomentReportOption::MomentReportOption(const QString &label, bool dark, QWidget *parent)
    : QAbstractButton(parent)
    , m_dark(dark)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
}

QSize MomentReportOption::sizeHint() const
{
    // The padding goes into the height alone; the width is that of the bare label.
    return {QFontMetrics(pixelFont(kReportTextSize)).horizontalAdvance(text()),
            QFontMetrics(pixelFont(kReportTextSize)).height() + 2 * kReportPadding};
}

void MomentReportOption::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    if (isDown()) {
        p.fillRect(rect(), m_dark ? momentActionMenuWithAlpha(Qt::white, 0.06)
                                  : momentActionMenuWithAlpha(Qt::black, 0.04));
    }
    p.setPen(m_dark ? QColor(Qt::white) : theme.textColor);
    p.setFont(pixelFont(kReportTextSize));
    p.drawText(rect(), Qt::AlignCenter, text());
    p.fillRect(QRectF(0, height() - kMomentActionMenuHairline, width(), kMomentActionMenuHairline),
               theme.divider);
}

QCoro::Task<QString> showMomentActionMenu(QWidget *context, QPoint pressInWindow, bool own)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        co_return QString();
    }
    const bool dark = AppTheme::current().isDark();
    // The same point serves as the menu's position in the host and as the offset into the window
    // picture, so the backdrop is taken from where the menu lies.
    const QPoint at = momentMenuPosition(pressInWindow, window->size());
    auto *menu = new MomentActionMenu(own, dark);
    // The window is grabbed before the route is pushed, so the menu itself is not in its own
    // backdrop.
    menu->setBackdrop(blurredImage(window->grab().toImage(), kBlurSigma), at);
    auto *host = new MenuHost(menu, at);
    ModalOptions options;
    options.barrierColor = Qt::transparent;
    options.escapeDismisses = true;
    options.transition = ModalTransition::Fade;
    options.duration = kMenuFade;
    options.placement = ModalPlacement::Fill;
    QPointer<ModalRoute> route = ModalRoute::push(context, host, options);
    if (!route) {
        co_return QString();
    }
    // The guarded pointer is checked because the route may already be gone when a choice arrives.
    QObject::connect(menu, &MomentActionMenu::chosen, route, [route](const QString &id) {
        if (route) {
            route->close(id);
        }
    });
    QCoro::Task<QVariant> closing = route->result();
    // Neither context nor window is touched after this wait, so they need not outlive it. A result
    // without a value converts to an empty string, the same answer as for a missing window.
    const QVariant chosen = co_await closing;
    co_return chosen.toString();
}

} // namespace nimbrel
