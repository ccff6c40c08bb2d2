/*
 * Colours one menu entry by changing the style option built for it, so the menu's own palette and
 * its other entries stay as they are.
 */
#include "shared/widgets/destructive_menu.h"

#include <QStyleOptionMenuItem>

namespace nimbrel {

DestructiveMenu::DestructiveMenu(const QColor &warning, QWidget *parent)
    : QMenu(parent)
    , m_warning(warning)
{
}

void DestructiveMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    if (action && action->objectName() == QLatin1String("delete")) {
        // Styles differ in the role they draw menu text with, so all three are set.
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
            option->palette.setColor(role, m_warning);
        }
    }
}

} // namespace nimbrel
