/*
 * Lays a screen out over the whole panel: zero margins remove the style's default inset, and
 * addWidget() reparents the screen.
 */
#include "shared/widgets/desktop/desktop_screen_panel.h"

#include <QVBoxLayout>

namespace nimbrel {

DesktopScreenPanel::DesktopScreenPanel(const QString &objectName, QWidget *screen, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
}

} // namespace nimbrel
