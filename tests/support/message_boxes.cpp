/*
 * Searches the application's top-level widgets for a visible message box by object name, passing
 * over hidden ones and other widgets of that name.
 */
#include "support/message_boxes.h"

#include <QApplication>
#include <QMessageBox>

namespace nimbrel::test {

QMessageBox *visibleMessageBox(const QString &objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == objectName && widget->isVisible()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget)) {
                return box;
            }
        }
    }
    return nullptr;
}

} // namespace nimbrel::test
