/*
 * Gives each page kind the duration and easing of its way in and out; PageTransition asks once,
 * when it is constructed.
 */
#include "core/router/page_kind.h"

#include <QPointF>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kIosDuration = 500ms;
constexpr auto kPageKindFadeDuration = 300ms;
constexpr auto kNoTransitionDuration = 300ms;
constexpr auto kCallForward = 350ms;
constexpr auto kCallReverse = 300ms;

QEasingCurve cubicBezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

PageTransitionTiming transitionTiming(PageKind kind)
{
    switch (kind) {
    // The way out uses the entry points turned about the centre: (1 - 0.33, 1 - 0.97) = (0.67,
    // 0.03) and (1 - 0.35, 1 - 0.91) = (0.65, 0.09).
    case PageKind::IOSPage:
    case PageKind::IOSModalPage:
        // A fast start that settles slowly on the way in; the mirror image on the way out.
        return {kIosDuration, kIosDuration, cubicBezier(0.35, 0.91, 0.33, 0.97),
                cubicBezier(0.67, 0.03, 0.65, 0.09)};
    case PageKind::Fade:
        return {kPageKindFadeDuration, kPageKindFadeDuration, cubicBezier(0.42, 0.0, 0.58, 1.0),
                cubicBezier(0.42, 0.0, 0.58, 1.0)};
    // PageTransition::start() finishes this kind at once, so it does not play this duration.
    case PageKind::None:
        return {kNoTransitionDuration, kNoTransitionDuration, QEasingCurve(QEasingCurve::Linear),
                QEasingCurve(QEasingCurve::Linear)};
    case PageKind::Call:
        return {kCallForward, kCallReverse, QEasingCurve(QEasingCurve::OutCubic),
                QEasingCurve(QEasingCurve::InCubic)};
    }
    // Reached only by a value outside the enumerators, as the switch handles each of them.
    return {kIosDuration, kIosDuration, QEasingCurve(QEasingCurve::OutCubic),
            QEasingCurve(QEasingCurve::InCubic)};
}

} // namespace nimbrel
