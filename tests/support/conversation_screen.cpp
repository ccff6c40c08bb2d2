/*
 * Builds the window a screen is tested in and reads what shows over it. The layout makes the
 * window the screen's parent, so dropping the window deletes the screen too.
 */
#include "support/conversation_screen.h"

#include "support/app_harness.h"

#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>

#include <QVBoxLayout>

namespace nimbrel::test {

std::unique_ptr<QWidget> showInWindow(QWidget *screen, QSize size)
{
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    OverlayHost::install(window.get());
    window->show();
    return window;
}

QString snackText(const QWidget *context)
{
    SnackBarHost *bars = SnackBarHost::of(context);
    // A window without a host and one without a current bar both end as an empty string.
    const std::optional<SnackBarOptions> shown = bars ? bars->currentOptions() : std::nullopt;
    return shown ? shown->message : QString();
}

void idle(ManualClock &clock, std::chrono::milliseconds span)
{
    settleApp(
        clock, [] { return false; }, span);
}

} // namespace nimbrel::test
