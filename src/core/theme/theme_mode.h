#pragma once

#include <QString>

#include <QMetaType>
#include <optional>

namespace nimbrel {

// The user's choice between following the platform's appearance and a fixed light or dark look.
// Stored by name: "system", "light", "dark".
enum class ThemeMode { System, Light, Dark };

QString themeModeName(ThemeMode mode);
// The mode whose name equals `name` exactly (case matters); none for any other text.
std::optional<ThemeMode> themeModeFromName(const QString &name);

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::ThemeMode)
