#pragma once

// The line icons of the devices and privacy pages, drawn with the painter so they follow the theme's
// colours at any size.

#include <QColor>
#include <QRectF>

class QPainter;

namespace nimbrel {

enum class SettingsIcon { Phone, Globe, Computer, Devices, QrScanner, Logout, Sweep, Close, NoEntry };

// Draws the icon centred in `box` (a square gives the intended proportions).
void paintSettingsIcon(QPainter &painter, SettingsIcon icon, const QRectF &box, const QColor &color);

} // namespace nimbrel
