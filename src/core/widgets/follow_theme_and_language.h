#pragma once

// Keeps a screen in step with the theme and the interface language; every screen takes this one
// road. A screen writes one function that sets its texts and colours from AppTheme::current() and
// tr(), and calls the helper once, at the end of its constructor:
//
//   AboutPanel::AboutPanel(QWidget *parent) : QWidget(parent) {
//       ...build the widgets...
//       followThemeAndLanguage(this, [this] { retranslate(); applyTheme(); });
//   }
//
// The function runs at once, then after every switch of the theme and of the interface language,
// and once more after the screen is moved to another parent, for as long as the screen lives;
// nothing needs undoing. A screen looks after its own parts; the
// screens it shows follow on their own, so it never forwards a switch to them. A screen built
// without a state container (a test of the widget alone) follows the theme only.

#include <functional>

class QWidget;

namespace nimbrel {

void followThemeAndLanguage(QWidget *screen, std::function<void()> retranslateAndRestyle);

} // namespace nimbrel
