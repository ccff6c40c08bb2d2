#pragma once

// The call screens keep one dark look in the light and the dark theme alike: they sit over a
// blurred picture of the other party, and every text and control on them is light.

#include <QColor>

namespace nimbrel::call_palette {

inline constexpr QRgb kNearBlack = 0xFF0B0B0F;
inline constexpr QRgb kPanel = 0xFF1C1C22;
inline constexpr QRgb kVideoGround = 0xFF0A0F1E;
inline constexpr QRgb kDestructive = 0xFFFF3B30;
inline constexpr QRgb kAccept = 0xFF34C759;
inline constexpr QRgb kAcceptText = 0xFF7EE2A0; // green text that reads on a green backdrop too
inline constexpr QRgb kInfo = 0xFF5AC8FA;
inline constexpr QRgb kWindowClose = 0xFFE81123;

inline QColor white(double alpha)
{
    QColor color(Qt::white);
    color.setAlphaF(float(alpha));
    return color;
}

inline QColor black(double alpha)
{
    QColor color(Qt::black);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace nimbrel::call_palette
