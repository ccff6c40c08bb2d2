/*
 * Draws an asset as a single-colour picture and keeps the result in Qt's application-wide pixmap
 * cache. Painting asks render() for the picture at the screen's pixel ratio; render() takes it
 * from the cache or loads the asset, fits it into a square, tints it and stores it. Icons with the
 * same path, pixel size and colour share one entry.
 */
#include "shared/widgets/app_icon.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

namespace nimbrel {

AppIcon::AppIcon(const QString &assetPath, double size, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_assetPath(assetPath)
    , m_size(size)
    , m_color(color)
{
    // Rounded up so that a fractional size fits: 13.5 gives a 14-pixel square.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
}

void AppIcon::setColor(const QColor &color)
{
    // No cache entry has to be dropped, since the colour is part of the key.
    m_color = color;
    update();
}

bool AppIcon::isVector() const
{
    return m_assetPath.endsWith(QLatin1String(".svg"));
}

QString AppIcon::resourcePath(const QString &assetPath)
{
    return assetPath.startsWith(QLatin1Char(':')) ? assetPath : QStringLiteral(":/") + assetPath;
}

QPixmap AppIcon::render(qreal devicePixelRatio) const
{
    // Device pixels: size 24 at ratio 1.5 gives 36. At least 1, so the canvas is never empty.
    const int px = std::max(1, int(std::lround(m_size * devicePixelRatio)));
    const QString key = QStringLiteral("appIcon:%1:%2:%3").arg(m_assetPath).arg(px).arg(m_color.rgba());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }

    QImage canvas(px, px, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QString path = resourcePath(m_assetPath);
    if (isVector()) {
        QSvgRenderer svg(path);
        if (!svg.isValid()) {
            // A failure is not cached, so the next call tries to load the asset again.
            return {};
        }
        svg.render(&p, QRectF(0, 0, px, px));
    } else {
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull()) {
            return {};
        }
        const QImage fitted = image.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Centres the shorter side: a 48 by 24 bitmap on a 36-pixel canvas becomes 36 by 18 and
        // starts at y = 9.
        p.drawImage(QPointF((px - fitted.width()) / 2.0, (px - fitted.height()) / 2.0), fitted);
    }
    // Every drawn pixel takes the colour, keeping its coverage.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(canvas.rect(), m_color);
    p.end();

    QPixmap pixmap = QPixmap::fromImage(canvas);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void AppIcon::paintEvent(QPaintEvent *)
{
    const QPixmap pixmap = render(devicePixelRatioF());
    if (pixmap.isNull()) {
        return; // an empty square
    }
    QPainter(this).drawPixmap(QPointF(0, 0), pixmap);
}

} // namespace nimbrel
