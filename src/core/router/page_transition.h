#pragma once

// Moves two pages of a navigator against each other while one enters or leaves: the page on top
// (entering on a push, leaving on a pop) and the page below it. Runs on the application clock, so
// a test drives it with a manual clock; finish() jumps to the end at once.

#include "core/router/page_kind.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace nimbrel {

class AnimationController;

class PageTransition : public QObject {
    Q_OBJECT
public:
    enum class Direction { Push, Pop };

    PageTransition(QWidget *top, QWidget *below, PageKind kind, Direction direction,
                   QObject *parent = nullptr);
    ~PageTransition() override;

    void start();
    // Places the pages where the transition ends and emits finished().
    void finish();
    bool isRunning() const { return m_running; }

    PageKind kind() const { return m_kind; }
    Direction direction() const { return m_direction; }
    // How far the top page is in: 0 off screen, 1 in place (after the curve).
    double position() const { return m_position; }

Q_SIGNALS:
    void finished();

private:
    void apply(double position);
    void clearEffects();

    QPointer<QWidget> m_top;
    QPointer<QWidget> m_below;
    PageKind m_kind;
    Direction m_direction;
    PageTransitionTiming m_timing;
    AnimationController *m_animation;
    double m_position = 0;
    bool m_running = false;
};

} // namespace nimbrel
