#pragma once

// A network picture through the chat image cache, decoded off the GUI thread:
//
//   auto loading = loadCachedPicture(url, 360);   // covers 360 x 360 at least (0: as stored)
//   const QImage thumb = co_await loading;
//
// A null image when the picture cannot be fetched or decoded.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include <QImage>
#include <QString>

namespace nimbrel {

QCoro::Task<QImage> loadCachedPicture(QString url, int coverSide = 0);

} // namespace nimbrel
