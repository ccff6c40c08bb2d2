/*
 * Shows a small menu of create entries in the window's overlay, right-aligned under the button
 * that opened it. open() places the menu, inserts it and starts the fade; each step of the fade
 * runs applyEntrance(), which sets the card's opacity and position and repaints the shadow. A
 * click on an entry reaches choose() by its index, which closes the menu and then runs the entry's
 * action, while a press outside the card just closes it. m_closed is shared by both ways out and
 * lets the closing happen once.
 */
#include "features/chat_list/widgets/desktop_create_menu.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/animation_controller.h"
#include "shared/widgets/app_icon.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr Millis kHoverFade{120};
constexpr int kDesktopCreateMenuCardRadius = 12;
constexpr int kDesktopCreateMenuCardPadding = 6;
constexpr int kItemPadX = 10;
constexpr int kItemPadY = 8;
constexpr int kItemRadius = 8;
constexpr int kDesktopCreateMenuIconBox = 36;
constexpr int kDesktopCreateMenuIconBoxRadius = 10;
constexpr int kDesktopCreateMenuIconSide = 22;
constexpr double kIconTintAlpha = 0.15;
constexpr int kDesktopCreateMenuTitleSize = 14;
constexpr int kDesktopCreateMenuSubtitleSize = 12;
// Out of 255, reached at full hover; halfway through the fade the tint has alpha 10.
constexpr int kDesktopCreateMenuHoverAlpha = 0x14;
constexpr int kDesktopCreateMenuShadowSteps = 6;
// The alpha of one shadow layer. The layers overlap, so the shadow is darkest next to the card,
// where they all add up.
constexpr int kDesktopCreateMenuShadowAlpha = 10;

// The tinted box with the entry's picture.
class CreateIconBox : public QWidget {
public:
    CreateIconBox(const QString &iconName, const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
        , m_icon(new AppIcon(u"assets/icons/create/"_s + iconName + u".svg"_s, kDesktopCreateMenuIconSide,
                             color, this))
    {
        setFixedSize(kDesktopCreateMenuIconBox, kDesktopCreateMenuIconBox);
        // The icon is placed by hand, as the box has no layout: (36 - 22) / 2 leaves 7 pixels on
        // each side.
        m_icon->move((kDesktopCreateMenuIconBox - kDesktopCreateMenuIconSide) / 2,
                     (kDesktopCreateMenuIconBox - kDesktopCreateMenuIconSide) / 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = m_color;
        tint.setAlphaF(float(kIconTintAlpha));
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(rect(), kDesktopCreateMenuIconBoxRadius, kDesktopCreateMenuIconBoxRadius);
    }

private:
    QColor m_color;
    AppIcon *m_icon;
};

// One entry: the icon box, the title above the subtitle; tinted while the pointer is over it.
class CreateItem : public QWidget {
public:
    CreateItem(const DesktopCreateMenu::Entry &entry, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
        , m_hover(new AnimationController(kHoverFade, this))
    {
        setObjectName(u"createItem_"_s + entry.iconName);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Label colours and texts are looked up once, when the entry is built; the hover tint asks
        // for the theme at each paint.
        const AppTheme &theme = AppTheme::current();
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kItemPadX, kItemPadY, kItemPadX, kItemPadY);
        row->setSpacing(12);
        row->addWidget(new CreateIconBox(entry.iconName, entry.color, this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new QLabel(nimbrel::tr(entry.titleKey), this);
        title->setObjectName(u"createItemTitle"_s);
        title->setFont(pixelFont(kDesktopCreateMenuTitleSize, 600, 0, font()));
        QPalette titlePalette = title->palette();
        titlePalette.setColor(QPalette::WindowText, theme.textColor);
        title->setPalette(titlePalette);
        auto *subtitle = new QLabel(nimbrel::tr(entry.subtitleKey), this);
        subtitle->setFont(pixelFont(kDesktopCreateMenuSubtitleSize, 400, 0, font()));
        // The card's width is fixed: a longer hint (as most languages give) goes on to a second
        // line instead of being cut.
        subtitle->setWordWrap(true);
        QPalette subtitlePalette = subtitle->palette();
        subtitlePalette.setColor(QPalette::WindowText, theme.secondaryText);
        subtitle->setPalette(subtitlePalette);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        // Each step of the hover animation repaints the entry, and paintEvent() reads the strength
        // of the tint from it.
        connect(m_hover, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    }

    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *) override
    {
        // The flag switches at once, while the visible tint follows with the animation.
        m_hovered = true;
        m_hover->forward();
    }
    void leaveEvent(QEvent *) override
    {
        m_hovered = false;
        m_hover->reverse();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the entry does nothing, so a press can be called off by dragging away.
        // m_onTap closes the menu that owns this entry, so no member is used after the call.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }
    // An ignored press would travel on to the parent widgets; this one stops at the entry.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void paintEvent(QPaintEvent *) override
    {
        const double v = m_hover->curvedValue();
        if (v <= 0) {
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = AppTheme::current().textColor;
        tint.setAlpha(int(std::lround(kDesktopCreateMenuHoverAlpha * v)));
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(rect(), kItemRadius, kItemRadius);
    }

private:
    std::function<void()> m_onTap;
    AnimationController *m_hover;
    bool m_hovered = false;
};

// The card: rounded, a thin border, the theme's dialog background.
class CreateCard : public QWidget {
public:
    explicit CreateCard(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"createMenuCard"_s);
        setFixedWidth(DesktopCreateMenu::kWidth);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme.divider, 1));
        p.setBrush(theme.dialog.background);
        // The half-pixel inset centres the 1-pixel border on the outermost pixels; drawn on the
        // bare rectangle, half of it would fall outside the widget and be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kDesktopCreateMenuCardRadius,
                          kDesktopCreateMenuCardRadius);
    }
};

} // namespace

// Returns null, and shows nothing, when there is no button or no overlay is found for it. The
// button's position is taken in the coordinates of the overlay's window, and the menu uses the
// result as a position within itself.
DesktopCreateMenu *DesktopCreateMenu::open(QWidget *button, QList<Entry> entries)
{
    OverlayHost *overlay = button ? OverlayHost::of(button) : nullptr;
    if (!overlay) {
        return nullptr;
    }
    const QRect buttonRect(button->mapTo(overlay->window(), QPoint(0, 0)), button->size());
    auto *menu = new DesktopCreateMenu(std::move(entries), placement(buttonRect));
    overlay->insert(menu);
    menu->m_fade->forward();
    return menu;
}

QPoint DesktopCreateMenu::placement(const QRect &button)
{
    // Lines up the right edges of card and button, but keeps the card from starting left of
    // kMinLeft. A button at 500 with width 40 ends at 540, so the card starts at 540 - kWidth;
    // QRect::right() would give 539.
    const int left = std::max(kMinLeft, button.left() + button.width() - kWidth);
    return {left, button.top() + button.height() + kGapBelowButton};
}

DesktopCreateMenu::DesktopCreateMenu(QList<Entry> entries, QPoint at)
    : m_entries(std::move(entries))
    , m_at(at)
    , m_card(new CreateCard(this))
    , m_fade(new AnimationController(kEntrance, this))
{
    setObjectName(u"desktopCreateMenu"_s);
    m_fade->setCurve(QEasingCurve::OutCubic);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(kDesktopCreateMenuCardPadding, kDesktopCreateMenuCardPadding,
                               kDesktopCreateMenuCardPadding, kDesktopCreateMenuCardPadding);
    column->setSpacing(2);
    for (int i = 0; i < m_entries.size(); ++i) {
        // The entry hands over its index rather than the action itself, so each click passes the
        // checks in choose().
        column->addWidget(new CreateItem(
            m_entries.at(i), [this, i] { choose(i); }, m_card));
    }
    // The card sits in no layout of the menu, so it has to be given its size here, after the
    // entries are in.
    m_card->adjustSize();
    // The effect fades the card together with its entries. It must be set before the first
    // applyEntrance(), which uses it without a check.
    m_card->setGraphicsEffect(new QGraphicsOpacityEffect(m_card));
    connect(m_fade, &AnimationController::valueChanged, this, [this] { applyEntrance(); });
    // Puts the card at its starting opacity and position before the first step of the animation
    // arrives.
    applyEntrance();
}

double DesktopCreateMenu::entrance() const
{
    return m_fade->curvedValue();
}

void DesktopCreateMenu::applyEntrance()
{
    const double v = entrance();
    static_cast<QGraphicsOpacityEffect *>(m_card->graphicsEffect())->setOpacity(v);
    // The card slides down into place: at 0 it stands kSlide above its final position, at 0.25
    // three quarters of that, at 1 exactly on it.
    m_card->move(m_at.x(), int(std::lround(m_at.y() - (1 - v) * kSlide)));
    // The shadow lies outside the card and follows its geometry, so the menu itself has to be
    // repainted too.
    update();
}

void DesktopCreateMenu::choose(int index)
{
    // A second click that arrives after the menu has closed is dropped here.
    if (m_closed || index < 0 || index >= m_entries.size()) {
        return;
    }
    // Copied out first, so that the action can run after close() without reading the menu's
    // entries again. An entry with an empty action only closes the menu.
    const std::function<void()> action = m_entries.at(index).action;
    close();
    if (action) {
        action();
    }
}

void DesktopCreateMenu::close()
{
    if (m_closed) {
        return;
    }
    // Set before the menu is taken down, so a call that comes back here meanwhile returns at once.
    m_closed = true;
    if (OverlayHost *overlay = OverlayHost::of(this)) {
        overlay->remove(this);
    } else {
        // Without an overlay the menu removes itself. deleteLater() waits for the event loop, so
        // the mouse handler of the entry that led here can still return.
        hide();
        deleteLater();
    }
}

void DesktopCreateMenu::mousePressEvent(QMouseEvent *event)
{
    // A press on the card's padding or between two entries also arrives here, as the card handles
    // no mouse events, and it leaves the menu open. Inside or outside, the press is accepted and
    // goes no further.
    if (!m_card->geometry().contains(event->position().toPoint())) {
        close();
    }
    event->accept();
}

void DesktopCreateMenu::paintEvent(QPaintEvent *)
{
    // A soft shadow around the card, fading in with it.
    const double v = entrance();
    if (v <= 0) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF card = m_card->geometry();
    // Drawn from the widest layer to the narrowest, each shifted 2 pixels down. The widest reaches
    // 6 pixels out at the sides, 4 above and 8 below. The corner radius grows with the spread,
    // from 13 to 18, so the corners stay parallel to the card's.
    for (int i = kDesktopCreateMenuShadowSteps; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, int(std::lround(kDesktopCreateMenuShadowAlpha * v))));
        p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), kDesktopCreateMenuCardRadius + i,
                          kDesktopCreateMenuCardRadius + i);
    }
}

} // namespace nimbrel
