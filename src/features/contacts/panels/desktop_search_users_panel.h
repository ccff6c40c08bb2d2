#pragma once

#include "core/widgets/presentation.h"
#include "features/contacts/pages/new_contact_page.h"
#include "shared/widgets/desktop/desktop_screen_panel.h"

namespace nimbrel {

// The search for new contacts, groups and channels, as the desktop home's side panel shows it.
class DesktopSearchUsersPanel : public DesktopScreenPanel {
    Q_OBJECT
public:
    explicit DesktopSearchUsersPanel(QWidget *parent = nullptr)
        : DesktopScreenPanel(QStringLiteral("desktopSearchUsersPanel"),
                             new NewContactPage(Presentation::Embedded), parent)
    {
    }
};

} // namespace nimbrel
