/*
 * Keeps the announcements of the local server in memory and serves them over HTTP routes. One
 * AnnouncementDesk per backend holds the items in the order they were added, with rising ids, plus
 * two marks per caller: the highest id read and the highest id hidden. Unread counts and the
 * hidden state come from comparing ids with these marks, so ids must never be reused or reordered.
 * Publishing, changing and withdrawing push an event to all users, while add() stays silent, which
 * lets the demo seeding build a long history without events.
 */
#include "support/server/announcement_routes.h"

#include "support/server/avatar_art.h"
#include "support/server/backend.h"

#include <core/utils/clock.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace nimbrel::server {
namespace {

constexpr int kAnnouncementRoutesDefaultPageSize = 20;
constexpr int kAnnouncementRoutesMaxPageSize = 100;
constexpr qint64 kCodeNotFound = 404;

// An item without an id counts as 0, the same value latestId() gives for an empty desk.
qint64 idOf(const Json &item)
{
    return item.value("id", qint64(0));
}

// Missing, non-numeric, zero and negative values all give the fallback; larger ones are cut to
// max. For page_size, "500" gives 100 and "0" gives 20.
int positiveQuery(const RouteTable::Call &call, const QString &key, int fallback, int max)
{
    bool ok = false;
    const int value = call.request.queryValue(key).toInt(&ok);
    return ok && value > 0 ? std::min(value, max) : fallback;
}

// The list's entries leave out the body.
Json listEntry(const Json &item)
{
    // Works on a copy, so the stored item keeps its content for detail().
    Json entry = item;
    entry.erase("content");
    return entry;
}

} // namespace

// Finds the desk among the backend's direct children by object name, or makes it on first use. The
// backend is its QObject parent and deletes it, so callers must not keep the reference longer than
// the backend.
AnnouncementDesk &AnnouncementDesk::of(Backend &backend)
{
    if (auto *desk =
            backend.findChild<AnnouncementDesk *>(u"announcementDesk"_s, Qt::FindDirectChildrenOnly)) {
        return *desk;
    }
    return *new AnnouncementDesk(backend);
}

AnnouncementDesk::AnnouncementDesk(Backend &backend)
    : QObject(&backend)
    , m_backend(backend)
{
    // of() searches for this name; without it every call would make another desk with no items.
    setObjectName(u"announcementDesk"_s);
}

// Appends without telling anyone and returns the new id. Items must be added oldest first, because
// list() and latestId() go by position and not by published_at.
qint64 AnnouncementDesk::add(Json fields, const QDateTime &publishedAt)
{
    // The counter only goes up, so the id of a withdrawn item is not given out again and old read
    // marks never cover a new item.
    const qint64 id = ++m_lastId;
    // Overwrites an id the caller may have put into fields.
    fields["id"] = id;
    // Given values win: the demo passes its own view counts, and publishedAt is used only when
    // fields has no date.
    if (!fields.contains("published_at")) {
        fields["published_at"] = formatIsoTime(publishedAt.toUTC());
    }
    if (!fields.contains("view_count")) {
        fields["view_count"] = 0;
    }
    m_items.push_back(std::move(fields));
    return id;
}

qint64 AnnouncementDesk::publish(Json fields)
{
    const qint64 id = add(std::move(fields), clock().now());
    // Sent after the item is stored, so a client that reacts by fetching the id finds it.
    tellEveryone(u"announcement_new"_s, id);
    return id;
}

bool AnnouncementDesk::change(qint64 id, const Json &fields)
{
    for (Json &item : m_items) {
        if (idOf(item) == id) {
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                // The id is left alone because lookups and read marks depend on it. Other keys are
                // replaced or added, and keys not named in fields keep their values.
                if (it.key() != "id") {
                    item[it.key()] = it.value();
                }
            }
            tellEveryone(u"announcement_changed"_s, id);
            return true;
        }
    }
    return false;
}

bool AnnouncementDesk::withdraw(qint64 id)
{
    const auto it =
        std::find_if(m_items.begin(), m_items.end(), [id](const Json &item) { return idOf(item) == id; });
    if (it == m_items.end()) {
        return false;
    }
    // Erasing keeps the order of the rest, so the last item still has the highest id.
    m_items.erase(it);
    // Withdrawal uses the same event as a change; a client learns that the item is gone when it
    // asks for the id.
    tellEveryone(u"announcement_changed"_s, id);
    return true;
}

qint64 AnnouncementDesk::latestId() const
{
    // The last item has the highest id because add() only appends. Withdrawing the newest item
    // lowers this value.
    return m_items.empty() ? 0 : idOf(m_items.back());
}

void AnnouncementDesk::tellEveryone(const QString &type, qint64 id)
{
    // Goes to every user of the backend, with only the id as payload; the text has to be fetched
    // through the routes.
    QStringList everyone;
    for (const Backend::User *user : m_backend.users()) {
        everyone.append(user->uuid);
    }
    m_backend.push(everyone, type, {{"id", id}});
}

ServerReply AnnouncementDesk::summary(const QString &caller) const
{
    // A caller without a mark starts at 0, so everything with a positive id is unread.
    const qint64 read = m_readUpTo.value(caller, 0);
    qint64 unread = 0;
    for (const Json &item : m_items) {
        if (idOf(item) > read) {
            ++unread;
        }
    }
    // contains() matters on an empty desk: latestId() is 0 there, and the default 0 would make a
    // caller who never hid anything look hidden. Hiding at id 45 holds until 46 is added, then
    // hidden turns false and unread is 1.
    const bool hidden = m_hiddenUpTo.contains(caller) && m_hiddenUpTo.value(caller) >= latestId();
    // While hidden, the unread count is reported as 0 whatever was counted. "latest" is null on an
    // empty desk.
    return ServerReply::ok({{"latest", m_items.empty() ? Json() : listEntry(m_items.back())},
                            {"unread", hidden ? 0 : unread},
                            {"hidden", hidden}});
}

ServerReply AnnouncementDesk::list(const QString &, const RouteTable::Call &call) const
{
    const int page = positiveQuery(call, u"page"_s, 1, INT_MAX);
    const int size = positiveQuery(call, u"page_size"_s, kAnnouncementRoutesDefaultPageSize,
                                   kAnnouncementRoutesMaxPageSize);
    Json list = Json::array();
    const qint64 total = qint64(m_items.size());
    // Widened before multiplying, since page may be as large as INT_MAX.
    const qint64 from = qint64(page - 1) * size;
    for (qint64 i = from; i < std::min(total, from + size); ++i) {
        // Counts from the end to list the newest first. With 45 items and a size of 20, page 3
        // starts at 40 and takes indices 4 down to 0; page 2 has more because 40 < 45. A page past
        // the end gives an empty list.
        list.push_back(listEntry(m_items[size_t(total - 1 - i)]));
    }
    return ServerReply::ok(
        {{"list", list}, {"page", page}, {"page_size", size}, {"has_more", from + size < total}});
}

ServerReply AnnouncementDesk::detail(const QString &id)
{
    bool ok = false;
    const qint64 wanted = id.toLongLong(&ok);
    for (Json &item : m_items) {
        // Text that is not a number leaves ok false and matches nothing, so it ends in the not
        // found reply.
        if (ok && idOf(item) == wanted) {
            // Counted before the reply is built, so the caller's own view is included. Repeated
            // requests by one user count each time.
            item["view_count"] = item.value("view_count", qint64(0)) + 1;
            return ServerReply::ok(item);
        }
    }
    return ServerReply::envelope(kCodeNotFound, u"announcement not found"_s);
}

ServerReply AnnouncementDesk::markRead(const QString &caller)
{
    // Marks everything up to the newest item, not a single announcement.
    m_readUpTo.insert(caller, latestId());
    return ServerReply::ok();
}

ServerReply AnnouncementDesk::hide(const QString &caller)
{
    m_hiddenUpTo.insert(caller, latestId());
    // Hiding also reads: once a newer item ends the hidden state, only items added since then
    // count as unread.
    m_readUpTo.insert(caller, latestId());
    return ServerReply::ok();
}

namespace announcement_routes {

void install(RouteTable &routes, Backend &backend)
{
    // The handlers keep this pointer, so the backend has to outlive the routes. Each looks up the
    // desk when called, which creates it on the first request if nothing else did.
    Backend *b = &backend;
    using Access = RouteTable::Access;
    using Call = RouteTable::Call;
    routes.add("GET", u"/announcement/summary"_s, Access::SignedIn,
               [b](const Call &call) { return AnnouncementDesk::of(*b).summary(call.userId); });
    routes.add("GET", u"/announcement/list"_s, Access::SignedIn,
               [b](const Call &call) { return AnnouncementDesk::of(*b).list(call.userId, call); });
    routes.add("POST", u"/announcement/hide"_s, Access::SignedIn,
               [b](const Call &call) { return AnnouncementDesk::of(*b).hide(call.userId); });
    routes.add("POST", u"/announcement/read"_s, Access::SignedIn,
               [b](const Call &call) { return AnnouncementDesk::of(*b).markRead(call.userId); });
    routes.add("GET", u"/announcement/:id"_s, Access::SignedIn,
               [b](const Call &call) { return AnnouncementDesk::of(*b).detail(call.param(u"id"_s)); });
}

} // namespace announcement_routes

namespace {

// Paints a title over a diagonal gradient with one pale circle that runs past the top edge. The
// fill covers the whole image, whose pixels are undefined until then.
QImage coverImage(const QString &title, const QColor &from, const QColor &to)
{
    constexpr int kWidth = 940;
    constexpr int kHeight = 400;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, kWidth, kHeight);
    fill.setColorAt(0, from);
    fill.setColorAt(1, to);
    p.fillRect(image.rect(), fill);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 30));
    p.drawEllipse(QPointF(kWidth * 0.85, kHeight * 0.15), 160, 160);
    QFont font;
    font.setPixelSize(56);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect().adjusted(40, 0, -40, 0), Qt::AlignCenter | Qt::TextWordWrap, title);
    // The painter would otherwise still be active on the image when it is returned.
    p.end();
    return image;
}

QByteArray coverPng(const QString &title, const QColor &from, const QColor &to)
{
    // The key holds all three inputs of coverImage(); a further input that alters the picture has
    // to join it, or different pictures would share one key. The dark theme cover and screenshot
    // of the demo have the same inputs and so the same key.
    return memoisedPng(u"announcement-cover/%1/%2/%3"_s.arg(title, from.name(), to.name()),
                       [&] { return coverImage(title, from, to); });
}

} // namespace

// Adds 45 announcements through add(), so nobody is notified. A second call would append them all
// again.
void seedAnnouncementDemo(Backend &backend)
{
    AnnouncementDesk &desk = AnnouncementDesk::of(backend);
    const QDateTime now = clock().now();
    // Stores the picture and returns its URL, ready for a "cover" field.
    const auto cover = [&backend](const QString &title, QColor from, QColor to) {
        return backend.storeFile(u"image"_s, u"announcement-cover.png"_s, coverPng(title, from, to),
                                 "image/png");
    };
    // Stored before the entries are built, because one of them puts this URL into its HTML.
    const QString screenshot = backend.storeFile(
        u"image"_s, u"dark-theme.png"_s,
        coverPng(u"Dark theme"_s, QColor(0x37, 0x47, 0x4f), QColor(0x10, 0x14, 0x18)), "image/png");
    // Entries without a view_count start at 0 through add(). The list must stay sorted from the
    // oldest to the newest.
    struct Entry {
        int daysAgo;
        Json fields;
    };
    const std::vector<Entry> entries = {
        {400,
         {{"title", "Welcome to Nimbrel"},
          {"summary", "What the app can do, in one page."},
          {"content", "<h2>Hello!</h2><p>Chats, groups, channels, calls and more.</p>"},
          {"view_count", 5210}}},
        {60,
         {{"title", "Service terms updated"},
          {"summary", "We clarified how long we keep uploaded files."},
          {"content",
           "<p>Uploaded files are kept for <b>180 days</b> after the last message that uses them.</p>"
           "<blockquote>Nothing changes for files you keep in your chats.</blockquote>"},
          {"view_count", 1880}}},
        {45,
         {{"title", "Stickers: three new packs"},
          {"cover",
           cover(u"New stickers"_s, QColor(0xff, 0xb7, 0x4d), QColor(0xf4, 0x51, 0x1e)).toStdString()},
          {"summary", "Cats, trails and a pack of tiny robots."},
          {"content", "<p>Open the sticker panel and tap <i>Store</i>.</p><ul><li>Cats</li><li>Trails</li>"
                      "<li>Tiny robots</li></ul>"}}},
        {30,
         {{"title", "Our status page"},
          {"summary", "Follow the service's health live."},
          {"link_url", "https://example.org/status"}}},
        {21,
         {{"title", "Faster start-up"},
          {"summary", "The app now opens in under half a second on most machines."},
          {"content", "<h2>What changed</h2><p>We load the conversation list from the local store first.</p>"
                      "<table><tr><th>Version</th><th>Start-up</th></tr><tr><td>0.9</td><td>1.4 s</td></tr>"
                      "<tr><td>1.0</td><td>0.45 s</td></tr></table>"},
          {"view_count", 930}}},
        {14,
         {{"title", "Dark theme, take two"},
          {"cover", cover(u"Dark theme"_s, QColor(0x37, 0x47, 0x4f), QColor(0x10, 0x14, 0x18)).toStdString()},
          {"summary", "Softer contrast and better colours for pictures at night."},
          {"content", (u"<p>Here is how it looks:</p><p><img src=\"http://localhost:8080%1\" "
                       "alt=\"The dark theme\"></p><p>Switch it in Settings.</p>"_s.arg(screenshot))
                          .toStdString()},
          {"view_count", 2400}}},
        {9,
         {{"title", "Tip: pin what matters"},
          {"summary", "Right-click a conversation to pin it, mute it or mark it read."},
          {"content", "<ol><li>Right-click a conversation.</li><li>Choose <b>Pin</b>.</li></ol>"
                      "<pre>Ctrl+K  search\nCtrl+N  new chat</pre>"}}},
        {6,
         {{"title", "Voice notes show their length"},
          {"content", "<p>You can see how long a voice note is before you play it.</p><hr>"
                      "<p>More in the <a href=\"https://example.org/notes\">release notes</a>.</p>"},
          {"view_count", 610}}},
        {3,
         {{"title", "Maintenance on Sunday night"},
          {"cover",
           cover(u"Maintenance"_s, QColor(0x42, 0xa5, 0xf5), QColor(0x15, 0x65, 0xc0)).toStdString()},
          {"summary", "Sending may pause for a few minutes between 02:00 and 02:30."},
          {"content", "<h3>When</h3><p>Sunday, 02:00 to 02:30.</p><h3>What to expect</h3>"
                      "<p>Messages you send meanwhile wait and go out afterwards.</p>"},
          {"view_count", 3020}}},
        {1,
         {{"title", "Survey: thank you!"},
          {"summary", "We read every answer."},
          {"content", "<p>Thank you for the feedback on last week's survey.</p>"}}},
        {0,
         {{"title", "Nimbrel 1.1 is out"},
          {"cover",
           cover(u"Nimbrel 1.1"_s, QColor(0x66, 0xbb, 0x6a), QColor(0x00, 0x69, 0x5c)).toStdString()},
          {"summary", "Announcements in the conversation list, a new settings page and many small fixes."},
          {"content",
           "<h2>New</h2><ul><li>Announcements at the top of the list</li><li>Chat look settings</li>"
           "</ul><blockquote>Update from your package manager.</blockquote>"},
          {"view_count", 1234}}},
    };
    // The server lists by id, so everything is added oldest first: the first year's welcome, an
    // archive of weekly notes (so that the list runs to three pages), then the recent news.
    constexpr int kWeeklyNotes = 33;
    // The flag lets the archive go in once, in front of the first entry younger than 367 days (70
    // + 9 * 33). The 400 day old welcome is added before it, the 60 day old entry after it.
    bool archived = false;
    for (const Entry &entry : entries) {
        if (!archived && entry.daysAgo < 70 + 9 * kWeeklyNotes) {
            archived = true;
            for (int number = 1; number <= kWeeklyNotes; ++number) {
                // Notes are nine days apart: number 1 is 358 days old and number 33 is 70, so they
                // fit between the entries on either side.
                desk.add(
                    {{"title", u"Weekly notes no. %1"_s.arg(number).toStdString()},
                     {"summary", "Small fixes and what we are working on."},
                     {"content", u"<p>Week %1: fixes in sending, search and the settings.</p>"_s.arg(number)
                                     .toStdString()}},
                    now.addDays(-(70 + 9 * (kWeeklyNotes - number))).addSecs(-3600));
            }
        }
        // The extra hour puts the entry of day 0 one hour back, still older than the last item
        // below.
        desk.add(entry.fields, now.addDays(-entry.daysAgo).addSecs(-3600));
    }
    // Ten minutes old and added last, so it has the highest id and is the "latest" that summary()
    // returns.
    desk.add({{"title", "Welcome aboard"},
              {"summary", "Announcements appear here."},
              {"content", "<p>Official news appears here first.</p>"}},
             now.addSecs(-600));
}

} // namespace nimbrel::server
