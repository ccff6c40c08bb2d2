#pragma once

// A modal page over a window's overlay: a barrier that dims (and, when allowed, closes on a click)
// and a content widget that slides or fades in. Dialogs, bottom sheets and full-window modal screens
// are modal routes with different options:
//
//   auto *content = new CropScreen;                       // closes itself with
//   ModalOptions options;                                 //   ModalRoute::of(this)->close(path)
//   options.barrierColor = Qt::black;
//   options.barrierDismissible = false;
//   const QVariant path = co_await ModalRoute::present(this, content, options);
//
// The content belongs to the route. A route that cannot be shown (no overlay on the context's window)
// completes at once with an empty result. Closing plays the transition backwards, then removes the
// route; every waiter gets the result the route was closed with (empty when dismissed).

#include "core/utils/clock.h"
#include "core/utils/pending_result.h"
#include "core/widgets/overlay_host.h"

#include <QColor>
#include <QEasingCurve>
#include <QVariant>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace nimbrel {

class AnimationController;

enum class ModalTransition {
    SlideUp, // from one full height of the content below its place
    Fade,
    None,
};

enum class ModalPlacement {
    Fill,   // the whole window
    Bottom, // at the bottom edge, as high as the content asks (a bottom sheet)
    Center, // centred, at the content's size hint (a dialog)
};

struct ModalOptions {
    QColor barrierColor = QColor(0, 0, 0, 138); // black at 54 %
    bool barrierDismissible = true;
    // Escape closes the route without a result; follows barrierDismissible when unset.
    std::optional<bool> escapeDismisses;
    ModalTransition transition = ModalTransition::SlideUp;
    ModalPlacement placement = ModalPlacement::Fill;
    Millis duration = std::chrono::milliseconds(300);
    std::optional<Millis> reverseDuration;
    QEasingCurve curve = QEasingCurve::OutCubic;
    // Bottom and Center: the widest the content may be (0: the window's width).
    int maxWidth = 0;
    // Bottom: the share of the window's height the content may take.
    double maxHeightFactor = 1.0;
    // Margin kept between the content and the window's edges (Center).
    int insetPadding = 0;
};

class ModalRoute : public OverlayEntry {
    Q_OBJECT
public:
    // Shows `content` over the overlay of `context`'s window; nullptr (and the content deleted) when
    // that window has no overlay.
    static ModalRoute *push(QWidget *context, QWidget *content, const ModalOptions &options);
    // push() and wait until the route is closed; the result it was closed with.
    static QCoro::Task<QVariant> present(QWidget *context, QWidget *content, const ModalOptions &options);
    // The route that holds `widget`, if any.
    static ModalRoute *of(const QWidget *widget);

    ~ModalRoute() override;

    QWidget *content() const { return m_content; }
    const ModalOptions &options() const { return m_options; }
    AnimationController *animation() const { return m_animation; }

    // Plays the exit transition and removes the route; a second call does nothing.
    void close(const QVariant &result = {});
    bool isClosing() const { return m_closing; }

    // Completes when the route has closed (at once when it already has).
    QCoro::Task<QVariant> result() const;

    // The content's place at rest in a host of this size.
    QRect restingGeometry(const QSize &host) const;

    void layoutIn(const QRect &hostRect) override;

Q_SIGNALS:
    // The route has finished closing.
    void closed(const QVariant &result);

protected:
    ModalRoute(QWidget *content, const ModalOptions &options);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void placeContent();
    void finish();

    QWidget *m_content;
    ModalOptions m_options;
    AnimationController *m_animation;
    bool m_closing = false;
    QVariant m_result;
    PendingResult<QVariant> m_done;
};

} // namespace nimbrel
