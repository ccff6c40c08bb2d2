#pragma once

// The floating "glass" pieces of the full-screen media views: a dark translucent panel with a fine
// light border, a round icon button made of it and a pill holding a title and a
// subtitle:
//
//   auto *back = new GlassIconButton(MediaGlyph::Back, 44, 18, this);
//   back->setObjectName(u"viewerBack"_s);
//   connect(back, &GlassIconButton::clicked, this, &Viewer::close);
//   auto *title = new GlassTitle(senderName, subtitle, this);
//   auto *bar = new GlassPanel(QMargins(16, 6, 16, 6), 296, this);   // hosts its own layout
//
// The panel darkens what lies behind it rather than blurring it, and casts no shadow: the views sit
// on black or on a video, where neither would show.

#include "features/messages/widgets/message_bubble/media_glyphs.h"

#include <QMargins>
#include <QWidget>

#include <functional>

namespace nimbrel {

// Paints the glass panel in `box`, rounded by `radius` (at most half its height).
void paintLiquidGlass(QPainter &painter, const QRectF &box, double radius);

// A widget drawn as the glass panel; children are laid out inside its margins.
class GlassPanel : public QWidget {
    Q_OBJECT
public:
    GlassPanel(const QMargins &margins, double radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
};

// A round glass button of `size` pixels with a glyph of `iconSize` (or a drawing of its own).
class GlassIconButton : public QWidget {
    Q_OBJECT
public:
    using Content = std::function<void(QPainter &, const QRectF &)>;

    GlassIconButton(MediaGlyph glyph, int size, int iconSize, QWidget *parent = nullptr);

    void setGlyph(MediaGlyph glyph);
    MediaGlyph glyph() const { return m_glyph; }
    // Drawn instead of the glyph, in the button's square.
    void setContent(Content content);

    QSize sizeHint() const override { return {m_size, m_size}; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    MediaGlyph m_glyph;
    int m_size;
    int m_iconSize;
    Content m_content;
    bool m_pressed = false;
};

// The title pill: the title in white, the subtitle (when not empty) in grey under it.
class GlassTitle : public QWidget {
    Q_OBJECT
public:
    GlassTitle(QString title, QString subtitle, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_subtitle;
};

} // namespace nimbrel
