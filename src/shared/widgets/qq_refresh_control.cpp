/*
 * Draws the pull-to-refresh header as one centred row of indicator and text. The base class
 * supplies the mode and the pull extent; paintHeader() turns them into opacity, text and geometry,
 * then hands the indicator to paintIndicator(). Separately, modeChanged starts and stops m_spin,
 * whose timeouts advance m_spinPhase and repaint the header, so the painting code reads the phase
 * but does not change it.
 */
#include "shared/widgets/qq_refresh_control.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

// Both the number of ticks drawn and the modulus of the spin phase; changing it without kSpinStep
// changes how long a turn takes.
constexpr int kTickCount = 8;
// One turn of the spinning indicator per second.
constexpr Millis kSpinStep = 125ms;
constexpr double kIndicatorRadius = 8;
constexpr double kTickWidth = 2;
constexpr double kQqRefreshControlCheckSize = 16;
constexpr double kTextPx = 13;
constexpr double kQqRefreshControlGap = 8;
// The row's distance from the bottom of the open header.
constexpr double kQqRefreshControlBottomPadding = 14;
constexpr double kFadedTickOpacity = 0.25;

} // namespace

QQRefreshControl::QQRefreshControl(QAbstractScrollArea *list, std::function<QCoro::Task<>()> onRefresh,
                                   QWidget *parent)
    : PullToRefresh(list, Config{kTriggerDistance, kHoldExtent}, parent)
    , m_spin(new Timer(this))
{
    setObjectName(QStringLiteral("qqRefreshControl"));
    setOnRefresh(std::move(onRefresh));
    m_spin->setSingleShot(false);
    m_spin->setInterval(kSpinStep);
    connect(m_spin, &Timer::timeout, this, [this] {
        // The phase stays within 0 to 7 and is kept when the timer stops, so the next spin goes on
        // from the same tick.
        m_spinPhase = (m_spinPhase + 1) % kTickCount;
        header()->update();
    });
    connect(this, &PullToRefresh::modeChanged, this, [this](Mode mode) {
        const bool spinning = mode == Mode::Armed || mode == Mode::Refresh;
        // Going from Armed to Refresh leaves the running timer alone; starting it again would
        // restart its interval and make the spin hesitate.
        if (spinning && !m_spin->isActive()) {
            m_spin->start();
        } else if (!spinning) {
            m_spin->stop();
        }
    });
}

double QQRefreshControl::headerOpacity(Mode mode, double extent)
{
    switch (mode) {
    case Mode::Inactive:
        return 0.0;
    case Mode::Drag:
        // The header fades in with the pull: 20 px of the 80 px trigger distance gives 0.25.
        return std::clamp(extent / kTriggerDistance, 0.0, 1.0);
    case Mode::Armed:
    case Mode::Refresh:
    case Mode::Done:
        return 1.0;
    }
    return 0.0;
}

QString QQRefreshControl::headerTextKey(Mode mode)
{
    switch (mode) {
    case Mode::Inactive:
        return {};
    case Mode::Drag:
        return QStringLiteral("ui_pull_to_refresh");
    case Mode::Armed:
    case Mode::Refresh:
        return QStringLiteral("ui_refreshing");
    case Mode::Done:
        return QStringLiteral("ui_refresh_success");
    }
    return {};
}

void QQRefreshControl::paintHeader(QPainter &p, const QRect &rect, Mode mode, double extent)
{
    const double opacity = headerOpacity(mode, extent);
    if (opacity <= 0 || rect.height() <= 0) {
        return;
    }
    const AppTheme &theme = AppTheme::current();
    p.setOpacity(opacity);

    QFont font = theme.text(TextRole::LabelSmall).font(p.font());
    // Replaces the size from the text style, so the measuring below and the drawing both use 13
    // px.
    font.setPixelSize(int(kTextPx));
    const QString text = nimbrel::tr(headerTextKey(mode));
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(text);
    // Indicator, gap and text are centred as one block: a 60 px text makes a row of 16 + 8 + 60 =
    // 84 px, which starts at 118 in a 320 px header.
    const double rowWidth = 2 * kIndicatorRadius + kQqRefreshControlGap + textWidth;
    const double rowHeight = std::max(2 * kIndicatorRadius, metrics.height());
    const double left = (rect.width() - rowWidth) / 2.0;
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge. With
    // a top of 0, a height of 48 and a 16 px row, the row starts at 48 - 14 - 16 = 18.
    const double top = rect.bottom() + 1 - kQqRefreshControlBottomPadding - rowHeight;
    const QPointF centre(left + kIndicatorRadius, top + rowHeight / 2.0);

    paintIndicator(p, centre, mode, std::clamp(extent / kTriggerDistance, 0.0, 1.0));

    p.setFont(font);
    p.setPen(theme.secondaryText);
    p.drawText(QRectF(left + 2 * kIndicatorRadius + kQqRefreshControlGap, top, textWidth + 1, rowHeight),
               Qt::AlignVCenter | Qt::AlignLeft, text);
}

void QQRefreshControl::paintIndicator(QPainter &p, const QPointF &centre, Mode mode, double progress) const
{
    const AppTheme &theme = AppTheme::current();
    // Pen and brush change below, and paintHeader() goes on using the painter, so both ways out
    // restore it.
    p.save();
    if (mode == Mode::Done) {
        // A check in a filled circle.
        const double r = kQqRefreshControlCheckSize / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(theme.brand());
        p.drawEllipse(centre, r, r);
        QPainterPath check;
        // The points scale with the radius: at r = 8 the stroke runs from (-3.6, 0) through (-0.8,
        // 2.8) to (4, -2.8) around the centre.
        check.moveTo(centre + QPointF(-r * 0.45, 0.0));
        check.lineTo(centre + QPointF(-r * 0.1, r * 0.35));
        check.lineTo(centre + QPointF(r * 0.5, -r * 0.35));
        p.setPen(QPen(theme.colors.onPrimary, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
        p.restore();
        return;
    }
    const bool spinning = mode == Mode::Armed || mode == Mode::Refresh;
    // While pulling, the ticks appear one by one as the pull grows.
    const int shown = spinning ? kTickCount : int(std::ceil(progress * kTickCount));
    const double inner = kIndicatorRadius * 0.45;
    QColor color = theme.secondaryText;
    // The count was rounded up, so the first tick shows as soon as the pull begins; a progress of
    // 0.3 gives 2.4 and thus three ticks.
    for (int i = 0; i < shown; ++i) {
        // Starts at twelve o'clock and runs clockwise, because y grows downwards; tick 2 points to
        // three o'clock.
        const double angle = -std::numbers::pi / 2.0 + 2.0 * std::numbers::pi * i / kTickCount;
        const QPointF dir(std::cos(angle), std::sin(angle));
        // Steps since the phase passed this tick. Adding kTickCount keeps the left side of % from
        // going negative: phase 1 and tick 3 give 6, hence an opacity of 0.25. Age 7 would give
        // 0.125 and is raised to the same floor.
        int age = (m_spinPhase - i + kTickCount) % kTickCount;
        color.setAlphaF(float(spinning ? std::max(kFadedTickOpacity, 1.0 - double(age) / kTickCount) : 1.0));
        p.setPen(QPen(color, kTickWidth, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre + dir * inner, centre + dir * kIndicatorRadius);
    }
    p.restore();
}

} // namespace nimbrel
