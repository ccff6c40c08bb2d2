#pragma once

// The colours of the sign-in screens, in a light and a dark variant chosen by the dark flag (true
// when the theme in effect is dark). The accent, text and grey come from the theme; the sign-in
// screens add their own error, success and link colours.
//
//   const AuthPalette palette = AuthPalette::of(AppTheme::current().isDark());
//   painter.setPen(palette.grey);

#include <QColor>

namespace nimbrel {

struct AuthPalette {
    bool dark = false;
    QColor accent;
    QColor text;
    QColor grey;
    QColor link;    // links inside the agreement paragraphs
    QColor error;   // messages under the forms and the mismatch line
    QColor success; // a free user name
    QColor background;
    QColor sheetBackground;
    QColor handle;             // the drag handle of a sheet
    QColor fieldFill;          // an unfocused field
    QColor fieldFillFocused;   // a focused field
    QColor fieldShadow;        // light palette: below an unfocused field
    QColor fieldShadowFocused; // light palette: below a focused field
    QColor darkOverlay;        // over an expired or failed QR code
    QColor lightOverlay;       // over a scanned or confirmed QR code
    QColor qrInk;              // the modules of a QR code
    QColor cardShadow;         // the shadow under the QR card

    static AuthPalette of(bool dark);
    // The palette of the theme in effect.
    static AuthPalette current();
};

// `color` at `opacity` (0..1) of its own alpha.
QColor withOpacity(QColor color, double opacity);

} // namespace nimbrel
