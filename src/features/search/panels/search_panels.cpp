// The global search in the desktop home's right-hand panel.
#include "features/search/panels/desktop_search_panel.h"
#include "shared/navigation/desktop_panel_registry.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::search,
                       .key = u"search_panel"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           return new DesktopSearchPanel;
                       }});

} // namespace nimbrel
