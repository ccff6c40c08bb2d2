#pragma once

// The feed's pictures: fetched into the chat image cache, decoded off the GUI thread at the feed's
// width and kept decoded in memory, so a card scrolled back into view draws its cover at once.
//
//   if (const QImage *cover = cachedMomentPicture(url)) { ...draw it... }
//   warmMomentPictures(momentWarmUpUrls(moment));           // in the background, failures ignored
//   const QImage picture = co_await loadMomentPicture(url); // null when it cannot be had

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include <QImage>
#include <QString>
#include <QStringList>

namespace nimbrel {

// The width the feed decodes its pictures at.
inline constexpr int kMomentPictureWidth = 720;

// The decoded picture when it is in memory; nullptr otherwise.
const QImage *cachedMomentPicture(const QString &url);
// The picture, from memory or fetched and decoded; a null image when it cannot be had. Callers
// check that they still exist when it completes.
QCoro::Task<QImage> loadMomentPicture(QString url);
// Starts loading each picture not yet in memory; nothing waits for them.
void warmMomentPictures(const QStringList &urls);
// Forgets the decoded pictures (sign-out).
void clearMomentPictures();

} // namespace nimbrel
