#pragma once

#include "core/models/moment.h"

#include <QWidget>

namespace nimbrel {

class DesktopPanelTitleBar;

// One post with its comments in the side panel, under a title bar whose back button closes the
// panel.
class DesktopMomentDetailPanel : public QWidget {
    Q_OBJECT
public:
    explicit DesktopMomentDetailPanel(const Moment &moment, QWidget *parent = nullptr);

    DesktopPanelTitleBar *titleBar() const { return m_titleBar; }

private:
    // Run by followThemeAndLanguage().
    void retranslate();
    void applyTheme();
    DesktopPanelTitleBar *m_titleBar;
};

} // namespace nimbrel
