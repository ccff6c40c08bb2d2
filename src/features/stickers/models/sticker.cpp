/*
 * Converts stickers, sticker packs and store results between JSON and value types, and picks a
 * pack's cover. Parsing is nested: a store result reads its packs through stickerPacksFromJson,
 * and each pack reads its stickers through Sticker::fromJson. A broken field rejects the object
 * that holds it, while the list around it skips that object and keeps the others. Some fields are
 * read more leniently and fall back to a default.
 */
#include "features/stickers/models/sticker.h"

#include "core/utils/json.h"

#include "core/services/api/models/wire_reader.h"

namespace nimbrel {
namespace {

// A text; null or missing is ""; another type fails.
std::optional<QString> stickerText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return QString();
    }
    if (!it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get_ref<const std::string &>());
}

} // namespace

std::optional<Sticker> Sticker::fromJson(const Json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto id = wire::truncatedInt(json, "id");
    const auto packId = wire::truncatedInt(json, "pack_id");
    const auto name = stickerText(json, "name");
    const auto emoji = stickerText(json, "emoji");
    const auto url = stickerText(json, "url");
    const auto format = stickerText(json, "format");
    // One unusable field rejects the whole sticker. A missing name still passes as an empty text,
    // since stickerText fails only on a wrong type.
    if (!id || !packId || !name || !emoji || !url || !format) {
        return std::nullopt;
    }
    // The values are matched to the members by position, so their order must follow the
    // declaration of Sticker.
    return Sticker{*id, *packId, *name, *emoji, *url, *format};
}

Json Sticker::toJson() const
{
    return Json{{"id", id},       {"pack_id", packId}, {"name", name},
                {"emoji", emoji}, {"url", url},        {"format", format}};
}

std::optional<StickerPack> StickerPack::fromJson(const Json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto id = wire::truncatedInt(json, "id");
    const auto name = stickerText(json, "name");
    const auto description = stickerText(json, "description");
    const auto cover = stickerText(json, "cover");
    const auto stickerCount = wire::truncatedInt(json, "sticker_count");
    const auto installCount = wire::truncatedInt(json, "install_count");
    if (!id || !name || !description || !cover || !stickerCount || !installCount) {
        return std::nullopt;
    }
    // The installed flag and the stickers start out as false and empty, and are filled in below if
    // the JSON has them.
    StickerPack pack{*id, *name, *description, *cover, *stickerCount, *installCount, false, {}};
    const auto installed = json.find("installed");
    // Lenient, unlike the fields above: a missing, null or non-boolean value reads as false and
    // does not reject the pack. A number 1 is therefore also false.
    pack.installed = installed != json.end() && installed->is_boolean() && installed->get<bool>();
    const auto stickers = json.find("stickers");
    if (stickers != json.end() && !stickers->is_null()) {
        // A missing or null list means no stickers, but any other type that is not an array
        // rejects the pack.
        if (!stickers->is_array()) {
            return std::nullopt;
        }
        for (const Json &element : *stickers) {
            // Unreadable stickers are dropped one by one. stickerCount keeps the number from the
            // JSON, so it can differ from the length of this list.
            if (std::optional<Sticker> sticker = Sticker::fromJson(element)) {
                pack.stickers.append(std::move(*sticker));
            }
        }
    }
    return pack;
}

// Writes the keys that fromJson reads, so a key renamed here must be renamed there too.
Json StickerPack::toJson() const
{
    Json list = Json::array();
    for (const Sticker &sticker : stickers) {
        list.push_back(sticker.toJson());
    }
    return Json{{"id", id},
                {"name", name},
                {"description", description},
                {"cover", cover},
                {"sticker_count", stickerCount},
                {"install_count", installCount},
                {"installed", installed},
                {"stickers", std::move(list)}};
}

// Returns a changed copy and leaves this pack as it was.
StickerPack StickerPack::withInstalled(bool value) const
{
    StickerPack copy = *this;
    copy.installed = value;
    return copy;
}

std::optional<Sticker> StickerPack::coverSticker() const
{
    for (const Sticker &sticker : stickers) {
        // A real sticker with the cover's address is preferred, because it brings its own id and
        // format.
        if (sticker.url == cover) {
            return sticker;
        }
    }
    // Without a cover the first sticker stands in; a pack with no stickers either has no cover
    // sticker at all.
    if (cover.isEmpty()) {
        return stickers.isEmpty() ? std::nullopt : std::optional<Sticker>(stickers.first());
    }
    // The cover is not among the stickers, so one is made up to carry its address: id 0, this
    // pack's id, and an empty name, emoji and format.
    return Sticker{0, id, QString(), QString(), cover, QString()};
}

std::optional<StickerStoreResult> StickerStoreResult::fromJson(const Json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    StickerStoreResult result;
    // A missing list, or one that is not an array, leaves the packs at their default and the
    // result still counts as read.
    if (const auto list = json.find("list"); list != json.end() && list->is_array()) {
        result.packs = stickerPacksFromJson(*list);
    }
    const auto more = json.find("has_more");
    result.hasMore = more != json.end() && more->is_boolean() && more->get<bool>();
    return result;
}

// Never fails as a whole: input that is not an array gives an empty list, and unreadable packs are
// skipped with the order of the rest kept.
QList<StickerPack> stickerPacksFromJson(const Json &array)
{
    QList<StickerPack> packs;
    if (!array.is_array()) {
        return packs;
    }
    for (const Json &element : array) {
        if (std::optional<StickerPack> pack = StickerPack::fromJson(element)) {
            packs.append(std::move(*pack));
        }
    }
    return packs;
}

// The format goes along with the address unchanged, so for a made-up cover sticker the view
// receives an empty format.
StickerView::Config stickerViewConfig(const Sticker &sticker, double size, bool animate)
{
    return {sticker.url, sticker.format, size, animate};
}

} // namespace nimbrel
