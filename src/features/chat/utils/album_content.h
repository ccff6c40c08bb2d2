#pragma once

// The content of an album message: an optional caption and the pictures and videos in order. It
// travels and is stored as a compact JSON text in the message's content:
//
//   const QString text = AlbumContent{.caption = u"Trip"_s, .items = {{.url = url, .w = 800}}}.encode();
//   // {"caption":"Trip","items":[{"url":"/uploads/a.jpg","w":800,"video":false}]}
//   if (const auto album = AlbumContent::tryDecode(item->content)) { ... album->items.size() ... }
//
// tryDecode remembers the last 256 texts it read, so bubbles that draw the same album again and
// again decode it once. Used on the GUI thread only.

#include <QList>
#include <QString>

#include <optional>

namespace nimbrel {

struct AlbumMediaItem {
    QString url{};
    std::optional<QString> thumb{};
    std::optional<qint64> w{}; // pixels
    std::optional<qint64> h{}; // pixels
    bool video = false;
    std::optional<qint64> dur{}; // milliseconds

    bool operator==(const AlbumMediaItem &) const = default;
};

struct AlbumContent {
    static constexpr int kDecodeMemoSize = 256;

    std::optional<QString> caption{};
    QList<AlbumMediaItem> items{};

    // {"caption" (only when present and not empty), "items": [{"url", "thumb"?, "w"?, "h"?, "video",
    // "dur"?}]}, compact, keys in that order.
    QString encode() const;
    // None for an empty text, one that is not a JSON object or one whose keys hold values of the
    // wrong kind. A missing "items" gives no items; an item's missing "url" gives "" and a missing
    // "video" false.
    static std::optional<AlbumContent> tryDecode(const QString &text);
    // Texts parsed so far, that is decodes the memo did not answer (tests).
    static qint64 parseCount();

    bool operator==(const AlbumContent &) const = default;
};

} // namespace nimbrel
