/*
 * Paints one asset as a fixed square badge. Painting asks picture() for a pixmap at the widget's
 * current pixel ratio, and picture() decodes the asset only when the application-wide QPixmapCache
 * has no entry for that pixel size.
 */
#include "shared/widgets/official_badge.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>

#include <cmath>

namespace nimbrel {

OfficialBadgeImage::OfficialBadgeImage(int side, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
{
    setObjectName(QStringLiteral("officialBadge"));
    setFixedSize(side, side);
}

QPixmap OfficialBadgeImage::picture(int side, qreal devicePixelRatio)
{
    // Decoded at the side times the pixel ratio, to the nearest whole pixel.
    const int px = std::max(1, int(std::lround(side * devicePixelRatio)));
    const QString key = QStringLiteral("officialBadge:%1").arg(px);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QImageReader reader(QString::fromLatin1(kAsset));
    const QSize source = reader.size();
    if (source.isValid()) {
        reader.setScaledSize(source.scaled(px, px, Qt::KeepAspectRatio));
    }
    QPixmap pixmap = QPixmap::fromImage(reader.read());
    // A failed decode is not cached, so the next paint tries again.
    if (pixmap.isNull()) {
        return {};
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void OfficialBadgeImage::paintEvent(QPaintEvent *)
{
    const QPixmap pixmap = picture(m_side, devicePixelRatioF());
    if (pixmap.isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = pixmap.deviceIndependentSize();
    // Keeping the aspect ratio can leave one side shorter than the square, so the picture is
    // centred.
    p.drawPixmap(QPointF((m_side - size.width()) / 2.0, (m_side - size.height()) / 2.0), pixmap);
}

} // namespace nimbrel
