#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/theme/theme_mode.h"

#include <QCoroTask>

namespace nimbrel {

class Ref;

// The theme mode the user chose, restored from "theme_mode" at creation (follow-the-system until
// then, and when nothing or an unknown name is stored). Every value is handed to ThemeService, which
// turns it into the theme in effect.
class ThemeModeNotifier : public Notifier<ThemeMode> {
    Q_OBJECT
public:
    static constexpr auto kPreferenceKey = "theme_mode";

    explicit ThemeModeNotifier(Ref &ref);

    // Makes `mode` the theme mode at once, then stores it. A failed write keeps the mode for this run.
    QCoro::Task<> setThemeMode(ThemeMode mode);

private:
    QCoro::Task<> loadTheme();
};

inline const Provider<ThemeModeNotifier>
    themeModeProvider([](Ref &ref) { return std::make_unique<ThemeModeNotifier>(ref); }, "themeMode");

} // namespace nimbrel
