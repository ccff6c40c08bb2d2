#pragma once

#include <QHash>
#include <QString>

namespace nimbrel::server {

class Backend;

// A group of the demo accounts whose history shows every kind of message bubble: links, emoji-only
// texts, contact cards, call records (as the server writes them, in Chinese), stickers, replies,
// reactions, edits and pictures of odd shapes. Needs the demo sticker packs. `ids` maps the demo
// user names to their uuids; gives the conversation's id.
QString seedBubbleDemo(Backend &backend, const QHash<QString, QString> &ids);

} // namespace nimbrel::server
