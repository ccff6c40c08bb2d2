/*
 * Shows a popup menu on an overlay layer: a painted card with one row per entry that fades in
 * while it rises into place. A row only reports its click; the menu ties that click to the row's
 * index, and activate() closes the menu before it runs the entry's action. A press outside the
 * card is passed on to what lies beneath and then closes the menu. Both ways of closing go through
 * dismiss(), where m_closing lets the work happen once. A single animation drives both the opacity
 * and the position.
 */
#include "features/conversation/widgets/composer/attach_menu.h"

#include "core/theme/app_theme.h"
#include "core/widgets/animation_controller.h"
#include "features/conversation/widgets/conversation_colors.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr int kAttachMenuRowPadding = 10; // px left of the tile
constexpr int kAttachMenuIconPx = 18;     // px inside the tile
constexpr int kAttachMenuTileRadius = 8;  // px
constexpr int kAttachMenuLabelPx = 14;
// The panel widget is larger than its visible card by this much on each side. The painting, the
// layout margins and place() all rely on the same value, so the rows stay inside the card.
constexpr int kAttachMenuShadowSteps = 6; // px of painted shadow around the panel
constexpr double kHoverTintLight = 0.05;
constexpr double kHoverTintDark = 0.08;

// The panel: a rounded card with a 1 px border and a soft shadow painted in its margin.
class AttachMenuPanel : public QWidget {
public:
    AttachMenuPanel(bool dark, QWidget *parent)
        : QWidget(parent)
        , m_dark(dark)
    {
        setObjectName(u"attachMenuPanel"_s);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(kAttachMenuShadowSteps, kAttachMenuShadowSteps,
                                                    -kAttachMenuShadowSteps, -kAttachMenuShadowSteps);
        p.setPen(Qt::NoPen);
        // Translucent layers go from the largest to the smallest. Only one covers the outermost
        // ring while all of them overlap next to the card, so the shadow darkens inwards. The 2 px
        // shift makes it fall downwards.
        for (int i = kAttachMenuShadowSteps; i > 0; --i) {
            p.setBrush(QColor(0, 0, 0, m_dark ? 14 : 8));
            p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), AttachMenu::kRadius + i,
                              AttachMenu::kRadius + i);
        }
        const AppTheme &theme = AppTheme::current();
        p.setBrush(m_dark ? QColor(kDarkSurface) : theme.canvas);
        p.setPen(QPen(theme.divider, 1));
        // The half pixel inset centres the 1 px pen on whole pixels, which keeps the straight
        // edges sharp under antialiasing.
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), AttachMenu::kRadius, AttachMenu::kRadius);
    }

private:
    bool m_dark;
};

} // namespace

// ---- a row ---------------------------------------------------------------------------------------

AttachMenuItem::AttachMenuItem(AttachMenuEntry entry, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_dark(dark)
    , m_hover(new AnimationController(std::chrono::milliseconds(kHoverMs), this))
{
    setObjectName(m_entry.objectName);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Each animation step repaints the row; qOverload picks the update() without arguments from
    // QWidget's overloads.
    connect(m_hover, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void AttachMenuItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = AppTheme::current();
    if (m_hover->value() > 0) {
        QColor tint = m_dark ? QColor(Qt::white) : QColor(Qt::black);
        // The tint follows the hover animation: halfway through, a light row has an alpha of 0.05
        // * 0.5 = 0.025.
        tint.setAlphaF((m_dark ? kHoverTintDark : kHoverTintLight) * m_hover->value());
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    }
    const QRectF tile(kAttachMenuRowPadding, (height() - kTile) / 2.0, kTile, kTile);
    QColor tileColor = m_entry.color;
    tileColor.setAlphaF(kTileTint);
    p.setPen(Qt::NoPen);
    p.setBrush(tileColor);
    p.drawRoundedRect(tile, kAttachMenuTileRadius, kAttachMenuTileRadius);
    const QRectF icon(tile.center().x() - kAttachMenuIconPx / 2.0,
                      tile.center().y() - kAttachMenuIconPx / 2.0, kAttachMenuIconPx, kAttachMenuIconPx);
    paintAttachIcon(p, m_entry.icon, icon, m_entry.color);

    QFont font = p.font();
    font.setPixelSize(kAttachMenuLabelPx);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(theme.textColor);
    // With a 220 px card and 6 px padding a row is 208 px wide. The tile ends at 42, so the label
    // starts at 54 and gets 208 - 42 - 12 - 10 = 144 px before it is elided.
    const QRectF label(tile.right() + kGap, 0, width() - tile.right() - kGap - kAttachMenuRowPadding,
                       height());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(m_entry.label, Qt::ElideRight, int(label.width())));
}

void AttachMenuItem::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    m_hover->forward();
}

void AttachMenuItem::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_hover->reverse();
}

void AttachMenuItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press, even when the pointer has left it.
    // The position check lets the user cancel by dragging off the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

// ---- the menu ------------------------------------------------------------------------------------

AttachMenu::AttachMenu(QList<AttachMenuEntry> entries, QRect button, bool dark, QWidget *parent)
    : OverlayEntry(parent)
    , m_button(button)
{
    setObjectName(u"attachMenu"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    m_panel = new AttachMenuPanel(dark, this);
    auto *column = new QVBoxLayout(m_panel);
    // The shadow margin comes on top of the padding, 6 + 6 = 12 px, because the layout fills the
    // whole panel widget and not just the card.
    column->setContentsMargins(kAttachMenuShadowSteps + kPadding, kAttachMenuShadowSteps + kPadding,
                               kAttachMenuShadowSteps + kPadding, kAttachMenuShadowSteps + kPadding);
    column->setSpacing(0);
    for (int i = 0; i < entries.size(); ++i) {
        auto *item = new AttachMenuItem(entries.at(i), dark, m_panel);
        column->addWidget(item);
        m_items.append(item);
        // The index is captured by value and stays right because rows are appended in entry order
        // and never removed.
        connect(item, &AttachMenuItem::clicked, this, [this, i] { activate(i); });
    }
    auto *opacity = new QGraphicsOpacityEffect(m_panel);
    // Starts fully transparent, so the panel cannot flash at full strength before the first
    // animation step.
    opacity->setOpacity(0);
    m_panel->setGraphicsEffect(opacity);
    m_show = new AnimationController(std::chrono::milliseconds(kShowMs), this);
    m_show->setCurve(QEasingCurve::OutCubic);
    connect(m_show, &AnimationController::valueChanged, this, [this, opacity] {
        opacity->setOpacity(m_show->curvedValue());
        place();
    });
    m_show->forward();
}

QRect AttachMenu::panelRect() const
{
    // Computed from the row count instead of asking the layout, so it holds before the layout has
    // run: four entries give 4 * 44 + 12 = 188 px.
    const int height = int(m_items.size()) * AttachMenuItem::kHeight + 2 * kPadding;
    return attachMenuRect(m_button, size(), height);
}

void AttachMenu::place()
{
    // The panel starts kRise below its final place and moves up: 6 px at a curved value of 0, 3 px
    // at 0.5 and none at 1.
    const int rise = int(std::lround(kRise * (1.0 - m_show->curvedValue())));
    // panelRect() describes the visible card, so the widget's box is grown by the shadow on every
    // side.
    m_panel->setGeometry(panelRect()
                             .adjusted(-kAttachMenuShadowSteps, -kAttachMenuShadowSteps,
                                       kAttachMenuShadowSteps, kAttachMenuShadowSteps)
                             .translated(0, rise));
}

void AttachMenu::layoutIn(const QRect &hostRect)
{
    setGeometry(hostRect);
    // The panel's place depends on this widget's size, so it has to be computed again after the
    // geometry changes.
    place();
}

void AttachMenu::activate(int index)
{
    if (m_closing || index < 0 || index >= m_items.size()) {
        return;
    }
    // Copied before dismiss(), which may give up this menu and its rows. From there on only the
    // local copy is used, so the action may outlive both.
    const std::function<void()> action = m_items.at(index)->entry().action;
    dismiss();
    if (action) {
        action();
    }
}

void AttachMenu::dismiss()
{
    if (m_closing) {
        return;
    }
    // Set before closed() goes out, so a slot that calls dismiss() or activate() again returns at
    // once.
    m_closing = true;
    Q_EMIT closed();
    // A menu held by a host is taken out through that host. Otherwise it hides now and deletes
    // itself later, since dismiss() can run inside one of its own mouse handlers or a row's
    // signal.
    if (OverlayHost *host = OverlayHost::of(this); host && host->contains(this)) {
        host->remove(this);
    } else {
        hide();
        deleteLater();
    }
}

void AttachMenu::mousePressEvent(QMouseEvent *event)
{
    // Rows do not handle presses, so Qt hands those up to this layer as well. Without this test,
    // pressing an entry would close the menu before the release could count as a click.
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        // The press also reaches what it was aimed at, before the menu goes.
        if (!m_closing) {
            m_through.press(this, event);
        }
        dismiss();
    }
}

void AttachMenu::mouseReleaseEvent(QMouseEvent *event)
{
    m_through.release(event);
}

} // namespace nimbrel
