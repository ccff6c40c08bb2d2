/*
 * Queues messages and shows them one after another as entries of a window's overlay. The host
 * takes the front of the queue, wraps it in a view and starts its entrance; the view then times
 * itself, plays its exit and reports back through a callback, upon which the host removes it and
 * shows the next. A view that is leaving still occupies the screen, so the queue moves on when the
 * exit has ended and not when it begins.
 */
#include "core/widgets/snack_bar_host.h"

#include "core/theme/app_theme.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/overlay_host.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr Millis kSnackBarHostEnterDuration = 250ms;
constexpr Millis kSnackBarHostExitDuration = 250ms;
// A floating snack bar keeps this far from the window's sides and bottom, and is at most this wide.
constexpr int kSnackBarHostSideMarginPx = 15;
constexpr int kBottomMarginPx = 10;
constexpr int kMaxFloatingWidthPx = 600;
constexpr QMargins kSnackBarHostPadding(16, 14, 8, 14);
constexpr int kActionSpacingPx = 8;

} // namespace

// One snack bar with its own life cycle: enter, rest for the chosen duration, leave, then call
// m_onGone. One animation serves both directions, and m_leaving tells which one has finished.
class SnackBarView : public OverlayEntry {
public:
    SnackBarView(SnackBarOptions options, std::function<void(SnackBarView *)> onGone)
        : m_options(std::move(options))
        , m_onGone(std::move(onGone))
        , m_animation(new AnimationController(kSnackBarHostEnterDuration, this))
        , m_dismiss(new Timer(this))
    {
        setObjectName(QStringLiteral("snackBar"));
        const AppTheme &theme = AppTheme::current();
        // The caller's colour wins over the kind: an error with its own background does not get
        // the theme's error colour.
        m_background = m_options.background.value_or(
            m_options.kind == SnackBarKind::Error ? theme.colors.error : theme.snackBar.background);
        // A bar fixed to the bottom edge has square corners, even when the options carry a radius.
        m_radius = m_options.floating ? m_options.radius.value_or(theme.snackBar.radius) : 0.0;

        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(kSnackBarHostPadding);
        layout->setSpacing(kActionSpacingPx);
        auto *label = new QLabel(m_options.message, this);
        label->setObjectName(QStringLiteral("snackBarMessage"));
        label->setWordWrap(true);
        // Messages are shown literally, so any markup in them appears as text.
        label->setTextFormat(Qt::PlainText);
        label->setFont(theme.snackBar.text.font(font()));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, theme.snackBar.text.color);
        label->setPalette(pal);
        layout->addWidget(label, 1);
        if (!m_options.actionLabel.isEmpty()) {
            auto *action = new QPushButton(m_options.actionLabel, this);
            action->setObjectName(QStringLiteral("snackBarAction"));
            action->setFlat(true);
            action->setCursor(Qt::PointingHandCursor);
            setButtonVariant(action, ButtonVariant::Text);
            action->setStyleSheet(QStringLiteral("color: %1;").arg(theme.brand().lighter(150).name()));
            connect(action, &QPushButton::clicked, this, [this] {
                if (m_options.onAction) {
                    m_options.onAction();
                }
                dismiss();
            });
            layout->addWidget(action, 0, Qt::AlignVCenter);
        }

        m_animation->setReverseDuration(kSnackBarHostExitDuration);
        m_animation->setCurve(QEasingCurve::OutCubic);
        connect(m_animation, &AnimationController::valueChanged, this, [this] { applyAnimation(); });
        connect(m_animation, &AnimationController::finished, this, [this] {
            // The rest time starts when the entrance has finished. With the default duration that
            // makes 250 ms in, 4000 ms at rest and 250 ms out.
            if (m_leaving) {
                m_onGone(this);
            } else {
                m_dismiss->start(m_options.duration);
            }
        });
        m_dismiss->setSingleShot(true);
        connect(m_dismiss, &Timer::timeout, this, [this] { dismiss(); });
    }

    const SnackBarOptions &options() const { return m_options; }

    void enter()
    {
        // Applies the starting state before the animation runs, so the bar does not appear at its
        // final place or opacity first.
        applyAnimation();
        m_animation->forward();
    }

    void dismiss()
    {
        // The timer, the action button and the host can all ask for this, so a second request
        // while leaving is ignored.
        if (m_leaving) {
            return;
        }
        // Set before the animation reverses, because the finished handler reads it to tell the
        // exit from the entrance.
        m_leaving = true;
        m_dismiss->stop();
        m_animation->reverse();
    }

    // Works out the resting place and leaves the actual move to applyAnimation(), so a resize
    // during an animation keeps its progress.
    void layoutIn(const QRect &host) override
    {
        if (m_options.floating) {
            // A host 800 wide gives a width of 600 at x 100; one 400 wide gives 370 at x 15.
            const int width = std::min(host.width() - 2 * kSnackBarHostSideMarginPx, kMaxFloatingWidthPx);
            const int height = heightForWidth(width);
            // QRect::bottom() is one less than y plus height, hence the + 1. In a host 600 high, a
            // bar 50 high starts at y 540.
            m_rest = QRect(host.x() + (host.width() - width) / 2,
                           host.bottom() + 1 - kBottomMarginPx - height, width, height);
        } else {
            const int height = heightForWidth(host.width());
            m_rest = QRect(host.x(), host.bottom() + 1 - height, host.width(), height);
        }
        applyAnimation();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(path, m_background);
    }

private:
    void applyAnimation()
    {
        const double t = m_animation->curvedValue();
        QRect place = m_rest;
        if (!m_options.floating) {
            // A fixed bar slides up from below the edge: at t 0.25 a bar 48 high is still 36 px
            // too low. A floating one stays in place and fades instead.
            place.translate(0, int(std::lround((1.0 - t) * place.height())));
        }
        if (geometry() != place) {
            setGeometry(place);
        }
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        // The opacity effect exists just for the fade; once fully opaque, the bar drops it and
        // paints directly. The exit creates a new one.
        if (m_options.floating && t < 1.0) {
            if (!effect) {
                effect = new QGraphicsOpacityEffect(this);
                setGraphicsEffect(effect);
            }
            effect->setOpacity(t);
        } else if (effect) {
            setGraphicsEffect(nullptr);
        }
    }

    SnackBarOptions m_options;
    std::function<void(SnackBarView *)> m_onGone;
    AnimationController *m_animation;
    Timer *m_dismiss;
    QColor m_background;
    double m_radius = 0;
    QRect m_rest;
    bool m_leaving = false;
};

SnackBarHost::SnackBarHost(OverlayHost *overlay)
    : QObject(overlay)
    , m_overlay(overlay)
{
    setObjectName(QStringLiteral("snackBarHost"));
}

SnackBarHost *SnackBarHost::of(const QWidget *context)
{
    OverlayHost *overlay = OverlayHost::of(context);
    if (!overlay) {
        return nullptr;
    }
    if (auto *existing = overlay->findChild<SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new SnackBarHost(overlay);
}

bool SnackBarHost::show(const QWidget *context, SnackBarOptions options)
{
    SnackBarHost *host = of(context);
    if (!host) {
        return false;
    }
    host->show(std::move(options));
    return true;
}

void SnackBarHost::show(SnackBarOptions options)
{
    m_queue.push_back(std::move(options));
    // A bar that is still leaving counts as current, so after hideCurrent() a new one waits for
    // the exit to end.
    if (!m_current) {
        showNext();
    }
}

void SnackBarHost::showNext()
{
    if (m_queue.empty()) {
        return;
    }
    auto *view = new SnackBarView(std::move(m_queue.front()), [this](SnackBarView *v) { onViewGone(v); });
    m_queue.pop_front();
    m_current = view;
    m_overlay->insert(view);
    view->enter();
}

// Reached from the end of a view's exit animation, or straight from removeCurrent(), which skips
// that animation. Showing the next one here keeps the queue moving in both cases.
void SnackBarHost::onViewGone(SnackBarView *view)
{
    m_overlay->remove(view);
    if (m_current == view) {
        m_current = nullptr;
        showNext();
    }
}

void SnackBarHost::hideCurrent()
{
    if (m_current) {
        m_current->dismiss();
    }
}

void SnackBarHost::removeCurrent()
{
    if (m_current) {
        onViewGone(m_current);
    }
}

void SnackBarHost::clear()
{
    // Emptied first, so that nothing is left to follow once the current bar has gone.
    m_queue.clear();
    hideCurrent();
}

QWidget *SnackBarHost::current() const
{
    return m_current;
}

std::optional<SnackBarOptions> SnackBarHost::currentOptions() const
{
    if (!m_current) {
        return std::nullopt;
    }
    return m_current->options();
}

} // namespace nimbrel
