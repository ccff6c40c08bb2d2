#pragma once

#include <QString>

class QMessageBox;

namespace nimbrel::test {

// The shown top-level message box with this object name, if any.
QMessageBox *visibleMessageBox(const QString &objectName);

} // namespace nimbrel::test
