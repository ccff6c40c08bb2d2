#pragma once

#include "core/widgets/presentation.h"
#include "features/moments/pages/moment_search_page.h"
#include "shared/widgets/desktop/desktop_screen_panel.h"

namespace nimbrel {

// The moment search, as the desktop home's side panel shows it.
class DesktopMomentSearchPanel : public DesktopScreenPanel {
    Q_OBJECT
public:
    explicit DesktopMomentSearchPanel(QWidget *parent = nullptr)
        : DesktopScreenPanel(QStringLiteral("desktopMomentSearchPanel"),
                             new MomentSearchPage(Presentation::Embedded), parent)
    {
    }
};

} // namespace nimbrel
