#include "core/widgets/paint_cache.h"

#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace nimbrel {

namespace {

std::atomic<qint64> g_renders{0};

// A picture is kept only up to this height, or the screen's when that is taller: a taller one
// (a message of endless text) would hold far more memory than any frame shows of it.
constexpr int kMinKeptHeight = 1080; // px

bool worthKeeping(const QWidget &widget, const QRect &area)
{
    const QScreen *screen = widget.screen();
    const int limit = std::max(kMinKeptHeight, screen ? screen->size().height() : 0);
    return area.height() <= limit;
}

// Reads the events of the widget that owns a cache.
class Follower : public QObject {
public:
    Follower(PaintCache &cache, QWidget &widget)
        : QObject(&widget)
        , m_cache(cache)
    {
        widget.installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::LanguageChange:
        case QEvent::StyleChange:
            m_cache.invalidate();
            break;
        case QEvent::Hide:
            m_cache.release();
            break;
        default:
            break;
        }
        return false;
    }

private:
    PaintCache &m_cache;
};

} // namespace

PaintCache::~PaintCache()
{
    // The follower lives with the widget, which may still send events while it is torn down.
    delete m_follower.data();
}

void PaintCache::follow(QWidget &widget)
{
    delete m_follower.data();
    m_follower = new Follower(*this, widget);
}

qint64 PaintCache::renderCount()
{
    return g_renders.load(std::memory_order_relaxed);
}

bool PaintCache::isCurrent(const QRect &area, qreal scale, quint64 key) const
{
    return m_valid && !m_pixmap.isNull() && area == m_area && scale == m_scale && key == m_key;
}

void PaintCache::render(const QWidget &widget, const QRect &area, qreal scale, quint64 key,
                        const Paint &paint)
{
    const QSize pixels(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
    if (m_pixmap.size() != pixels) {
        m_pixmap = QPixmap(pixels);
    }
    m_pixmap.setDevicePixelRatio(scale);
    m_pixmap.fill(Qt::transparent);
    {
        QPainter painter(&m_pixmap);
        painter.setFont(widget.font());
        painter.setPen(widget.palette().color(widget.foregroundRole()));
        painter.translate(-area.topLeft());
        paint(painter);
    }
    m_area = area;
    m_scale = scale;
    m_key = key;
    m_valid = true;
    g_renders.fetch_add(1, std::memory_order_relaxed);
}

void PaintCache::prepare(const QWidget &widget, const QRect &area, quint64 key, const Paint &paint)
{
    if (area.isEmpty()) {
        return;
    }
    const qreal scale = widget.devicePixelRatioF();
    if (!worthKeeping(widget, area)) {
        release(); // drawn straight each time instead
        return;
    }
    if (!isCurrent(area, scale, key)) {
        render(widget, area, scale, key, paint);
    }
}

void PaintCache::draw(QPainter &target, const QWidget &widget, const QRect &area, quint64 key,
                      const Paint &paint)
{
    if (area.isEmpty()) {
        return;
    }
    if (!worthKeeping(widget, area)) {
        release();
        paint(target);
        return;
    }
    prepare(widget, area, key, paint);
    target.drawPixmap(area.topLeft(), m_pixmap);
}

void PaintCache::drawUnlessLive(QPainter &target, const QWidget &widget, const QRect &area, quint64 key,
                                bool live, const Paint &paint)
{
    if (live) {
        invalidate();
        paint(target);
        return;
    }
    draw(target, widget, area, key, paint);
}

void PaintCache::release()
{
    m_pixmap = QPixmap();
    m_valid = false;
}

} // namespace nimbrel
