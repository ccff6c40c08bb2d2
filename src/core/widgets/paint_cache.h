#pragma once

// What a widget painted, kept as a picture and drawn again while nothing it shows has changed: a
// list row that is moved by scrolling is copied instead of laid out, shaped and drawn once more.
//
//   void Row::paintEvent(QPaintEvent *)
//   {
//       QPainter painter(this);
//       m_cache.draw(painter, *this, paintedArea(), [this](QPainter &p) { paintContent(p); });
//   }
//   void Row::setTitle(const QString &title)
//   {
//       m_title = title;
//       m_cache.invalidate(); // what is shown changed
//       update();
//   }
//
// An area taller than the screen (at least 1080 px) is never kept: it is drawn straight each time.
// The picture is made again when the area, the scale or the key changes (the key names what the
// owner draws apart from its own state, such as the theme). The owner invalidates it for anything
// else that changes its painting; a cache that follows its widget (follow()) also goes stale when
// the widget's palette, font or language changes and frees its memory when the widget is hidden.

#include <QPixmap>
#include <QPointer>
#include <QRect>

#include <functional>

class QPainter;
class QWidget;

namespace nimbrel {

class PaintCache {
public:
    using Paint = std::function<void(QPainter &painter)>;

    PaintCache() = default;
    PaintCache(const PaintCache &) = delete;
    PaintCache &operator=(const PaintCache &) = delete;
    ~PaintCache();

    // Watches the widget that owns the cache (see above).
    void follow(QWidget &widget);

    // Draws `area` (in the widget's coordinates) of what `paint` draws, from the kept picture when
    // it is current; otherwise `paint` draws into a new one first, set up as a painter on the widget
    // would be (its font and text colour).
    void draw(QPainter &target, const QWidget &widget, const QRect &area, quint64 key, const Paint &paint);
    // As draw(), but while `live` (something drawn is moving) `paint` draws straight onto `target`
    // and the kept picture is dropped.
    void drawUnlessLive(QPainter &target, const QWidget &widget, const QRect &area, quint64 key, bool live,
                        const Paint &paint);
    // Draws into the kept picture now, so that the next draw only copies it.
    void prepare(const QWidget &widget, const QRect &area, quint64 key, const Paint &paint);

    void invalidate() { m_valid = false; }
    // Frees the picture's memory.
    void release();
    bool isCurrent(const QRect &area, qreal scale, quint64 key) const;

    // Pictures made so far by every cache (for tests and benchmarks).
    static qint64 renderCount();

private:
    void render(const QWidget &widget, const QRect &area, qreal scale, quint64 key, const Paint &paint);

    QPointer<QObject> m_follower;
    QPixmap m_pixmap;
    QRect m_area;
    qreal m_scale = 0;
    quint64 m_key = 0;
    bool m_valid = false;
};

} // namespace nimbrel
