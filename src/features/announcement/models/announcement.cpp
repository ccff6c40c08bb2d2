/*
 * Turns the server's JSON into announcement records without ever rejecting a reply. The readers go
 * through small helpers that look a key up and check its type, so a bad field costs only that
 * field. The summary and the page build on the reader of a single announcement, which they call
 * for nested objects only.
 */
#include "features/announcement/models/announcement.h"

#include "core/utils/json.h"
#include "core/utils/local_time.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace nimbrel {
namespace {

// Gives null for a value that is not an object, a missing key and a JSON null alike, so callers
// need one test. The pointer leads into `value` and lives no longer than it.
const Json *field(const Json &value, const char *key)
{
    if (!value.is_object()) {
        return nullptr;
    }
    const auto it = value.find(key);
    return it == value.end() || it->is_null() ? nullptr : &*it;
}

QString announcementText(const Json &value, const char *key)
{
    const Json *v = field(value, key);
    return v && v->is_string() ? v->get<QString>() : QString();
}

// A number, a fraction cut toward zero; 0 for anything else (and for values beyond 64 bits).
qint64 wholeNumber(const Json &value, const char *key)
{
    const Json *v = field(value, key);
    if (!v) {
        return 0;
    }
    // is_number_integer() is true for unsigned numbers too; those above INT64_MAX are held at it,
    // as the cast would make them negative.
    if (v->is_number_integer()) {
        return v->is_number_unsigned() ? qint64(std::min<quint64>(v->get<quint64>(), quint64(INT64_MAX)))
                                       : v->get<qint64>();
    }
    if (v->is_number_float()) {
        const double d = std::trunc(v->get<double>());
        // Just under 2^63, so the cast cannot overflow; -3.7 becomes -3.
        constexpr double kLimit = 9.2e18;
        return std::isfinite(d) && std::abs(d) < kLimit ? qint64(d) : 0;
    }
    return 0;
}

} // namespace

Announcement Announcement::fromJson(const Json &value)
{
    Announcement a;
    a.id = wholeNumber(value, "id");
    a.title = announcementText(value, "title");
    a.cover = announcementText(value, "cover");
    a.summary = announcementText(value, "summary");
    a.content = announcementText(value, "content");
    a.linkUrl = announcementText(value, "link_url");
    const QString published = announcementText(value, "published_at");
    if (!published.isEmpty()) {
        if (const std::optional<QDateTime> at = parseIsoTime(published)) {
            a.publishedAt = toDisplayTime(*at);
        }
    }
    a.viewCount = wholeNumber(value, "view_count");
    return a;
}

AnnouncementSummary AnnouncementSummary::fromJson(const Json &data)
{
    AnnouncementSummary s;
    if (const Json *latest = field(data, "latest"); latest && latest->is_object()) {
        s.latest = Announcement::fromJson(*latest);
    }
    // A negative count is raised to 0.
    s.unread = std::max<qint64>(0, wholeNumber(data, "unread"));
    const Json *hidden = field(data, "hidden");
    s.hidden = hidden && hidden->is_boolean() && hidden->get<bool>();
    return s;
}

AnnouncementPage AnnouncementPage::fromJson(const Json &data)
{
    AnnouncementPage page;
    if (const Json *list = field(data, "list"); list && list->is_array()) {
        for (const Json &entry : *list) {
            if (entry.is_object()) {
                page.items.append(Announcement::fromJson(entry));
            }
        }
    }
    const Json *more = field(data, "has_more");
    page.hasMore = more && more->is_boolean() && more->get<bool>();
    return page;
}

} // namespace nimbrel
