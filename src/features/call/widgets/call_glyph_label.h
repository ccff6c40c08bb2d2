#pragma once

// A line of a call screen: an icon and a text after it, in one colour, centred in its width. The
// running time uses figures of equal width, so the line does not shift as it counts.

#include "features/call/utils/call_screen_rules.h"

#include <QColor>
#include <QWidget>

class QPainter;

#include <optional>

namespace nimbrel {

class CallGlyphLabel : public QWidget {
    Q_OBJECT
public:
    enum class Figures { Proportional, Tabular };

    CallGlyphLabel(int pixelSize, QColor color, Figures figures, QWidget *parent = nullptr);

    void setGlyph(std::optional<CallGlyph> glyph);
    void setText(const QString &text);
    void setAlignment(Qt::Alignment alignment);
    const QString &text() const { return m_text; }
    std::optional<CallGlyph> glyph() const { return m_glyph; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont font() const;
    double textWidth(const QString &text) const;
    void drawText(QPainter &painter, QPointF at, const QString &text) const;

    int m_pixelSize;
    QColor m_color;
    Figures m_figures;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    std::optional<CallGlyph> m_glyph;
    QString m_text;
};

} // namespace nimbrel
