#pragma once

// The line icons of the sign-in screens, drawn with the painter in any colour and size.
//
//   paintAuthGlyph(painter, AuthGlyph::Lock, QRectF(12, 16, 21, 21), palette.grey);
//
// A small widget that shows one glyph: new AuthGlyphView(AuthGlyph::Phone, 18, palette.grey).

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace nimbrel {

enum class AuthGlyph {
    Person,
    At,
    Lock,
    LockReset, // a lock with a circular arrow
    Eye,
    EyeOff,
    QrCode,
    Password,
    Phone,
    Scanner,
    CheckCircle,        // filled
    CheckCircleOutline, // outlined
    CancelCircle,       // filled
    EmptyCircle,
    Refresh,
    Computer,
    Globe,
    Devices,
    Error,
    Back,
    Close,
};

// Draws the glyph centred in `box` (a square gives the intended proportions).
void paintAuthGlyph(QPainter &painter, AuthGlyph glyph, const QRectF &box, const QColor &color);

class AuthGlyphView : public QWidget {
    Q_OBJECT
public:
    AuthGlyphView(AuthGlyph glyph, int size, const QColor &color, QWidget *parent = nullptr);

    AuthGlyph glyph() const { return m_glyph; }
    const QColor &color() const { return m_color; }
    void setGlyph(AuthGlyph glyph);
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AuthGlyph m_glyph;
    QColor m_color;
};

} // namespace nimbrel
