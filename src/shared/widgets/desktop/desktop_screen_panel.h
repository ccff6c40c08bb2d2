#pragma once

#include <QWidget>

namespace nimbrel {

// A side-panel view that shows one screen of another feature, edge to edge, in its embedded form.
class DesktopScreenPanel : public QWidget {
    Q_OBJECT
protected:
    DesktopScreenPanel(const QString &objectName, QWidget *screen, QWidget *parent);
};

} // namespace nimbrel
