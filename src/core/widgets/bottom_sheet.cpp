/*
 * Shows content as a sheet at the bottom of the window. pushModalBottomSheet wraps the content in
 * a frame that paints the background, translates the sheet options into route options and hands
 * both to ModalRoute. showModalBottomSheet does the same and then waits for the route's result.
 */
#include "core/widgets/bottom_sheet.h"

#include "core/theme/app_theme.h"
#include "core/widgets/shapes.h"

#include <QPainter>
#include <QVBoxLayout>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr Millis kBottomSheetEnterDuration = 250ms;
constexpr Millis kBottomSheetExitDuration = 200ms;
constexpr double kDefaultMaxHeightFactor = 9.0 / 16.0;

} // namespace

BottomSheetFrame::BottomSheetFrame(QWidget *content, const BottomSheetOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_background(options.background)
    , m_radius(options.topRadius)
{
    setObjectName(QStringLiteral("bottomSheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the content a child of this frame, so it is deleted with the frame.
    layout->addWidget(content);
}

void BottomSheetFrame::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    const QColor background = m_background.value_or(theme.bottomSheet.background);
    // Only a fully transparent background skips painting; a translucent one is still filled in the
    // sheet's shape.
    if (background.alpha() == 0) {
        return;
    }
    const double r = m_radius.value_or(theme.bottomSheet.topRadius);
    const QPainterPath path = topRoundedRect(QRectF(rect()), r);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, background);
}

ModalRoute *pushModalBottomSheet(QWidget *context, QWidget *content, const BottomSheetOptions &options)
{
    ModalOptions route;
    route.barrierDismissible = options.dismissible;
    route.transition = ModalTransition::SlideUp;
    route.placement = ModalPlacement::Bottom;
    route.duration = kBottomSheetEnterDuration;
    route.reverseDuration = kBottomSheetExitDuration;
    route.curve = QEasingCurve::OutCubic;
    route.maxWidth = options.maxWidth;
    route.maxHeightFactor = options.scrollControlled ? 1.0 : kDefaultMaxHeightFactor;
    return ModalRoute::push(context, new BottomSheetFrame(content, options), route);
}

// The options are taken by value, so the coroutine has its own copy and does not depend on a
// caller's temporary.
QCoro::Task<QVariant> showModalBottomSheet(QWidget *context, QWidget *content, BottomSheetOptions options)
{
    ModalRoute *route = pushModalBottomSheet(context, content, options);
    // Without a route there is nothing to wait for, and the caller gets an invalid QVariant.
    if (!route) {
        co_return QVariant();
    }
    auto resultTask = route->result();
    co_return co_await resultTask;
}

} // namespace nimbrel
