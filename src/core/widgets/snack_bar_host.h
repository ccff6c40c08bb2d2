#pragma once

// Snack bars: a short message at the bottom of the window, with an optional action, in the theme's
// snack-bar shape. One shows at a time; the others wait in order:
//
//   SnackBarHost::show(this, SnackBarOptions(tr(u"link_copied"_s)).withDuration(1s).withRadius(10));
//   SnackBarHost::show(this, SnackBarOptions(tr(u"cd_edit_failed"_s)).withKind(SnackBarKind::Error));
//
//   if (SnackBarHost *bars = SnackBarHost::of(this)) {
//       bars->hideCurrent();                             // "hide the one on screen, then show"
//       bars->show(SnackBarOptions(text).withDuration(2s));
//   }
//
// Each window's overlay has its own host; a window without an overlay shows none.

#include "core/utils/clock.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace nimbrel {

class OverlayHost;
class SnackBarView;

enum class SnackBarKind {
    Normal,
    Error, // the hard-error variant: the theme's error red
};

struct SnackBarOptions {
    SnackBarOptions() = default;
    explicit SnackBarOptions(QString text)
        : message(std::move(text))
    {
    }

    SnackBarOptions withDuration(Millis value) const { return with(&SnackBarOptions::duration, value); }
    SnackBarOptions withKind(SnackBarKind value) const { return with(&SnackBarOptions::kind, value); }
    SnackBarOptions withBackground(const QColor &value) const
    {
        return with(&SnackBarOptions::background, std::optional<QColor>(value));
    }
    SnackBarOptions withRadius(double value) const
    {
        return with(&SnackBarOptions::radius, std::optional<double>(value));
    }
    SnackBarOptions fixed() const { return with(&SnackBarOptions::floating, false); }
    SnackBarOptions withAction(QString label, std::function<void()> action) const
    {
        SnackBarOptions copy = *this;
        copy.actionLabel = std::move(label);
        copy.onAction = std::move(action);
        return copy;
    }

    QString message;
    Millis duration = std::chrono::milliseconds(4000);
    SnackBarKind kind = SnackBarKind::Normal;
    // Background and corner radius instead of the theme's (and the kind's).
    std::optional<QColor> background;
    std::optional<double> radius;
    // Floating: a rounded box above the bottom edge; otherwise a bar along the bottom edge.
    bool floating = true;
    QString actionLabel;
    std::function<void()> onAction;

private:
    template <typename T, typename V> SnackBarOptions with(T SnackBarOptions::*member, V value) const
    {
        SnackBarOptions copy = *this;
        copy.*member = std::move(value);
        return copy;
    }
};

class SnackBarHost : public QObject {
    Q_OBJECT
public:
    // The host of the overlay of `context`'s window (made on first use); nullptr without an overlay.
    static SnackBarHost *of(const QWidget *context);
    // Queues a snack bar over `context`'s window; false when that window has no overlay.
    static bool show(const QWidget *context, SnackBarOptions options);

    // Shows it now when none is on screen, else after the ones before it.
    void show(SnackBarOptions options);
    // The one on screen leaves (fading); the next one follows.
    void hideCurrent();
    // The one on screen is gone at once; the next one follows.
    void removeCurrent();
    // Drops the waiting ones and hides the one on screen.
    void clear();

    // The snack bar on screen, if any (tests and screenshots).
    QWidget *current() const;
    std::optional<SnackBarOptions> currentOptions() const;
    int waiting() const { return int(m_queue.size()); }

private:
    explicit SnackBarHost(OverlayHost *overlay);
    void showNext();
    void onViewGone(SnackBarView *view);

    OverlayHost *m_overlay;
    std::deque<SnackBarOptions> m_queue;
    QPointer<SnackBarView> m_current;
};

} // namespace nimbrel
