/*
 * Closes an embedded screen by emptying the desktop panel through the provider container, and any
 * other by asking the nearest navigator above it to pop.
 */
#include "features/moments/widgets/moment_screen_close.h"

#include "core/router/navigator.h"
#include "core/state/provider_container.h"
#include "shared/navigation/desktop_state.h"

namespace nimbrel {

void closeMomentScreen(QWidget *screen, Presentation presentation)
{
    if (presentation == Presentation::Embedded) {
        closeDesktopPanel(providerContainer());
        return;
    }
    // Only the nearest navigator is tried, even when it cannot pop. A null screen, or one under no
    // navigator, is left as it is.
    for (QWidget *w = screen ? screen->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            if (navigator->canPop()) {
                navigator->maybePop();
            }
            return;
        }
    }
}

} // namespace nimbrel
