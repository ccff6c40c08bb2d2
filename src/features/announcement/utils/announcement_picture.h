#pragma once

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include <QImage>
#include <QString>

namespace nimbrel {

// An announcement's picture fetched through the chat media cache and decoded off the GUI thread, at
// most `maxWidth` pixels wide; a null image when it could not be had. Callers check that they still
// exist when it completes.
QCoro::Task<QImage> loadAnnouncementPicture(QString url, int maxWidth);

} // namespace nimbrel
