#include "shared/widgets/app_toast.h"

#include "core/widgets/animation_controller.h"
#include "core/widgets/overlay_host.h"
#include "shared/widgets/shared_colors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr Millis kAppToastFadeDuration = 200ms;
// The toast is taken away this long after its time is up (its fade-out has ended 50 ms before).
constexpr Millis kRemovalGrace = 250ms;
// Its bottom edge stands this share of the window's height above the window's bottom.
constexpr double kBottomOffsetShare = 0.16;
// The toast's own look, the same in both themes.
constexpr double kRadiusPx = 18;
constexpr double kAppToastFontPx = 13.5;
constexpr double kAppToastPointsPerInch = 72.0;
constexpr int kFontWeight = 500;
constexpr double kPaddingH = 16;
constexpr double kPaddingV = 10;
// Kept from the window's sides.
constexpr double kAppToastSideMarginPx = 32;

class ToastView;
QPointer<ToastView> g_appToastCurrent;

class ToastView : public OverlayEntry {
public:
    ToastView(QString message, Millis duration)
        : m_message(std::move(message))
        , m_fade(new AnimationController(kAppToastFadeDuration, this))
    {
        setObjectName(QStringLiteral("appToast"));
        setAccessibleName(m_message);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);

        m_fade->setCurve(QEasingCurve::OutQuad);
        connect(m_fade, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        m_fade->forward();
        const QPointer<ToastView> self(this);
        clock().schedule(duration, [self] {
            if (self) {
                self->m_fade->reverse();
            }
        });
    }

    double opacity() const { return m_fade->curvedValue(); }
    const QString &message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const double opacity = m_fade->curvedValue();
        if (opacity <= 0) {
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity);

        // Pixel sizes are whole numbers in Qt; a point size carries the half pixel.
        QFont font = this->font();
        font.setPointSizeF(kAppToastFontPx * kAppToastPointsPerInch / logicalDpiY());
        font.setWeight(QFont::Weight(kFontWeight));

        const double maxTextWidth = std::max(0.0, width() - 2 * kAppToastSideMarginPx - 2 * kPaddingH);
        QTextLayout layout(m_message, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(Qt::AlignHCenter);
        layout.setTextOption(option);
        double textWidth = 0;
        double textHeight = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(maxTextWidth);
            line.setPosition(QPointF(0, textHeight));
            textHeight += line.height();
            textWidth = std::max(textWidth, line.naturalTextWidth());
        }
        layout.endLayout();

        const QSizeF box(textWidth + 2 * kPaddingH, textHeight + 2 * kPaddingV);
        const double bottom = height() * (1.0 - kBottomOffsetShare);
        const QRectF boxRect((width() - box.width()) / 2.0, bottom - box.height(), box.width(), box.height());
        QPainterPath path;
        path.addRoundedRect(boxRect, kRadiusPx, kRadiusPx);
        p.fillPath(path, QColor::fromRgba(kToastBox));
        p.setPen(QColor::fromRgba(kToastText));
        // Lines are centred within maxTextWidth; shift so that box and text share their centre.
        layout.draw(&p, QPointF(boxRect.center().x() - maxTextWidth / 2.0, boxRect.top() + kPaddingV));
    }

private:
    QString m_message;
    AnimationController *m_fade;
};

} // namespace

void AppToast::show(const QWidget *context, const QString &message, Millis duration)
{
    OverlayHost *overlay = OverlayHost::of(context);
    if (!overlay) {
        return;
    }
    if (g_appToastCurrent) {
        // Replaced at once, without a fade.
        if (OverlayHost *previous = OverlayHost::of(g_appToastCurrent)) {
            previous->remove(g_appToastCurrent);
        } else {
            g_appToastCurrent->deleteLater();
        }
        g_appToastCurrent = nullptr;
    }
    auto *view = new ToastView(message, duration);
    g_appToastCurrent = view;
    overlay->insert(view);

    const QPointer<ToastView> entry(view);
    clock().schedule(duration + kRemovalGrace, [entry] {
        // A toast that another one has replaced is left alone.
        if (entry && g_appToastCurrent == entry) {
            if (OverlayHost *host = OverlayHost::of(entry)) {
                host->remove(entry);
            }
            g_appToastCurrent = nullptr;
        }
    });
}

QWidget *AppToast::current()
{
    return g_appToastCurrent;
}

double AppToast::currentOpacity()
{
    return g_appToastCurrent ? g_appToastCurrent->opacity() : 0.0;
}

} // namespace nimbrel
