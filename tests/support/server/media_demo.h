#pragma once

#include <QHash>
#include <QString>

namespace nimbrel::server {

class Backend;

// Videos and albums in a demo conversation: a clip with its poster (made by the server itself), one
// with a caption, an album of five pictures with a caption and one of twelve items with a video
// among them. `ids` maps the demo user names to their uuids.
void seedMediaDemo(Backend &backend, const QHash<QString, QString> &ids, const QString &chatId);

} // namespace nimbrel::server
