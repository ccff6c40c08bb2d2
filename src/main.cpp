#include "main.h"

#include "app.h"
#include "core/platform/plugin_registry.h"
#include "core/i18n/app_localizations.h"
#include "core/services/desktop/hotkey_service.h"
#include "core/services/desktop/tray_service.h"
#include "core/services/desktop/window_service.h"
#include "core/services/desktop_notification_service.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/widgets/window_title_bar.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kArea = u"Main";
// The tray icon and the shortcuts come a moment after the window, out of its way.
constexpr auto kTrayDelay = 1s;
constexpr int kStartupFailedStatus = 1;

// Without its window the application cannot run: say so, then end the process.
void failStartup(const QString &reason)
{
    log(kArea, QStringLiteral("start-up failed: ") + reason);
    auto *box = new QMessageBox(QMessageBox::Critical, nimbrel::tr(QStringLiteral("app_name")),
                                nimbrel::tr(QStringLiteral("loading_failed")), QMessageBox::Close);
    box->setObjectName(QStringLiteral("startupFailedDialog"));
    box->setInformativeText(reason);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_QuitOnClose, false);
    QObject::connect(box, &QMessageBox::finished, qApp, [] { QCoreApplication::exit(kStartupFailedStatus); });
    box->open();
}

QCoro::Task<> startTrayAndHotkeys()
{
    co_await TrayService::instance().initialize();
    co_await HotkeyService::instance().initialize();
}

QCoro::Task<> start(QPointer<QWidget> view)
{
    const NativeResult window = co_await WindowService::instance().initialize();
    if (!window) {
        failStartup(window.error());
        co_return;
    }
    co_await DesktopNotificationService::instance().initialize();
    Timer::singleShot(kTrayDelay, qApp, [] { spawn(kArea, startTrayAndHotkeys()); });
    if (!view) {
        co_return;
    }

    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new WindowTitleBar(WindowService::instance(), view));
    layout->addWidget(new TarvikIMApp(view), 1);
    log(kArea, QStringLiteral("application started"));
}

} // namespace

void appMain(QWidget *view, PluginRegistry &registry)
{
    setPlatform(&registry);
    registry.directories().ensureCreated();
    spawn(kArea, start(view));
}

} // namespace nimbrel
