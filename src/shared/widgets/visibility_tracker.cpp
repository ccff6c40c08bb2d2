/*
 * Calls widgets back when the visible share of their area changes. A single event filter on the
 * application notices widgets moving, resizing, showing or hiding and posts one queued check,
 * which recomputes each registered widget and reports only differences. Registering posts a check
 * as well, so the first report comes from the event loop and not from inside track. Widgets are
 * held as bare pointers, so each must be untracked before it is destroyed.
 */
#include "shared/widgets/visibility_tracker.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace nimbrel {

VisibilityTracker::VisibilityTracker() = default;

VisibilityTracker &VisibilityTracker::instance()
{
    // Kept to the end of the process: players may be destroyed after the application object.
    static VisibilityTracker *tracker = new VisibilityTracker;
    return *tracker;
}

void VisibilityTracker::track(QWidget *widget, Callback callback)
{
    // No real share equals -1, so the first check reports even a 0. Registering a widget again
    // replaces its callback and reports afresh.
    m_tracked.insert(widget, {std::move(callback), -1});
    if (!m_filtering && QCoreApplication::instance()) {
        // One filter for the whole application: scrolling moves a viewport's content, not the
        // tracked widget itself, so the events of every ancestor count.
        QCoreApplication::instance()->installEventFilter(this);
        m_filtering = true;
    }
    scheduleCheck();
}

void VisibilityTracker::untrack(QWidget *widget)
{
    m_tracked.remove(widget);
    if (m_tracked.isEmpty() && m_filtering) {
        if (QCoreApplication *app = QCoreApplication::instance()) {
            app->removeEventFilter(this);
        }
        m_filtering = false;
    }
}

// Carries the visible rectangle up through the parents: a 100 x 100 widget placed 40 above its
// viewport's top keeps 60 rows, which gives 0.6. Siblings lying on top are not counted.
double VisibilityTracker::visibleFraction(const QWidget *widget)
{
    if (!widget || !widget->isVisible() || widget->width() <= 0 || widget->height() <= 0) {
        return 0;
    }
    const QWidget *window = widget->window();
    if (!window->isVisible() || window->isMinimized()) {
        return 0;
    }
    QRect clip = widget->rect();
    const QWidget *current = widget;
    while (!current->isWindow()) {
        const QWidget *parent = current->parentWidget();
        if (!parent) {
            break;
        }
        clip = clip.translated(current->pos()) & parent->rect();
        if (clip.isEmpty()) {
            return 0;
        }
        current = parent;
    }
    // Widened to double before multiplying, so large areas cannot overflow int.
    return double(clip.width()) * clip.height() / (double(widget->width()) * widget->height());
}

bool VisibilityTracker::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::WindowStateChange:
        if (watched->isWidgetType()) {
            scheduleCheck();
        }
        break;
    default:
        break;
    }
    // Only watches; the event goes on to its receiver.
    return false;
}

void VisibilityTracker::scheduleCheck()
{
    if (m_checkPosted) {
        return;
    }
    m_checkPosted = true;
    QMetaObject::invokeMethod(this, &VisibilityTracker::checkNow, Qt::QueuedConnection);
}

void VisibilityTracker::checkNow()
{
    // Cleared first, so a move made by a callback can post another check.
    m_checkPosted = false;
    // A callback may untrack widgets (or delete them); walk a copy and skip what has gone.
    const QList<QWidget *> widgets = m_tracked.keys();
    for (QWidget *widget : widgets) {
        auto it = m_tracked.find(widget);
        if (it == m_tracked.end()) {
            continue;
        }
        const double fraction = visibleFraction(widget);
        if (fraction == it->last) {
            continue;
        }
        // Stored, and the callback copied, before the call: the callback may untrack its widget,
        // which destroys this entry.
        it->last = fraction;
        const Callback callback = it->callback;
        callback(fraction);
    }
}

} // namespace nimbrel
