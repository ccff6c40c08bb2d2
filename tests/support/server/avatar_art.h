#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

class QImage;

namespace nimbrel::server {

// Draws the demo pictures the server serves itself, so it ships no image files: a square avatar
// with a diagonal colour gradient and the initials in white, and a simple landscape picture.
QByteArray paintAvatarPng(const QString &initials, const QColor &from, const QColor &to, int size = 256);
QByteArray paintLandscapePng(int width, int height);
// A picture as PNG bytes.
QByteArray pngBytes(const QImage &image);

} // namespace nimbrel::server
