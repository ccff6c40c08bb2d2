#pragma once

// Screenshots that tests leave for people to look at: PNG files in $NIMBREL_SCREENSHOT_DIR, or in a
// temporary folder removed at exit when the variable is not set.
//
//   QVERIFY(nimbrel::test::saveScreenshot(window, u"home_dark"_s));

#include <QString>

class QImage;
class QWidget;

namespace nimbrel::test {

QString screenshotDir();
// Grabs the widget after pending events ran; false when nothing could be grabbed or written.
bool saveScreenshot(QWidget &widget, const QString &name);
bool saveScreenshot(const QImage &image, const QString &name);

} // namespace nimbrel::test
