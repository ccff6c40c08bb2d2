#pragma once

#include "features/real_name/widgets/real_name_colors.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace nimbrel {

// The line icons of the verification screens, drawn with the painter in any colour.
enum class RealNameIcon {
    ShieldCheck,  // verification required, approved
    Hourglass,    // under review
    ErrorOutline, // rejected
    AddPhoto,     // an empty photo tile
    BrokenImage,  // a photo that cannot be shown
    Lock,         // the privacy note
};

void paintRealNameIcon(QPainter &painter, RealNameIcon icon, const QRectF &box, const QColor &color);

// A circular badge: the icon in `color` on a circle of the same colour at 12 % opacity.
class RealNameBadge : public QWidget {
    Q_OBJECT
public:
    RealNameBadge(RealNameIcon icon, QColor color, int diameter, QWidget *parent = nullptr);

    RealNameIcon icon() const { return m_icon; }
    const QColor &color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RealNameIcon m_icon;
    QColor m_color;
};

// A bare icon of the same set.
class RealNameIconView : public QWidget {
    Q_OBJECT
public:
    RealNameIconView(RealNameIcon icon, QColor color, int size, QWidget *parent = nullptr);
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RealNameIcon m_icon;
    QColor m_color;
};

} // namespace nimbrel
