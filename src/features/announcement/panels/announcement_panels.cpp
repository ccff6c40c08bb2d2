// The official announcements in the desktop home's right-hand panel.
#include "core/router/navigator.h"
#include "core/widgets/presentation.h"
#include "features/announcement/pages/announcement_list_page.h"
#include "shared/navigation/desktop_panel_registry.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

QWidget *announcementsPanel()
{
    // A navigator of its own, so that the announcements the list opens stay inside the panel.
    auto *panel = new QWidget;
    panel->setObjectName(u"desktopAnnouncementsPanel"_s);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator(nullptr, nullptr, panel);
    navigator->setObjectName(u"announcementsNavigator"_s);
    layout->addWidget(navigator);
    navigator->pushPage(createPageRoute(new AnnouncementListPage(Presentation::Embedded)));
    navigator->finishTransition();
    return panel;
}

} // namespace

NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::announcements,
                       .key = u"announcements"_s,
                       .build = [](const DesktopPanelRequest &) { return announcementsPanel(); }});

} // namespace nimbrel
