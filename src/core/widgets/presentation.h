#pragma once

#include <QMetaType>

namespace nimbrel {

// How a screen is shown: on its own as a page of the navigator (with its own top bar and back
// button), or embedded edge to edge in a column or side panel of the desktop home, which frames it.
enum class Presentation { Standalone, Embedded };

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::Presentation)
