/*
 * Draws a 270-degree arc and turns it with a repeating timer. Each tick advances the shared angle
 * and asks for a repaint, and paintEvent hands that angle to the static paint(), which keeps no
 * state of its own. The show and hide events start and stop the timer, so a hidden spinner causes
 * no wakeups and resumes from the angle it had.
 */
#include "core/widgets/progress_spinner.h"

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"

#include <QPainter>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

// A turn in 1.2 s.
constexpr Millis kStep = 50ms;
constexpr int kDegreesPerStep = 15;
constexpr int kArcDegrees = 270;

} // namespace

ProgressSpinner::ProgressSpinner(int diameter, QWidget *parent)
    : QWidget(parent)
    , m_timer(new Timer(this))
    , m_diameter(diameter)
{
    setObjectName(QStringLiteral("progressSpinner"));
    setFixedSize(diameter, diameter);
    m_timer->setSingleShot(false);
    m_timer->setInterval(kStep);
    connect(m_timer, &Timer::timeout, this, [this] {
        m_angle = (m_angle + kDegreesPerStep) % 360;
        update();
    });
}

void ProgressSpinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ProgressSpinner::setLineWidth(double width)
{
    m_lineWidth = width;
    update();
}

void ProgressSpinner::paint(QPainter &p, const QRectF &box, const QColor &color, double lineWidth, int angle)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const double inset = lineWidth / 2.0;
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign makes a
    // growing angle turn clockwise. The inset of half the pen width keeps the stroke inside the
    // box.
    p.drawArc(box.adjusted(inset, inset, -inset, -inset), -angle * 16, kArcDegrees * 16);
    p.restore();
}

void ProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_color.isValid() ? m_color : AppTheme::current().brand(), m_lineWidth, m_angle);
}

void ProgressSpinner::showEvent(QShowEvent *event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void ProgressSpinner::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

} // namespace nimbrel
