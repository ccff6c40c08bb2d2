#pragma once

// Line icons of the create sheets, the photo sheet and the scanner, drawn with the painter in any
// colour (back, close and lock are the kit's glyphs, shared/widgets/glyph_icon.h).

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

#include <functional>

class QPainter;

namespace nimbrel {

enum class ToolIcon {
    Camera,
    Globe,
    Megaphone,
    Tick,
    TorchOff,
    TorchOn,
    NoCamera,
    Trash,
    Photos,
};

// Draws the icon centred in `box` (a square gives the intended proportions).
void paintToolIcon(QPainter &painter, ToolIcon icon, const QRectF &box, const QColor &color);

// A button of a fixed size that draws itself with the given function (box, hovered).
class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &, const QRectF &, bool)>;
    PaintedButton(QSize size, Painter paint, QWidget *parent = nullptr);

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QSize m_size;
    Painter m_paint;
    bool m_hovered = false;
};

} // namespace nimbrel
