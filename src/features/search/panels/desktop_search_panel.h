#pragma once

#include "core/widgets/presentation.h"
#include "features/search/pages/search_page.h"
#include "shared/widgets/desktop/desktop_screen_panel.h"

namespace nimbrel {

// The global search, as the desktop home's side panel shows it.
class DesktopSearchPanel : public DesktopScreenPanel {
    Q_OBJECT
public:
    explicit DesktopSearchPanel(QWidget *parent = nullptr)
        : DesktopScreenPanel(QStringLiteral("desktopSearchPanel"), new SearchPage(Presentation::Embedded),
                             parent)
    {
    }
};

} // namespace nimbrel
