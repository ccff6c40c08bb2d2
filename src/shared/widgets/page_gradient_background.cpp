/*
 * Paints a page background: a plain colour in dark mode, or in light mode a horizontal tint that
 * fades downwards into the base colour. layer() and appBarSlice() create it as a child that
 * follows its parent's size through an event filter. Both measure the fade by the screen's height,
 * so a bar's slice shows the same colours as the top of the page's layer and the two join without
 * a seam.
 */
#include "shared/widgets/page_gradient_background.h"

#include "core/theme/app_theme.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace nimbrel {
namespace {

constexpr double kFadeStart = 0.06; // share of the height where the base colour starts to show
constexpr double kFadeEnd = 0.36;   // share of the height where it covers the tint

} // namespace

PageGradientBackground::PageGradientBackground(bool isDark, std::optional<QColor> base, QWidget *parent,
                                               Span span)
    : QWidget(parent)
    , m_dark(isDark)
    , m_base(std::move(base))
    , m_span(span)
{
    setObjectName(QStringLiteral("pageGradientBackground"));
    // The background covers its parent, so mouse events have to pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

PageGradientBackground *PageGradientBackground::layer(QWidget *page, bool isDark, std::optional<QColor> base)
{
    auto *background = new PageGradientBackground(isDark, std::move(base), page, Span::Screen);
    background->followParent(Fit::TopScreenTall);
    return background;
}

PageGradientBackground *PageGradientBackground::appBarSlice(QWidget *bar, bool isDark,
                                                            std::optional<QColor> base)
{
    auto *background = new PageGradientBackground(isDark, std::move(base), bar, Span::Screen);
    background->followParent(Fit::Fill);
    return background;
}

// The filter goes on the parent the widget has at this moment; without a parent nothing is fitted
// or shown. lower() puts the background beneath siblings that already exist, and show() is needed
// because a child added to a visible parent starts hidden.
void PageGradientBackground::followParent(Fit fit)
{
    m_fit = fit;
    m_followsParent = true;
    if (QWidget *parent = parentWidget()) {
        parent->installEventFilter(this);
        fitToParent();
        lower();
        show();
    }
}

void PageGradientBackground::fitToParent()
{
    const QWidget *parent = parentWidget();
    if (!parent) {
        return;
    }
    // A screen-tall layer may reach below its parent, which clips it; Fill takes the parent's
    // height while the fade keeps its screen scale.
    const int height = m_fit == Fit::Fill ? parent->height() : int(gradientHeight());
    setGeometry(0, 0, parent->width(), height);
}

double PageGradientBackground::gradientHeight() const
{
    if (m_span == Span::Screen) {
        if (const QScreen *s = screen()) {
            return s->size().height();
        }
    }
    // Used for the other span, and also when the widget has no screen.
    return height();
}

void PageGradientBackground::setDark(bool dark)
{
    if (dark != m_dark) {
        m_dark = dark;
        update();
    }
}

void PageGradientBackground::setBase(std::optional<QColor> base)
{
    if (base != m_base) {
        m_base = std::move(base);
        update();
    }
}

// Draws in two passes in light mode, the tint first and the fade over it. gradientHeight is
// separate from the height of rect, so a short rect can show just the top of a long fade.
void PageGradientBackground::paint(QPainter &painter, const QRectF &rect, double gradientHeight, bool isDark,
                                   std::optional<QColor> base)
{
    if (isDark) {
        painter.fillRect(rect, base.value_or(QColor(Qt::black)));
        return;
    }
    QLinearGradient tint(rect.topLeft(), rect.topRight());
    // The light theme's header tint: the tint is drawn on light only.
    const AppTheme light = AppTheme::light();
    tint.setColorAt(0, light.headerTintStart);
    tint.setColorAt(1, light.headerTintEnd);
    painter.fillRect(rect, tint);

    const QColor opaque = base.value_or(QColor(Qt::white));
    // The same colour at alpha 0, so along the fade only the opacity changes.
    QColor clear = opaque;
    clear.setAlpha(0);
    // With a gradient height of 1000, the tint shows alone down to 60, blends until 360 and is
    // covered by the base colour below that. A bar 56 high therefore shows the tint alone.
    QLinearGradient fade(QPointF(rect.left(), rect.top()), QPointF(rect.left(), rect.top() + gradientHeight));
    fade.setColorAt(kFadeStart, clear);
    fade.setColorAt(kFadeEnd, opaque);
    painter.fillRect(rect, fade);
}

void PageGradientBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), gradientHeight(), m_dark, m_base);
}

bool PageGradientBackground::eventFilter(QObject *watched, QEvent *event)
{
    if (m_followsParent && watched == parentWidget() && event->type() == QEvent::Resize) {
        fitToParent();
    }
    // The event is passed on, not consumed, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

} // namespace nimbrel
