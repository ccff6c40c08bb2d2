#pragma once

// Telling sticker files apart by their address:
//
//   if (isTgsUrl(sticker.url, sticker.format)) { ...an animation... }
//   if (auto pack = stickerPackIdFromUrl(url)) { showStickerPackSheet(this, *pack); }

#include <QString>

#include <optional>

namespace nimbrel {

// An animated (Lottie) sticker: the format "tgs"; any other non-empty format is a still picture;
// without a format, an address whose path (lower-cased, cut at the first "?") ends in ".tgs".
bool isTgsUrl(const QString &url, const QString &format = {});

// The pack of a sticker file stored under "/uploads/stickers/<pack id>/"; none for other addresses.
std::optional<qint64> stickerPackIdFromUrl(const QString &url);

} // namespace nimbrel
