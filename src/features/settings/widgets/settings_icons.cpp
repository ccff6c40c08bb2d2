/*
 * Draws each settings icon as strokes on a 24-unit grid scaled to the box it is given. The helpers
 * at the top turn grid units into painter coordinates, so the cases below hold only grid numbers
 * and share one round-capped pen. A new icon needs an enum value and a case here; a value without
 * a case draws nothing.
 */
#include "features/settings/widgets/settings_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace nimbrel {
namespace {

constexpr double kSettingsIconsStrokeShare = 0.08; // of the box's side

} // namespace

void paintSettingsIcon(QPainter &painter, SettingsIcon icon, const QRectF &box, const QColor &color)
{
    // The shorter side sets the scale and the icon sits in the middle: a box 40 wide and 24 high
    // gives side 24, a left offset of 8 and u = 1.
    const double side = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const double u = side / 24.0; // drawn on a 24-unit grid
    const auto at = [&](double x, double y) { return QPointF(r.left() + x * u, r.top() + y * u); };
    const auto rect = [&](double x, double y, double w, double h) {
        return QRectF(at(x, y), QSizeF(w * u, h * u));
    };

    // Paired with the restore at the end, so the caller gets back its own pen, brush and render
    // hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the icon but stays at least 1 wide: side 24 gives 1.92, while side 10
    // would give 0.8 and is raised to 1.
    QPen pen(color, std::max(1.0, side * kSettingsIconsStrokeShare), Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case SettingsIcon::Phone:
        painter.drawRoundedRect(rect(6.5, 2.5, 11, 19), 2.5 * u, 2.5 * u);
        painter.drawLine(at(10.5, 18.5), at(13.5, 18.5));
        break;
    case SettingsIcon::Globe: {
        painter.drawEllipse(rect(3, 3, 18, 18));
        painter.drawEllipse(rect(8, 3, 8, 18));
        painter.drawLine(at(3, 12), at(21, 12));
        break;
    }
    case SettingsIcon::Computer:
        painter.drawRoundedRect(rect(2.5, 4, 19, 12.5), 1.5 * u, 1.5 * u);
        painter.drawLine(at(12, 16.5), at(12, 20));
        painter.drawLine(at(8, 20.5), at(16, 20.5));
        break;
    case SettingsIcon::Devices:
        painter.drawRoundedRect(rect(2, 5, 14, 10), 1.2 * u, 1.2 * u);
        painter.drawLine(at(2, 18.5), at(13, 18.5));
        painter.drawRoundedRect(rect(16.5, 8, 5.5, 11), 1.2 * u, 1.2 * u);
        break;
    case SettingsIcon::QrScanner: {
        const double c = 5;
        // Each entry is a corner and the directions that lead inward from it: (21, 3) with (-1, 1)
        // draws its two arms to (16, 3) and (21, 8).
        for (const auto &[x, y, dx, dy] :
             {std::tuple{3.0, 3.0, 1.0, 1.0}, std::tuple{21.0, 3.0, -1.0, 1.0},
              std::tuple{3.0, 21.0, 1.0, -1.0}, std::tuple{21.0, 21.0, -1.0, -1.0}}) {
            painter.drawLine(at(x, y), at(x + dx * c, y));
            painter.drawLine(at(x, y), at(x, y + dy * c));
        }
        painter.drawLine(at(6, 12), at(18, 12));
        break;
    }
    case SettingsIcon::Logout:
        painter.drawPolyline(QList<QPointF>{at(10, 4), at(4, 4), at(4, 20), at(10, 20)});
        painter.drawLine(at(9, 12), at(20, 12));
        painter.drawPolyline(QList<QPointF>{at(16, 8), at(20, 12), at(16, 16)});
        break;
    case SettingsIcon::Sweep:
        painter.drawLine(at(18, 3), at(11, 12));
        painter.drawPolygon(QList<QPointF>{at(8, 11), at(14, 15), at(11, 21), at(3, 16)});
        painter.drawLine(at(7, 18), at(9, 14));
        break;
    case SettingsIcon::Close:
        painter.drawLine(at(6, 6), at(18, 18));
        painter.drawLine(at(18, 6), at(6, 18));
        break;
    case SettingsIcon::NoEntry:
        painter.drawEllipse(rect(3, 3, 18, 18));
        // The bar ends about 8.8 units from the centre, just inside the circle's radius of 9, so
        // its round caps merge with the outline.
        painter.drawLine(at(5.8, 18.2), at(18.2, 5.8));
        break;
    }
    painter.restore();
}

} // namespace nimbrel
