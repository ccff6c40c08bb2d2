#pragma once

#include <QString>

namespace nimbrel::server {

class Backend;

// A group of three with a history long enough to page through (200 messages, a few with pictures),
// all of it read.
void seedLongHistory(Backend &backend, const QString &ownerId, const QString &memberA,
                     const QString &memberB);

} // namespace nimbrel::server
