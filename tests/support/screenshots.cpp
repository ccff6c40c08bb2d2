/*
 * Writes images as PNG files into one folder; widgets are grabbed first and then take the same
 * path.
 */
#include "screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

namespace nimbrel::test {

QString screenshotDir()
{
    // Static, so the folder lasts until exit instead of vanishing when this call returns.
    static QTemporaryDir fallback;
    const QString dir = qEnvironmentVariable("NIMBREL_SCREENSHOT_DIR", fallback.path());
    QDir().mkpath(dir);
    return dir;
}

bool saveScreenshot(const QImage &image, const QString &name)
{
    return !image.isNull() && image.save(QDir(screenshotDir()).filePath(name + QStringLiteral(".png")));
}

bool saveScreenshot(QWidget &widget, const QString &name)
{
    QCoreApplication::processEvents();
    return saveScreenshot(widget.grab().toImage(), name);
}

} // namespace nimbrel::test
