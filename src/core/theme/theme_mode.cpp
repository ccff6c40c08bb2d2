/*
 * Maps theme modes to their names and back; the reverse lookup compares against the forward
 * mapping, so the spellings exist in one place.
 */
#include "core/theme/theme_mode.h"

namespace nimbrel {

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

std::optional<ThemeMode> themeModeFromName(const QString &name)
{
    // A mode left out of this list would have a name that cannot be read back.
    for (const ThemeMode mode : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark}) {
        if (themeModeName(mode) == name) {
            return mode;
        }
    }
    return std::nullopt;
}

} // namespace nimbrel
