#include "shared/widgets/pattern_overlay.h"

#include "shared/widgets/shared_pattern.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace nimbrel {

PatternOverlay::PatternOverlay(const QColor &color, double opacity, QWidget *parent, SharedPattern *pattern)
    : QWidget(parent)
    , m_pattern(pattern ? pattern : &SharedPattern::instance())
    , m_color(color)
    , m_opacity(std::clamp(opacity, 0.0, 1.0))
{
    setObjectName(QStringLiteral("patternOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(m_pattern, &SharedPattern::imageReady, this, [this] {
        m_cache = QImage();
        update();
    });
    m_pattern->preload();
}

void PatternOverlay::preload()
{
    SharedPattern::instance().preload();
}

void PatternOverlay::setColor(const QColor &color)
{
    if (color == m_color) {
        return;
    }
    m_color = color;
    m_cache = QImage();
    update();
}

void PatternOverlay::setOpacity(double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_opacity) {
        return;
    }
    m_opacity = opacity;
    m_cache = QImage();
    update();
}

bool PatternOverlay::hasPattern() const
{
    return m_pattern->state() == SharedPattern::State::Ready;
}

QImage PatternOverlay::tinted(const QSize &pixels, qreal dpr) const
{
    const QImage &source = m_pattern->image();
    if (!m_cache.isNull() && m_cache.size() == pixels && m_cacheSource == source.cacheKey()) {
        return m_cache;
    }
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cover: the larger of the two scale factors, centred, so the picture is cropped, never stretched.
    const double scale =
        std::max(double(pixels.width()) / source.width(), double(pixels.height()) / source.height());
    const QSizeF drawn(source.width() * scale, source.height() * scale);
    const QRectF target(QPointF((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2),
                        drawn);
    p.drawImage(target, source);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QColor tint = m_color;
    tint.setAlphaF(float(tint.alphaF() * m_opacity));
    p.fillRect(out.rect(), tint);
    p.end();
    out.setDevicePixelRatio(dpr);
    m_cache = out;
    m_cacheSource = source.cacheKey();
    return m_cache;
}

void PatternOverlay::paintEvent(QPaintEvent *event)
{
    m_pattern->preload();
    if (!hasPattern() || width() <= 0 || height() <= 0 || m_opacity <= 0) {
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    const QImage image = tinted(pixels, dpr);
    QPainter painter(this);
    // One rectangle at a time: within a rectangular clip the picture is copied straight, while an
    // irregular region (an opaque sibling cut out of it) has it blended span by span, handed to
    // worker threads and waited for on every frame of a list scrolling over it.
    for (const QRect &part : event->region()) {
        painter.setClipRect(part);
        painter.drawImage(QPointF(0, 0), image);
    }
}

} // namespace nimbrel
