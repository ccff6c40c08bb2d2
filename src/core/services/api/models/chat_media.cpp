/*
 * Reads the shared-media lists and counts, and picks display values out of each item's raw content
 * on request. Parsing an item checks only its outer fields and copies the content object as it
 * came, so a badly typed value inside it shows up later, in the getter that looks at it. Each
 * getter builds its own ContentLookup, which searches a nested attachment and the content's own
 * keys and remembers whether a read failed. The address getters then pass what was found through
 * mediaReference.
 */
#include "core/services/api/models/chat_media.h"

#include "core/services/api/models/wire_reader.h"
#include "core/utils/json.h"

#include <initializer_list>

namespace nimbrel::wire {

namespace {

// Picks values out of a raw content object for the getters. A value of an unexpected JSON type
// marks the lookup failed, and result() then gives none.
class ContentLookup {
public:
    explicit ContentLookup(const Json &content)
        : m_content(content)
    {
    }

    // The nested object under `key`; nullptr when absent or null (or not an object: failed).
    const Json *nested(const char *key)
    {
        // Each lookup uses a fresh reader, so its failure has to be carried over into m_failed.
        // The flag is never cleared: a later good read cannot hide an earlier bad one.
        JsonReader reader(m_content);
        const Json *value = reader.object(key);
        m_failed = m_failed || !reader.ok();
        return value;
    }

    // The first of `keys` present in `object` (the content itself when null), as a text.
    std::optional<QString> text(const Json *object, std::initializer_list<const char *> keys)
    {
        JsonReader reader(object ? *object : m_content);
        std::optional<QString> value;
        // Stops at the first key that yields a value. Presence counts, not length, so an empty
        // text ends the search too.
        for (auto key = keys.begin(); !value && key != keys.end(); ++key) {
            value = reader.optString(*key);
        }
        m_failed = m_failed || !reader.ok();
        return value;
    }

    std::optional<qint64> integer(const Json *object, const char *key)
    {
        JsonReader reader(object ? *object : m_content);
        std::optional<qint64> value = reader.optInt(key);
        m_failed = m_failed || !reader.ok();
        return value;
    }

    bool ok() const { return !m_failed; }

    template <typename T> std::optional<T> result(std::optional<T> value) const
    {
        return m_failed ? std::nullopt : value;
    }

private:
    // Held by reference, so the content must outlive the lookup; the getters keep the lookup as a
    // local while the item owns the content.
    const Json &m_content;
    bool m_failed = false;
};

// The content itself, as the second level of every lookup.
constexpr const Json *kOwnKeys = nullptr;

} // namespace

std::optional<ChatMediaCounts> ChatMediaCounts::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("media counts"));
    ChatMediaCounts counts;
    counts.media = r.integer("media");
    counts.file = r.integer("file");
    counts.link = r.integer("link");
    counts.voice = r.integer("voice");
    return finish(r, counts, error);
}

std::optional<ChatMediaItem> ChatMediaItem::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("media item"));
    ChatMediaItem item;
    item.id = anyText(object, "id");
    item.senderName = r.optString("sender_name");
    item.type = r.integer("type", 1);
    // When the key is absent, the empty object from the member's initializer stays in place, so
    // the getters still have an object to search.
    if (const Json *content = r.object("content")) {
        item.content = *content;
    }
    item.createdAt = timeOrNow(r, "created_at");
    return finish(r, std::move(item), error);
}

// Searches media.url, media.thumbnail, url, thumbnail in that order. The nested level wins even
// with only a thumbnail: {"media":{"thumbnail":"a"},"url":"b"} picks "a".
std::optional<QString> ChatMediaItem::mediaUrl() const
{
    ContentLookup lookup(content);
    std::optional<QString> url;
    if (const Json *media = lookup.nested("media")) {
        url = lookup.text(media, {"url", "thumbnail"});
    }
    if (!url) {
        url = lookup.text(kOwnKeys, {"url", "thumbnail"});
    }
    return mediaReference(lookup.result(url));
}

std::optional<QString> ChatMediaItem::thumbnailUrl() const
{
    ContentLookup lookup(content);
    std::optional<QString> thumbnail;
    if (const Json *media = lookup.nested("media")) {
        thumbnail = lookup.text(media, {"thumbnail"});
    }
    if (!thumbnail) {
        thumbnail = lookup.text(kOwnKeys, {"thumbnail"});
    }
    // This test must come before the fallback, because mediaUrl() starts a new lookup that knows
    // nothing of a failure here. With {"media":{"url":"a","thumbnail":5}} it would find "a"
    // without ever reading the bad thumbnail; the test makes the answer none.
    if (!lookup.ok()) {
        return std::nullopt;
    }
    return thumbnail ? mediaReference(thumbnail) : mediaUrl();
}

std::optional<QString> ChatMediaItem::fileUrl() const
{
    ContentLookup lookup(content);
    std::optional<QString> url;
    if (const Json *file = lookup.nested("file")) {
        url = lookup.text(file, {"url"});
    }
    // A file object without a "url" still falls back to the content's own, unlike the name and
    // size lookups below.
    if (!url) {
        url = lookup.text(kOwnKeys, {"url"});
    }
    return mediaReference(lookup.result(url));
}

std::optional<QString> ChatMediaItem::voiceUrl() const
{
    ContentLookup lookup(content);
    std::optional<QString> url;
    if (const Json *voice = lookup.nested("voice")) {
        url = lookup.text(voice, {"url"});
    }
    if (!url) {
        url = lookup.text(kOwnKeys, {"url"});
    }
    return mediaReference(lookup.result(url));
}

std::optional<QString> ChatMediaItem::fileName() const
{
    // No falling back across levels: a file object without a name has none.
    ContentLookup lookup(content);
    const Json *file = lookup.nested("file");
    // The inner lookup runs before result() does, so a failure it records is already seen there.
    return lookup.result(lookup.text(file ? file : kOwnKeys, {"name", "filename"}));
}

std::optional<qint64> ChatMediaItem::fileSize() const
{
    ContentLookup lookup(content);
    const Json *file = lookup.nested("file");
    return lookup.result(lookup.integer(file ? file : kOwnKeys, "size"));
}

std::optional<qint64> ChatMediaItem::duration() const
{
    // The voice note's, else the video's, else the content's own; no falling back across levels.
    ContentLookup lookup(content);
    const Json *owner = lookup.nested("voice");
    // A voice object ends the search even without a duration:
    // {"voice":{},"media":{"duration":5000}} gives none. "media" is not read at all in that case.
    if (!owner) {
        owner = lookup.nested("media");
    }
    return lookup.result(lookup.integer(owner ? owner : kOwnKeys, "duration"));
}

std::optional<QString> ChatMediaItem::text() const
{
    ContentLookup lookup(content);
    return lookup.result(lookup.text(kOwnKeys, {"text"}));
}

std::optional<ChatMediaResult> ChatMediaResult::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("media list"));
    ChatMediaResult result;
    // A missing list becomes an empty one. The total is read on its own and not derived from the
    // list, which may hold only part of the items.
    result.list = nestedList<ChatMediaItem>(r, "list").value_or(QList<ChatMediaItem>{});
    result.total = r.integer("total");
    return finish(r, std::move(result), error);
}

} // namespace nimbrel::wire
