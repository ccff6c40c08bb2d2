#pragma once

// The burst of grey shards that plays over the window when one message is deleted: 25 shards fly out
// of the centre point, fall, turn, shrink and fade over 600 ms, then the burst removes itself.
//
//   auto *burst = new DeleteBurst(window->rect().center());
//   connect(burst, &DeleteBurst::finished, ...);        // it is done; the owner removes the entry
//   OverlayHost::of(this)->insert(burst);
//
// The shards are made once, from a random source; tests fix its seed with setSeed().

#include "core/widgets/overlay_host.h"

#include <QColor>
#include <QList>
#include <QPointF>

#include <chrono>
#include <optional>

class QRandomGenerator;

namespace nimbrel {

class AnimationController;

struct Shard {
    double x = 0; // start position, px
    double y = 0;
    double vx = 0; // px per unit of scaled time
    double vy = 0;
    double size = 0; // edge at the start, px
    QColor color;
    double rotation = 0; // start angle, radians
    double spin = 0;     // radians added over the whole run
};

class DeleteBurst : public OverlayEntry {
    Q_OBJECT
public:
    static constexpr auto kDuration = std::chrono::milliseconds{600};
    static constexpr int kShardCount = 25;

    explicit DeleteBurst(QPointF center, QWidget *parent = nullptr);

    // The shards of a burst at `center` drawn from `random`.
    static QList<Shard> makeShards(QPointF center, QRandomGenerator &random);
    // Where a shard is, how it is turned, its edge and opacity at progress t (0 to 1).
    struct Pose {
        QPointF position;
        double angle = 0;
        double edge = 0;
        double opacity = 0;
    };
    static Pose poseAt(const Shard &shard, double t);
    // Every burst made from now on draws from a source with this seed (none: a random seed).
    static void setSeed(std::optional<quint32> seed);

    QPointF center() const { return m_center; }
    const QList<Shard> &shards() const { return m_shards; }
    double progress() const;

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointF m_center;
    QList<Shard> m_shards;
    AnimationController *m_controller;
};

} // namespace nimbrel
