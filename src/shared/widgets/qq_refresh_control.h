#pragma once

// The pull-to-refresh header of the long lists (the conversation list, the moments feed and its
// notifications): trigger at 80 px, hold at 48 px, an activity indicator and a short text.
//
//   auto *refresh = new QQRefreshControl(list, [this]() -> QCoro::Task<> { co_await reload(); });
//   layout->addWidget(refresh);

#include "core/widgets/pull_to_refresh.h"

namespace nimbrel {

class Timer;

class QQRefreshControl : public PullToRefresh {
    Q_OBJECT
public:
    static constexpr double kTriggerDistance = 80;
    static constexpr double kHoldExtent = 48;

    QQRefreshControl(QAbstractScrollArea *list, std::function<QCoro::Task<>()> onRefresh,
                     QWidget *parent = nullptr);

    // The header's opacity in a mode at a pull distance.
    static double headerOpacity(Mode mode, double extent);
    // The localisation key of the header's text in a mode; empty when it shows none.
    static QString headerTextKey(Mode mode);

protected:
    void paintHeader(QPainter &painter, const QRect &rect, Mode mode, double extent) override;

private:
    void paintIndicator(QPainter &painter, const QPointF &centre, Mode mode, double progress) const;

    Timer *m_spin;
    int m_spinPhase = 0;
};

} // namespace nimbrel
