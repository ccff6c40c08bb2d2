/*
 * Keeps the user's theme mode, restores it from the preference store at creation and passes it to
 * ThemeService through the changed signal. Setting a mode changes the state first and awaits the
 * write afterwards, so the look does not wait for storage.
 */
#include "core/theme/theme_mode_notifier.h"

#include "core/platform/platform_service.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/state/ref.h"
#include "core/theme/theme_service.h"
#include "core/utils/async.h"
#include "core/utils/log.h"

namespace nimbrel {
namespace {

constexpr auto kThemeModeNotifierLogArea = u"Theme";

PreferenceStore *themeModeNotifierPreferences()
{
    return platformService<PreferenceStore>();
}

} // namespace

ThemeModeNotifier::ThemeModeNotifier(Ref &)
    : Notifier(ThemeMode::System)
{
    // Connected before loadTheme() runs, so that a restored mode reaches ThemeService too.
    connect(this, &NotifierBase::changed, this, [this] { ThemeService::instance().setThemeMode(state()); });
    // The base constructor set the initial state before the connection existed, so that state is
    // handed over directly.
    ThemeService::instance().setThemeMode(state());
    spawn(kThemeModeNotifierLogArea, loadTheme());
}

QCoro::Task<> ThemeModeNotifier::loadTheme()
{
    const PreferenceStore *prefs = themeModeNotifierPreferences();
    if (!prefs) {
        log(kThemeModeNotifierLogArea,
            QStringLiteral("theme mode not restored: ") + notAvailableError(Component::PreferenceStore));
        co_return;
    }
    const PrefRead<QString> stored = prefs->getString(QString::fromLatin1(kPreferenceKey));
    if (stored.has()) {
        // Names match by case, so a stored "Dark" is unknown and falls back to System.
        setState(themeModeFromName(*stored.value).value_or(ThemeMode::System));
    }
    co_return;
}

QCoro::Task<> ThemeModeNotifier::setThemeMode(ThemeMode mode)
{
    setState(mode);
    PreferenceStore *prefs = themeModeNotifierPreferences();
    if (!prefs) {
        co_return;
    }
    // The awaited task is a named local: GCC 12 may destroy temporaries of a co_await expression twice.
    const QString key = QString::fromLatin1(kPreferenceKey);
    const QString name = themeModeName(mode);
    QCoro::Task<bool> write = prefs->setString(key, name);
    if (!co_await write) {
        log(kThemeModeNotifierLogArea, QStringLiteral("theme mode not stored; it applies to this run only"));
    }
}

} // namespace nimbrel
