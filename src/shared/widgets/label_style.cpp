/*
 * Writes a font and a text colour into a label's own properties; the text-role overload rounds the
 * role's size to whole pixels, so 14.5 becomes 15.
 */
#include "shared/widgets/label_style.h"

#include <QLabel>

namespace nimbrel {

void styleLabel(QLabel *label, int pixelSize, int weight, const QColor &color)
{
    label->setFont(pixelFont(pixelSize, weight, 0, label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void styleLabel(QLabel *label, const TextStyle &role, const QColor &color)
{
    styleLabel(label, qRound(role.size), role.weight, color);
}

} // namespace nimbrel
