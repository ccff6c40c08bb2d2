/*
 * Shows content in a centred dialog box. pushDialog wraps the content in a DialogFrame, which
 * paints the themed box and bounds its preferred width, and hands it to ModalRoute with a fade.
 * showDialog builds on pushDialog and waits for the route's result.
 */
#include "core/widgets/dialog_frame.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr Millis kDialogFrameFadeDuration = 150ms;
constexpr int kMinWidthPx = 280;
constexpr int kMaxWidthPx = 560;
constexpr int kInsetPx = 40;

} // namespace

DialogFrame::DialogFrame(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("dialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the content to the layout makes it a child of the frame, which then deletes it.
    layout->addWidget(content);
}

QSize DialogFrame::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    // Only the width is bounded: a hint of 200 becomes 280 and one of 700 becomes 560.
    return QSize(std::clamp(hint.width(), kMinWidthPx, kMaxWidthPx), hint.height());
}

void DialogFrame::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), theme.dialog.radius, theme.dialog.radius);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, theme.dialog.background);
}

ModalRoute *pushDialog(QWidget *context, QWidget *content, DialogDismiss dismiss)
{
    ModalOptions route;
    route.barrierDismissible = dismiss == DialogDismiss::ByBarrier;
    route.transition = ModalTransition::Fade;
    route.placement = ModalPlacement::Center;
    route.duration = kDialogFrameFadeDuration;
    route.curve = QEasingCurve::OutQuad;
    // The inset is added for both sides: 560 + 2 * 40 = 640.
    route.maxWidth = kMaxWidthPx + 2 * kInsetPx;
    route.insetPadding = kInsetPx;
    return ModalRoute::push(context, new DialogFrame(content), route);
}

QCoro::Task<QVariant> showDialog(QWidget *context, QWidget *content, DialogDismiss dismiss)
{
    ModalRoute *route = pushDialog(context, content, dismiss);
    // With no route there is no result to await, so the answer is an invalid QVariant, which
    // callers must tell apart from a real choice.
    if (!route) {
        co_return QVariant();
    }
    auto resultTask = route->result();
    co_return co_await resultTask;
}

} // namespace nimbrel
