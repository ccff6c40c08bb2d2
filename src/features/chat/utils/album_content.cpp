/*
 * Converts an album to and from its JSON text. Decoding looks in a memo first and parses only on a
 * miss, reading the items one by one; it is all or nothing, so no partly read album comes out. The
 * memo and the parse counter are shared by all callers without a lock, which ties decoding to one
 * thread.
 */
#include "features/chat/utils/album_content.h"

#include "core/utils/json.h"

#include <QCache>

namespace nimbrel {
namespace {

std::optional<AlbumMediaItem> readItem(const Json &value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    JsonReader r(value);
    AlbumMediaItem item;
    item.url = r.string("url");
    item.thumb = r.optString("thumb");
    item.w = r.optInt("w");
    item.h = r.optInt("h");
    item.video = r.boolean("video");
    item.dur = r.optInt("dur");
    // One check after all the reads covers every field, so no value is used before it.
    if (!r.ok()) {
        return std::nullopt;
    }
    return item;
}

qint64 g_parses = 0;

std::optional<AlbumContent> decode(const QString &text)
{
    // Counted before parsing, so texts that turn out unreadable count as well.
    ++g_parses;
    const std::optional<Json> json = parseJson(text.toUtf8());
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    JsonReader r(*json);
    AlbumContent album;
    album.caption = r.optString("caption");
    const Json *items = r.array("items");
    // Must precede the use of items: past this check, a null pointer means the key was absent, not
    // that it held the wrong kind.
    if (!r.ok()) {
        return std::nullopt;
    }
    if (items) {
        album.items.reserve(qsizetype(items->size()));
        for (const Json &value : *items) {
            std::optional<AlbumMediaItem> item = readItem(value);
            // One bad item rejects the album: of three items with a broken second, the result is
            // none, not an album of two.
            if (!item) {
                return std::nullopt;
            }
            album.items.append(std::move(*item));
        }
    }
    return album;
}

} // namespace

QString AlbumContent::encode() const
{
    Json json = Json::object();
    // An empty caption is left out, so it reads back as no caption.
    if (caption && !caption->isEmpty()) {
        json["caption"] = *caption;
    }
    Json list = Json::array();
    for (const AlbumMediaItem &item : items) {
        Json entry = Json::object();
        entry["url"] = item.url;
        if (item.thumb) {
            entry["thumb"] = *item.thumb;
        }
        if (item.w) {
            entry["w"] = *item.w;
        }
        if (item.h) {
            entry["h"] = *item.h;
        }
        entry["video"] = item.video;
        if (item.dur) {
            entry["dur"] = *item.dur;
        }
        list.push_back(std::move(entry));
    }
    // Written even when there are no items, as [].
    json["items"] = std::move(list);
    return dumpJsonText(json);
}

std::optional<AlbumContent> AlbumContent::tryDecode(const QString &text)
{
    // Unreadable texts are remembered too: a broken album drawn again costs nothing either.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Least recently used first: a hit moves its text to the newest place.
    static QCache<QString, std::optional<AlbumContent>> memo(kDecodeMemoSize);
    // Two levels of absence: a null pointer means the text was never read or has been evicted,
    // while a pointer to an empty optional means it is known to be unreadable.
    if (const auto *known = memo.object(text)) {
        return *known;
    }
    std::optional<AlbumContent> decoded = decode(text);
    // The cache owns the heap copy and may delete it on a later insert, so the caller gets its
    // own. Each entry has the default cost of 1, which makes the limit a number of texts.
    memo.insert(text, new std::optional<AlbumContent>(decoded));
    return decoded;
}

qint64 AlbumContent::parseCount()
{
    return g_parses;
}

} // namespace nimbrel
