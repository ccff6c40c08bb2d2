#pragma once

// The sticker records as the server sends them and as the packs state stores them:
//
//   std::optional<StickerPack> pack = StickerPack::fromJson(data);       // "/sticker/packs/<id>"
//   if (pack && pack->isIncomplete()) { ...fetch the whole pack... }
//   auto *view = new StickerView(stickerViewConfig(pack->stickers.first(), 64));
//
// Ids are 64-bit integers taken from any JSON number (decimals are truncated); text fields default
// to "" and numbers to 0 when missing or null; `installed` is true only for a literal JSON true. A
// present value of another JSON type makes the record unreadable (none).

#include "core/utils/json_fwd.h"
#include "shared/widgets/sticker_view.h"

#include <QList>
#include <QString>

#include <optional>

namespace nimbrel {

struct Sticker {
    qint64 id = 0;
    qint64 packId = 0;
    QString name;
    QString emoji;
    QString url;    // the sticker file, absolute or a server path
    QString format; // "tgs" for an animation, else empty or another format word

    static std::optional<Sticker> fromJson(const Json &json);
    // "id", "pack_id", "name", "emoji", "url", "format", in this order.
    Json toJson() const;

    friend bool operator==(const Sticker &, const Sticker &) = default;
};

struct StickerPack {
    qint64 id = 0;
    QString name;
    QString description;
    QString cover; // the address of the cover sticker's file
    qint64 stickerCount = 0;
    qint64 installCount = 0;
    bool installed = false;
    QList<Sticker> stickers;

    // Elements of "stickers" that are not readable sticker objects are skipped.
    static std::optional<StickerPack> fromJson(const Json &json);
    // The eight keys in the order of the fields, "stickers" as an array of sticker objects.
    Json toJson() const;

    // Fewer stickers held than the server has.
    bool isIncomplete() const { return stickers.size() < stickerCount; }
    StickerPack withInstalled(bool value) const;
    // The sticker whose file is the cover; the first sticker when the cover is empty; a stand-alone
    // sticker of the cover's address when no sticker matches it; none for an empty pack without a cover.
    std::optional<Sticker> coverSticker() const;
    // The number shown for the pack: the stickers held, or the server's count while it holds none.
    qint64 shownCount() const { return stickers.isEmpty() ? stickerCount : stickers.size(); }

    friend bool operator==(const StickerPack &, const StickerPack &) = default;
};

// One page of the sticker store.
struct StickerStoreResult {
    QList<StickerPack> packs;
    bool hasMore = false;

    // "list" (non-objects skipped, missing = empty) and "has_more" (true only when literally true).
    static std::optional<StickerStoreResult> fromJson(const Json &json);
};

// A list of pack objects (non-objects and unreadable packs skipped).
QList<StickerPack> stickerPacksFromJson(const Json &array);

// A view of the sticker: its address and format hint.
StickerView::Config stickerViewConfig(const Sticker &sticker, double size, bool animate = true);

} // namespace nimbrel
