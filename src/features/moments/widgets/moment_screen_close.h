#pragma once

#include "core/widgets/presentation.h"

class QWidget;

namespace nimbrel {

// Closes a moments screen: embedded, the desktop home's side panel becomes empty; shown as a page,
// its navigator pops it.
void closeMomentScreen(QWidget *screen, Presentation presentation);

} // namespace nimbrel
