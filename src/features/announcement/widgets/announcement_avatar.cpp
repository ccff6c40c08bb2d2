/*
 * Paints a rounded gradient square with an icon in its middle, either as a fixed-size widget or,
 * through the static paint(), into a painter that another widget already has open.
 */
#include "features/announcement/widgets/announcement_avatar.h"

#include "features/announcement/utils/announcement_colors.h"
#include "shared/widgets/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace nimbrel {
namespace {

constexpr double kCornerShare = 0.2;
constexpr double kAnnouncementAvatarIconShare = 0.6;

QSvgRenderer &iconRenderer()
{
    // Built at the first paint and then shared, so the asset is parsed once however many avatars
    // are drawn.
    static QSvgRenderer renderer(AppIcon::resourcePath(QString::fromLatin1(AnnouncementAvatar::kAsset)));
    return renderer;
}

} // namespace

AnnouncementAvatar::AnnouncementAvatar(int side, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
{
    setObjectName(QStringLiteral("announcementAvatar"));
    setFixedSize(side, side);
}

void AnnouncementAvatar::paint(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, QColor::fromRgba(announcement_colors::kAvatarTop));
    fill.setColorAt(1, QColor::fromRgba(announcement_colors::kAvatarBottom));
    QPainterPath shape;
    const double radius = box.width() * kCornerShare;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, fill);
    // A 54 px box gets corners of 10.8 px and a 32.4 px icon, inset 10.8 px on each side.
    const double icon = box.width() * kAnnouncementAvatarIconShare;
    const QRectF iconBox(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon);
    // An asset that did not load leaves the plain gradient square.
    if (iconRenderer().isValid()) {
        iconRenderer().render(&painter, iconBox);
    }
    painter.restore();
}

void AnnouncementAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(0, 0, m_side, m_side));
}

} // namespace nimbrel
