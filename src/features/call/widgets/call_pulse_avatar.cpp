/*
 * Draws a person's avatar from a stored picture, scaled around the widget's centre, with an
 * optional disc and ring behind it. A hidden avatar widget produces that picture, which is taken
 * again when the person is set or the avatar reports new content. A change of scale just repaints,
 * and the widget's own size stays fixed for the largest scale given at construction.
 */
#include "features/call/widgets/call_pulse_avatar.h"

#include "core/widgets/widget_picture.h"

#include <QPainter>

#include <cmath>

namespace nimbrel {
namespace {
constexpr double kCallPulseAvatarRingWidth = 2.0; // px
constexpr double kRingGap = 3.0;                  // px between the avatar and its ring
} // namespace

CallPulseAvatar::CallPulseAvatar(int avatarSide, std::optional<Disc> disc, double maxScale, QWidget *parent)
    : QWidget(parent)
    , m_side(avatarSide)
    , m_disc(std::move(disc))
    , m_maxScale(maxScale)
    , m_avatar(new AvatarWidget(
          AvatarWidget::Config{.size = double(avatarSide), .borderRadius = avatarSide / 2.0}, this))
{
    setObjectName(QStringLiteral("callAvatar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->hide();
    // Content may change after the person was set, so the picture is refreshed here too; otherwise
    // the old one would stay on screen.
    connect(m_avatar, &AvatarWidget::contentChanged, this, [this] {
        m_picture = widgetPicture(m_avatar);
        update();
    });
    const QSize size = sizeHint();
    setFixedSize(size);
}

void CallPulseAvatar::setPerson(const QString &name, const QString &avatar, const QString &id)
{
    AvatarWidget::Config config = m_avatar->config();
    config.name = name;
    config.avatar = avatar;
    config.id = id;
    // The hidden avatar is in no layout, so it is sized by hand before its picture is taken.
    m_avatar->resize(m_side, m_side);
    m_avatar->setConfig(config);
    m_picture = widgetPicture(m_avatar);
    update();
}

void CallPulseAvatar::setScale(double scale)
{
    if (scale != m_scale) {
        m_scale = scale;
        update();
    }
}

QSize CallPulseAvatar::sizeHint() const
{
    // The larger of disc and avatar decides: a 140 px disc around a 100 px avatar with a maximum
    // scale of 1.25 gives a 175 px square.
    const int base = m_disc ? std::max(m_disc->side, m_side) : m_side;
    const int side = int(std::ceil(base * m_maxScale));
    return {side, side};
}

void CallPulseAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // With the origin in the middle, scaling swells evenly on all sides.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(m_scale, m_scale);
    if (m_disc) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_disc->fill);
        painter.drawEllipse(QPointF(0, 0), m_disc->side / 2.0, m_disc->side / 2.0);
        painter.setPen(QPen(m_disc->ring, kCallPulseAvatarRingWidth));
        painter.setBrush(Qt::NoBrush);
        // For a 100 px avatar the radius is 53; the 2 px line covers 52 to 54, leaving 2 px clear
        // around the avatar.
        const double ring = m_side / 2.0 + kRingGap;
        painter.drawEllipse(QPointF(0, 0), ring, ring);
    }
    // The whole picture is fitted to the avatar's side, whatever its own pixel size.
    painter.drawPixmap(QRectF(-m_side / 2.0, -m_side / 2.0, m_side, m_side), m_picture, m_picture.rect());
}

} // namespace nimbrel
