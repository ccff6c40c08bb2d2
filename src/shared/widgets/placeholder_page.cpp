/*
 * Shows nothing but the palette's Window colour, filled by Qt itself without a paintEvent().
 */
#include "shared/widgets/placeholder_page.h"

namespace nimbrel {

PlaceholderPage::PlaceholderPage(const QString &objectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

} // namespace nimbrel
