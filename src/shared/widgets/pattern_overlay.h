#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace nimbrel {

class SharedPattern;

// The shared background pattern drawn over a coloured surface: scaled to cover the widget (cropped
// at the edges) and tinted, every drawn pixel in `color` at `opacity`. Draws nothing until the
// pattern is ready, then shows it without further ado. Ignores the mouse, so clicks reach what lies
// beneath. Example: new PatternOverlay(Qt::white, 0.2, header).
class PatternOverlay : public QWidget {
    Q_OBJECT
public:
    explicit PatternOverlay(const QColor &color, double opacity, QWidget *parent = nullptr,
                            SharedPattern *pattern = nullptr);

    // Starts rasterising the application's pattern once per process; returns at once.
    static void preload();

    QColor color() const { return m_color; }
    double opacity() const { return m_opacity; }
    void setColor(const QColor &color);
    void setOpacity(double opacity);

    // Whether the pattern is ready, so the overlay draws it.
    bool hasPattern() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage tinted(const QSize &pixels, qreal dpr) const;

    SharedPattern *m_pattern;
    QColor m_color;
    double m_opacity;
    mutable QImage m_cache;
    mutable qint64 m_cacheSource = 0;
};

} // namespace nimbrel
