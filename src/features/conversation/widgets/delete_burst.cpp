/*
 * Plays a short particle animation over its parent. The constructor draws every random value once;
 * after that poseAt works out each shard's place from its start values and the progress alone, so
 * no state is carried from frame to frame. The controller's valueChanged asks for a repaint,
 * paintEvent reads the progress and draws, and the controller's finished is passed on as the
 * burst's own signal.
 */
#include "features/conversation/widgets/delete_burst.h"

#include "core/widgets/animation_controller.h"
#include "features/conversation/widgets/conversation_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <cmath>
#include <numbers>

namespace nimbrel {
namespace {

constexpr double kSpreadX = 80; // px around the centre
constexpr double kSpreadY = 40;
constexpr double kMinSpeed = 150;
constexpr double kSpeedRange = 200;
constexpr double kUpBias = 100;
constexpr double kMinSize = 4;
constexpr double kSizeRange = 8;
constexpr double kSpinRange = 10;
constexpr double kTimeScale = 0.6;
constexpr double kGravity = 400;

// Held in a function-local static, so it is built on first use and shared by all bursts.
std::optional<quint32> &seedForBursts()
{
    static std::optional<quint32> seed;
    return seed;
}

} // namespace

void DeleteBurst::setSeed(std::optional<quint32> seed)
{
    seedForBursts() = seed;
}

QList<Shard> DeleteBurst::makeShards(QPointF center, QRandomGenerator &random)
{
    QList<Shard> shards;
    shards.reserve(kShardCount);
    for (int i = 0; i < kShardCount; ++i) {
        // The draws happen in a fixed order. Adding, dropping or swapping one changes the shards
        // that a given seed produces.
        const double a = random.generateDouble();
        const double b = random.generateDouble();
        const double c = random.generateDouble();
        const double e = random.generateDouble();
        const double g = random.generateDouble();
        const double k = random.generateDouble();
        const double l = random.generateDouble();
        // Gives 0 to 3, so kDeleteShards needs at least four entries.
        const int index = int(random.bounded(4));
        const double angle = a * 2 * std::numbers::pi;
        const double speed = b * kSpeedRange + kMinSpeed;
        // Shards start within 40 px of the centre sideways and 20 px up or down. Speeds run from
        // 150 to just under 350 and sizes from 4 to just under 12. Screen y grows downwards, so
        // subtracting kUpBias pushes every shard upwards at first.
        shards.append(Shard{.x = center.x() + (e - 0.5) * kSpreadX,
                            .y = center.y() + (g - 0.5) * kSpreadY,
                            .vx = std::cos(angle) * speed,
                            .vy = std::sin(angle) * speed - kUpBias,
                            .size = c * kSizeRange + kMinSize,
                            .color = QColor::fromRgb(kDeleteShards[index]),
                            .rotation = k * 2 * std::numbers::pi,
                            .spin = (l - 0.5) * kSpinRange});
    }
    return shards;
}

DeleteBurst::Pose DeleteBurst::poseAt(const Shard &shard, double t)
{
    // Movement uses scaled time while turning, shrinking and fading use t itself. At t = 1, s is
    // 0.6: a vx of 200 has moved the shard 120 px, gravity has added 400 * 0.36 = 144 px
    // downwards, and the edge is half its first size.
    const double s = kTimeScale * t;
    return Pose{.position = QPointF(shard.x + shard.vx * s, shard.y + shard.vy * s + kGravity * s * s),
                .angle = shard.rotation + shard.spin * t,
                .edge = shard.size * (1 - 0.5 * t),
                .opacity = std::clamp(1 - t, 0.0, 1.0)};
}

DeleteBurst::DeleteBurst(QPointF center, QWidget *parent)
    : OverlayEntry(parent)
    , m_center(center)
    , m_controller(new AnimationController(kDuration, this))
{
    setObjectName(QStringLiteral("deleteBurst"));
    // Clicks pass through to the widgets underneath while the burst plays.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Each burst gets a generator of its own, so with a fixed seed every burst at the same centre
    // has the same shards.
    QRandomGenerator random = seedForBursts() ? QRandomGenerator(*seedForBursts())
                                              : QRandomGenerator(QRandomGenerator::global()->generate());
    m_shards = makeShards(center, random);
    // QWidget::update is overloaded; qOverload<>() picks the form without arguments, and the
    // signal's value is dropped.
    connect(m_controller, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_controller, &AnimationController::finished, this, &DeleteBurst::finished);
    // Started last, once the shards exist and both signals are connected.
    m_controller->forward();
}

double DeleteBurst::progress() const
{
    return m_controller->value();
}

void DeleteBurst::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double t = m_controller->value();
    for (const Shard &shard : std::as_const(m_shards)) {
        const Pose pose = poseAt(shard, t);
        const double q = pose.edge;
        QPainterPath path;
        // An uneven four-sided shape laid around the origin, so that the rotation below turns the
        // shard about its own middle.
        path.moveTo(-q / 2, -q / 3);
        path.lineTo(q / 2, -q / 2);
        path.lineTo(q / 3, q / 2);
        path.lineTo(-q / 3, q / 3);
        path.closeSubpath();
        // Saving and restoring for each shard keeps its shift, turn and opacity from adding to
        // those of the next.
        p.save();
        p.translate(pose.position);
        // QPainter::rotate takes degrees, the pose holds radians.
        p.rotate(pose.angle * 180 / std::numbers::pi);
        p.setOpacity(pose.opacity);
        p.setBrush(shard.color);
        p.drawPath(path);
        p.restore();
    }
}

} // namespace nimbrel
