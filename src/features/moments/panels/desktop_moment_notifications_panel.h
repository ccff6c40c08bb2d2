#pragma once

#include "core/widgets/presentation.h"
#include "features/moments/pages/moment_notifications_page.h"
#include "shared/widgets/desktop/desktop_screen_panel.h"

namespace nimbrel {

// The moment notifications, opening on their first tab, as the desktop home's side panel shows it.
class DesktopMomentNotificationsPanel : public DesktopScreenPanel {
    Q_OBJECT
public:
    explicit DesktopMomentNotificationsPanel(QWidget *parent = nullptr)
        : DesktopScreenPanel(QStringLiteral("desktopMomentNotificationsPanel"),
                             new MomentNotificationsPage(Presentation::Embedded, 0), parent)
    {
    }
};

} // namespace nimbrel
