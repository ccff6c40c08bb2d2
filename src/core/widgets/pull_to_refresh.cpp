/*
 * Puts a header of variable height above a scroll area and turns wheel and mouse input on the
 * list's viewport into pulls on it. Input ends up in pullBy() and release(), and setExtent()
 * applies each new height and then lets updateMode() work out the mode. Reaching the trigger
 * distance starts the refresh coroutine, whose end feeds back into updateMode() and settle().
 * m_pulling and m_refreshRunning are independent: a refresh can finish while the header is still
 * held, and the header can be let go while the refresh runs.
 */
#include "core/widgets/pull_to_refresh.h"

#include "core/utils/async.h"
#include "core/utils/clock.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

// A wheel notch (120 eighths of a degree) pulls this far.
constexpr double kWheelPxPerNotch = 20.0;
constexpr double kPullToRefreshWheelUnitsPerNotch = 120.0;
// Wheels have no "release": the pull ends once the wheel has rested this long.
constexpr Millis kWheelReleaseDelay = 150ms;
// A mouse drag becomes a pull after moving this far down with the list at its top.
constexpr double kPullToRefreshDragSlopPx = 6.0;
// The header opens no further than this.
constexpr double kMaxExtentPx = 400.0;
constexpr Millis kPullToRefreshSettleDuration = 250ms;

} // namespace

// Has no look of its own: it passes painting on to the owner's virtual paintHeader(), so a
// subclass of PullToRefresh can draw it without knowing this class.
class PullToRefresh::Header : public QWidget {
public:
    explicit Header(PullToRefresh *owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setObjectName(QStringLiteral("pullToRefreshHeader"));
        setFixedHeight(0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_owner->paintHeader(p, rect(), m_owner->mode(), m_owner->extent());
    }

private:
    PullToRefresh *m_owner;
};

PullToRefresh::PullToRefresh(QAbstractScrollArea *list, QWidget *parent)
    : PullToRefresh(list, Config{}, parent)
{
}

PullToRefresh::PullToRefresh(QAbstractScrollArea *list, Config config, QWidget *parent)
    : QWidget(parent)
    , m_list(list)
    , m_config(config)
    , m_header(new Header(this))
    , m_settle(new AnimationController(kPullToRefreshSettleDuration, this))
    , m_wheelRelease(new Timer(this))
{
    setObjectName(QStringLiteral("pullToRefresh"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_list, 1);

    // The scroll area receives its wheel and mouse events on the viewport, so the filter goes
    // there and not on the list itself.
    m_list->viewport()->installEventFilter(this);

    m_settle->setCurve(QEasingCurve::OutCubic);
    // Interpolates between the two settle ends: from 80 to 48 with a curved value of 0.5 gives an
    // extent of 64.
    connect(m_settle, &AnimationController::valueChanged, this,
            [this] { setExtent(m_settleFrom + (m_settleTo - m_settleFrom) * m_settle->curvedValue()); });

    m_wheelRelease->setSingleShot(true);
    connect(m_wheelRelease, &Timer::timeout, this, [this] {
        // A held mouse button keeps the pull alive even when the wheel has rested; the button's
        // release ends it then.
        if (m_pulling && !m_pressed) {
            release();
        }
    });
}

PullToRefresh::~PullToRefresh() = default;

QWidget *PullToRefresh::header() const
{
    return m_header;
}

bool PullToRefresh::atTop() const
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    return bar->value() <= bar->minimum();
}

// Stopping the settle animation first keeps it from overwriting the extent that the pull sets.
void PullToRefresh::pullBy(double dy)
{
    m_pulling = true;
    m_settle->stop();
    setExtent(std::clamp(m_extent + dy, 0.0, kMaxExtentPx));
}

// m_pulling must be cleared first, because updateMode() leaves Armed for Refresh, and settle()
// acts at all, only when no pull is held.
void PullToRefresh::release()
{
    m_pulling = false;
    m_wheelRelease->stop();
    updateMode();
    settle();
}

void PullToRefresh::setExtent(double extent)
{
    // The mode also depends on m_pulling and m_refreshRunning, so it is checked again even when
    // the extent stays the same.
    if (extent == m_extent) {
        updateMode();
        return;
    }
    m_extent = extent;
    // The widget's height is rounded but m_extent keeps its fraction, so small trackpad steps add
    // up instead of getting lost.
    m_header->setFixedHeight(int(std::lround(extent)));
    m_header->update();
    Q_EMIT extentChanged(extent);
    updateMode();
}

void PullToRefresh::setMode(Mode mode)
{
    if (mode == m_mode) {
        return;
    }
    m_mode = mode;
    m_header->update();
    Q_EMIT modeChanged(mode);
}

// Moves the mode on from the extent and the two flags. A single large pull can pass through
// several modes in one call: from Inactive, an extent of 100 with a trigger of 80 goes to Drag,
// falls through and starts the refresh.
void PullToRefresh::updateMode()
{
    switch (m_mode) {
    case Mode::Inactive:
        if (m_extent <= 0) {
            return;
        }
        setMode(Mode::Drag);
        [[fallthrough]];
    case Mode::Drag:
        if (m_extent <= 0) {
            setMode(Mode::Inactive);
        } else if (m_extent >= m_config.triggerDistance) {
            startRefresh();
        }
        return;
    case Mode::Armed:
        if (!m_refreshRunning) {
            // While the refresh runs, letting go at 80 keeps Armed until the settle animation has
            // brought the header down to the hold extent, 48 by default.
            setMode(Mode::Done);
        } else if (!m_pulling && m_extent <= m_config.holdExtent) {
            setMode(Mode::Refresh);
        }
        return;
    case Mode::Refresh:
        if (!m_refreshRunning) {
            setMode(Mode::Done);
        }
        return;
    case Mode::Done:
        // Done lasts until the header is fully closed, so pulling it open again before that does
        // not start another refresh.
        if (m_extent <= 0) {
            setMode(Mode::Inactive);
        }
        return;
    }
}

void PullToRefresh::startRefresh()
{
    setMode(Mode::Armed);
    Q_EMIT refreshTriggered();
    // Set before runRefresh() is called: a QCoro task starts running at once, and without a
    // handler it gets to its end, where the flag is cleared, before it returns.
    m_refreshRunning = true;
    spawn(u"PullToRefresh", runRefresh());
}

QCoro::Task<> PullToRefresh::runRefresh()
{
    const QPointer<PullToRefresh> self(this);
    if (m_onRefresh) {
        try {
            auto m_onRefreshTask = m_onRefresh();
            co_await m_onRefreshTask;
        } catch (...) {
            // The list shows what it has; the header must not stay open.
        }
    }
    // The widget may have been destroyed while the refresh was awaited, so no member may be
    // touched before this check.
    if (!self) {
        co_return;
    }
    m_refreshRunning = false;
    updateMode();
    // If the header is still held, it stays where it is in the Done mode, and the later release()
    // closes it.
    if (!m_pulling) {
        settle();
    }
}

void PullToRefresh::settle()
{
    if (m_pulling) {
        return;
    }
    switch (m_mode) {
    case Mode::Inactive:
    case Mode::Drag:
    case Mode::Done:
        animateExtentTo(0);
        break;
    case Mode::Armed:
    case Mode::Refresh:
        animateExtentTo(m_config.holdExtent);
        break;
    }
}

void PullToRefresh::animateExtentTo(double target)
{
    // No animation runs in this case, so no value change would bring the mode up to date.
    if (m_extent == target) {
        updateMode();
        return;
    }
    // Both ends are stored before the animation is touched, because its valueChanged handler reads
    // them.
    m_settleFrom = m_extent;
    m_settleTo = target;
    m_settle->setValue(0);
    m_settle->forward();
}

bool PullToRefresh::handleWheel(QWheelEvent *event)
{
    // Trackpads report pixels, which are used as they are. Otherwise a notch of 120 units becomes
    // 20 px, so four notches reach the default trigger distance of 80.
    const double dy = !event->pixelDelta().isNull() ? double(event->pixelDelta().y())
                                                    : double(event->angleDelta().y()) * kWheelPxPerNotch /
                                                          kPullToRefreshWheelUnitsPerNotch;
    // While a refresh runs with nothing pulled, the header resting at its hold height does not
    // count as pulled open, so the list scrolls normally beneath it. In other cases an open header
    // takes the wheel first and closes before the list scrolls.
    const double floor = (m_refreshRunning && !m_pulling) ? m_config.holdExtent : 0.0;
    const bool pulling = m_extent > floor || (dy > 0 && atTop());
    if (!pulling || dy == 0) {
        // A trackpad gesture can end with an event that carries no movement; it still has to let
        // the header go.
        if (event->phase() == Qt::ScrollEnd && m_pulling) {
            release();
        }
        return false;
    }
    pullBy(dy);
    if (event->phase() == Qt::ScrollEnd) {
        release();
    } else {
        m_wheelRelease->start(kWheelReleaseDelay);
    }
    return true;
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list->viewport()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Wheel:
        return handleWheel(static_cast<QWheelEvent *>(event));
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            m_pressed = true;
            // Global coordinates are needed because the viewport moves down as the header opens,
            // which would distort distances measured inside it.
            m_lastY = e->globalPosition().y();
            m_dragTravel = 0;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!m_pressed || !(e->buttons() & Qt::LeftButton)) {
            return false;
        }
        const double y = e->globalPosition().y();
        const double dy = y - m_lastY;
        m_lastY = y;
        if (m_pulling) {
            pullBy(dy);
            return true;
        }
        if (!atTop()) {
            m_dragTravel = 0;
            return false;
        }
        // Upward moves reduce the travel but not below zero. Moves of 4 and 3 px make 7, which
        // passes the slop of 6, and the header then opens by the whole 7 px.
        m_dragTravel = std::max(0.0, m_dragTravel + dy);
        if (m_dragTravel > kPullToRefreshDragSlopPx) {
            pullBy(m_dragTravel);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton) {
            return false;
        }
        m_pressed = false;
        if (m_pulling) {
            release();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void PullToRefresh::paintHeader(QPainter &, const QRect &, Mode, double) {}

} // namespace nimbrel
