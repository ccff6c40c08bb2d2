#pragma once

// Tells widgets how much of them is on screen: the share of the widget's area left after clipping by
// every ancestor up to its window (scroll viewports included), 0 while it or its window is hidden or
// minimised. A widget registers and hears again whenever something in its window moved, resized,
// showed or hid (checked once per turn of the event loop, for all registered widgets together):
//
//   VisibilityTracker::instance().track(this, [this](double fraction) { setVisible(fraction > 0.05); });
//   ...in the destructor:  VisibilityTracker::instance().untrack(this);

#include <QHash>
#include <QObject>

#include <functional>

class QWidget;

namespace nimbrel {

class VisibilityTracker : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(double fraction)>;

    static VisibilityTracker &instance();

    // Reports the widget's fraction soon after, and again after each change of it.
    void track(QWidget *widget, Callback callback);
    void untrack(QWidget *widget);

    // The share of the widget inside its window now.
    static double visibleFraction(const QWidget *widget);

    // Checks every tracked widget now instead of at the next turn of the event loop.
    void checkNow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VisibilityTracker();
    void scheduleCheck();

    struct Tracked {
        Callback callback;
        double last = -1;
    };
    QHash<QWidget *, Tracked> m_tracked;
    bool m_checkPosted = false;
    bool m_filtering = false;
};

} // namespace nimbrel
