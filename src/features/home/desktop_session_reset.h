#pragma once

#include "core/state/provider.h"

#include <QObject>

namespace nimbrel {

class Ref;

// Empties the desktop home's selection, panel and rail entry whenever the sign-in state becomes
// signed out (sign-out or an expired session), so that the next account starts on an empty home.
// The start-up reads it once; from then on it lives with the container.
class DesktopSessionReset : public QObject {
    Q_OBJECT
public:
    explicit DesktopSessionReset(Ref &ref);
};

extern const Provider<DesktopSessionReset> desktopSessionResetProvider;

} // namespace nimbrel
