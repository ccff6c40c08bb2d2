#pragma once

#include <QString>

namespace nimbrel::server {

class Backend;

// The official news channel's announcements: a dozen posts by `authorId` over the last week, oldest
// first, several with a picture (one without any text).
void seedAnnouncements(Backend &backend, const QString &channelId, const QString &authorId);

} // namespace nimbrel::server
