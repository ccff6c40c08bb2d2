/*
 * Draws a confirmation pill that drops in, waits and goes back up, driven by one controller whose
 * value runs from 0 to 1 and back. slide() and fade() ease that value, pillRect() turns the slide
 * into a position, and paintEvent draws from both. The constructor starts the entrance and the
 * timer together, so the two seconds include the 300 ms slide in. When the timer fires, m_leaving
 * is set and the same animation plays backwards.
 */
#include "features/conversation/widgets/top_toast.h"

#include "core/theme/text_style.h"
#include "core/utils/clock.h"
#include "core/widgets/animation_controller.h"
#include "features/conversation/widgets/conversation_colors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace nimbrel {
namespace {

constexpr double kPillOpacity = 0.95;
constexpr double kLightTextOpacity = 0.87;
constexpr int kTopToastShadowSteps = 5;
constexpr int kTextSlack = 4; // px, so that rounding never elides a text that fits

} // namespace

TopToast::TopToast(QString text, bool isDark, QWidget *parent)
    : OverlayEntry(parent)
    , m_text(std::move(text))
    , m_dark(isDark)
    , m_controller(new AnimationController(kSlideDuration, this))
{
    setObjectName(QStringLiteral("topToast"));
    // layoutIn stretches the toast over the whole host, so without this it would catch clicks
    // meant for what lies around the pill.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(m_controller, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // The slide in ends with finished too; m_leaving tells the two ends apart, so it is set before
    // reverse() starts.
    connect(m_controller, &AnimationController::finished, this, [this] {
        if (m_leaving) {
            Q_EMIT dismissed();
        }
    });
    m_controller->forward();
    // A toast removed before its time is deleted with this timer, which then never fires.
    auto *timer = new Timer(this);
    connect(timer, &Timer::timeout, this, [this] {
        m_leaving = true;
        m_controller->reverse();
    });
    timer->start(kShowDuration);
}

double TopToast::slide() const
{
    return -1 + QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_controller->value());
}

double TopToast::fade() const
{
    return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(m_controller->value());
}

// The width follows the text up to the window's width less both side margins. A 100 px text wants
// 16 + 22 + 10 + 100 + 4 + 16 = 168 px, while a 400 px window allows 368. The inner max keeps the
// limit at 0 in a window narrower than the margins.
QSize TopToast::pillSize() const
{
    const QFontMetrics metrics(pixelFont(kTextPx, QFont::Medium));
    const int textWidth = metrics.horizontalAdvance(m_text);
    const int wanted = kPadding + kCheckCircle + kCheckGap + textWidth + kTextSlack + kPadding;
    return {std::min(wanted, std::max(0, width() - 2 * kSideMargin)), kHeight};
}

// At a slide of -1 the top is 60 - 50 = 10 px, at 0 it is 60 px.
QRect TopToast::pillRect() const
{
    const QSize size = pillSize();
    const int top = kTop + int(std::lround(kSlideDistance * slide()));
    return QRect(QPoint((width() - size.width()) / 2, top), size);
}

void TopToast::layoutIn(const QRect &hostRect)
{
    setGeometry(hostRect);
}

void TopToast::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(fade(), 0.0, 1.0));
    const QRectF pill = pillRect();
    p.setPen(Qt::NoPen);
    // A soft shadow from five faint layers, the widest (7.5 px) first. They overlap more towards
    // the pill, so the shadow darkens there; the 2 px shift moves it down.
    for (int i = kTopToastShadowSteps; i >= 1; --i) {
        const double grow = i * 1.5;
        p.setBrush(QColor(0, 0, 0, 8));
        p.drawRoundedRect(pill.adjusted(-grow, -grow + 2, grow, grow + 2), kRadius + grow, kRadius + grow);
    }
    QColor surface = m_dark ? QColor::fromRgb(kDarkSurface) : QColor(Qt::white);
    surface.setAlphaF(float(kPillOpacity));
    p.setBrush(surface);
    p.drawRoundedRect(pill, kRadius, kRadius);

    const QRectF circle(pill.left() + kPadding, pill.center().y() - kCheckCircle / 2.0, kCheckCircle,
                        kCheckCircle);
    p.setBrush(QColor::fromRgb(kToastGreen));
    p.drawEllipse(circle);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(circle.left() + 6, circle.center().y() + 0.5);
    tick.lineTo(circle.left() + 9.5, circle.center().y() + 4);
    tick.lineTo(circle.right() - 5.5, circle.center().y() - 3.5);
    p.drawPath(tick);

    QColor ink = m_dark ? QColor(Qt::white) : QColor(Qt::black);
    if (!m_dark) {
        ink.setAlphaF(float(kLightTextOpacity));
    }
    p.setPen(ink);
    p.setFont(pixelFont(kTextPx, QFont::Medium));
    const QRectF text(circle.right() + kCheckGap, pill.top(),
                      pill.right() - kPadding - circle.right() - kCheckGap, pill.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(p.font()).elidedText(m_text, Qt::ElideRight, int(text.width())));
}

} // namespace nimbrel
