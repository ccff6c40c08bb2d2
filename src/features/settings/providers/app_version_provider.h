#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QString>

#include <memory>
#include <optional>

namespace nimbrel {

struct AppVersion {
    QString version;
    QString buildNumber;

    bool operator==(const AppVersion &) const = default;
};

// The application's version as the package information gives it: loading at first, then either
// the version or a failure (no package information service).
struct AppVersionState {
    enum class Phase { Loading, Ready, Failed };
    Phase phase = Phase::Loading;
    std::optional<AppVersion> value = std::nullopt;

    bool operator==(const AppVersionState &) const = default;
};

class AppVersionNotifier : public Notifier<AppVersionState> {
    Q_OBJECT
public:
    // Asks the package information on the next turn of the event loop.
    AppVersionNotifier();

private:
    void load();
};

inline const Provider<AppVersionNotifier>
    appVersionProvider([](Ref &) { return std::make_unique<AppVersionNotifier>(); }, "appVersion");

} // namespace nimbrel
