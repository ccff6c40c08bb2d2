#pragma once

// Pull-to-refresh for a scrolling list: with the list at its top, pulling further down (the mouse
// wheel or a trackpad scrolling up, or dragging the list down with the mouse) opens a header above
// it. Reaching the trigger distance starts the refresh at once; on release the header keeps the hold
// height until the refresh has finished, shows its finished state while it closes, and is gone.
//
//   auto *refresh = new PullToRefresh(list);         // takes the list into its own layout
//   refresh->setOnRefresh([this]() -> QCoro::Task<> { co_await reload(); });
//   layout->addWidget(refresh);
//
// Modes: Inactive (closed), Drag (pulled less than the trigger), Armed (pulled to the trigger: the
// refresh runs, the pull is still held), Refresh (released while the refresh runs), Done (finished,
// closing). Subclasses draw the header (paintHeader); distances are logical pixels.

#include "core/widgets/animation_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QWheelEvent;

namespace nimbrel {

class Timer;

class PullToRefresh : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Inactive, Drag, Armed, Refresh, Done };
    Q_ENUM(Mode)

    struct Config {
        double triggerDistance = 80;
        double holdExtent = 48;
    };

    explicit PullToRefresh(QAbstractScrollArea *list, QWidget *parent = nullptr);
    PullToRefresh(QAbstractScrollArea *list, Config config, QWidget *parent = nullptr);
    ~PullToRefresh() override;

    void setOnRefresh(std::function<QCoro::Task<>()> onRefresh) { m_onRefresh = std::move(onRefresh); }

    QAbstractScrollArea *list() const { return m_list; }
    const Config &config() const { return m_config; }
    Mode mode() const { return m_mode; }
    // How far the header is open.
    double extent() const { return m_extent; }
    QWidget *header() const;

    // The gesture, as the wheel and mouse handlers drive it: pull by `dy` (down is positive) and let go.
    void pullBy(double dy);
    void release();
    bool isPulling() const { return m_pulling; }

Q_SIGNALS:
    void modeChanged(nimbrel::PullToRefresh::Mode mode);
    void extentChanged(double extent);
    // The pull reached the trigger distance; the refresh starts right after this signal.
    void refreshTriggered();

protected:
    // Draws the header for its mode; `rect` is the open part (as high as the extent).
    virtual void paintHeader(QPainter &painter, const QRect &rect, Mode mode, double extent);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Header;

    void setMode(Mode mode);
    void setExtent(double extent);
    void updateMode();
    void startRefresh();
    QCoro::Task<> runRefresh();
    void settle();
    void animateExtentTo(double target);
    bool atTop() const;
    bool handleWheel(QWheelEvent *event);

    QAbstractScrollArea *m_list;
    Config m_config;
    Header *m_header;
    std::function<QCoro::Task<>()> m_onRefresh;
    Mode m_mode = Mode::Inactive;
    double m_extent = 0;
    bool m_pulling = false;
    bool m_refreshRunning = false;

    // Settling the header after a release: from m_settleFrom to m_settleTo.
    AnimationController *m_settle;
    double m_settleFrom = 0;
    double m_settleTo = 0;
    Timer *m_wheelRelease;

    bool m_pressed = false;
    double m_lastY = 0;
    double m_dragTravel = 0;
};

} // namespace nimbrel
