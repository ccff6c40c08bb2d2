#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace nimbrel::server {

class Backend;

// Voice notes and files in a demo conversation: two voice notes (a generated tone, one of them the
// signed-in user's own), a PDF, a zip archive large enough to watch its download, a picture sent as
// a file and a file whose address is gone, so a failed download can be tried. `ids` maps the demo
// user names to their uuids.
void seedVoiceAndFileDemo(Backend &backend, const QHash<QString, QString> &ids, const QString &chatId);

// A small PDF of one page with `title` on it.
QByteArray demoPdf(const QString &title);
// A zip archive holding the given files, stored without compression.
QByteArray demoZip(const QList<QPair<QString, QByteArray>> &files);

} // namespace nimbrel::server
