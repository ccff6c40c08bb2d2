#pragma once

#include "core/widgets/presentation.h"
#include "features/moments/pages/moment_publish_page.h"
#include "shared/widgets/desktop/desktop_screen_panel.h"

namespace nimbrel {

// The publishing screen, as the desktop home's side panel shows it.
class DesktopMomentPublishPanel : public DesktopScreenPanel {
    Q_OBJECT
public:
    explicit DesktopMomentPublishPanel(bool dark, QWidget *parent = nullptr)
        : DesktopScreenPanel(QStringLiteral("desktopMomentPublishPanel"),
                             new MomentPublishPage(dark, Presentation::Embedded), parent)
    {
    }
};

} // namespace nimbrel
