#pragma once

// QR codes for texts the application shows to be scanned (the desktop sign-in code):
//
//   const QrCode code = QrCode::encode(u"nimbrel://login?sid=abc"_s);
//   painter.drawImage(box, code.render(box.width(), QColor(0xFF1A1A1A)));
//
// The text is encoded as UTF-8 bytes (8-bit mode) with error correction level L, in the smallest
// version that holds it.

#include <QColor>
#include <QImage>
#include <QString>

#include <vector>

namespace nimbrel {

class QrCode {
public:
    // None (isNull) when the text cannot be encoded (empty, or too long for any version).
    static QrCode encode(const QString &text);

    bool isNull() const { return m_size == 0; }
    // Modules per side, without a quiet zone.
    int size() const { return m_size; }
    bool isDark(int x, int y) const { return m_modules[std::size_t(y * m_size + x)]; }

    // The code on white in a square picture of `side` pixels: square modules of whole pixels, centred,
    // with at least `margin` white pixels around them. Null when the code is null or does not fit.
    QImage render(int side, const QColor &dark, int margin = 0) const;

private:
    int m_size = 0;
    std::vector<bool> m_modules;
};

} // namespace nimbrel
