#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include <functional>

class QImage;

namespace nimbrel::server {

// Draws the demo pictures the server serves itself, so it ships no image files: a square avatar
// with a diagonal colour gradient and the initials in white, and a simple landscape picture.
QByteArray paintAvatarPng(const QString &initials, const QColor &from, const QColor &to, int size = 256);
QByteArray paintLandscapePng(int width, int height);
// A picture as PNG bytes.
QByteArray pngBytes(const QImage &image);
// The bytes `make` gives, made once per process for each key: every test server and every demo
// start asks for the same few hundred pictures, sounds and files.
QByteArray memoisedBytes(const QString &key, const std::function<QByteArray()> &make);
// The PNG bytes of the picture `draw` paints, memoised as above.
QByteArray memoisedPng(const QString &key, const std::function<QImage()> &draw);

} // namespace nimbrel::server
