/*
 * Keeps a feed of posts with likes and comments in memory and answers the REST calls that read or
 * change it. One desk object per backend holds all the state; it is created on first use and each
 * route looks it up again when called. Requests on a single post find it, check that the caller
 * may see it, then act and answer with JSON built for that caller. New likes and comments also
 * push events to the other users concerned. The demo data goes in through the desk's plain storing
 * methods, which neither validate nor push, and relies on being the first to fill it.
 */
#include "support/server/moment_routes.h"

#include "support/server/avatar_art.h"
#include "support/server/backend.h"
#include "support/server/backend_routes.h"
#include "support/server/demo_video.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QColor>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace nimbrel::server {
namespace {

// The counter is raised before use, so the first id handed out is 5001. Posts and comments draw on
// the same counter: a post 5001 with one comment 5002 is followed by post 5003.
constexpr qint64 kFirstPostId = 5000;
// Counted in UTF-16 units, as QString::left does, so an emoji outside the basic plane takes two.
constexpr int kBriefLength = 40;
constexpr int kMomentRoutesMaxPageSize = 50;
constexpr int kHotTopicCount = 8;

ServerReply momentRoutesBadRequest(const QString &message)
{
    return ServerReply::failure(400, 400, message);
}

// Used both for a post that does not exist and for one the caller may not see, so the reply does
// not reveal which it was.
ServerReply momentRoutesNotFound()
{
    return ServerReply::failure(404, 404, u"No such moment"_s);
}

// Converting first makes the text end in "Z" whatever zone the time was in: 12:00 at +02:00
// becomes "10:00:00.000Z" after the date.
QString momentRoutesIsoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

// Finds the backend's desk by object name among its direct children, or creates it. The new desk
// is not leaked: its constructor makes the backend its parent, which deletes it in the end.
MomentDesk &MomentDesk::of(Backend &backend)
{
    if (auto *desk = backend.findChild<MomentDesk *>(u"momentDesk"_s, Qt::FindDirectChildrenOnly)) {
        return *desk;
    }
    return *new MomentDesk(backend);
}

MomentDesk::MomentDesk(Backend &backend)
    : QObject(&backend)
    , m_backend(backend)
    , m_lastId(kFirstPostId)
{
    // of() searches for this exact name. Without it each call would create another, empty desk and
    // stored posts would seem to vanish.
    setObjectName(u"momentDesk"_s);
    // Two groups listed out of order: the app's own screens, then the web and outside links; the
    // entry without a link is one the client leaves out.
    m_discoverMenus = Json::array({
        {{"id", 5},
         {"title", "Mail the team"},
         {"icon", "builtin:notice"},
         {"link_type", "external"},
         {"link", "mailto:team@nimbrel.example"},
         {"group_no", 2},
         {"sort", 2}},
        {{"id", 1},
         {"title", "Scan"},
         {"icon", "builtin:qr_scan"},
         {"link_type", "route"},
         {"link", "/scan"},
         {"group_no", 1},
         {"sort", 1}},
        {{"id", 2},
         {"title", "Wallet"},
         {"icon", ""},
         {"link_type", "route"},
         {"link", "/wallet"},
         {"group_no", 1},
         {"sort", 2}},
        {{"id", 3},
         {"title", "Help centre"},
         {"icon", "builtin:knowledge"},
         {"link_type", "url"},
         {"link", "https://nimbrel.example/help"},
         {"group_no", 2},
         {"sort", 1}},
        {{"id", 6},
         {"title", "Coming soon"},
         {"icon", "builtin:game"},
         {"link_type", "route"},
         {"link", ""},
         {"group_no", 2},
         {"sort", 3}},
    });
}

// Stores a post as given, without the checks that publish() makes, and returns its new id. Posts
// are kept in the order they were stored, which need not be the order of their times.
QString MomentDesk::post(const NewPost &input)
{
    Post p;
    p.id = QString::number(++m_lastId);
    p.author = input.author;
    p.content = input.content;
    // 3 is a video, 2 pictures and 1 text alone. A video wins over pictures: if both are given,
    // the media list holds just the video.
    p.contentType = !input.video.isEmpty() ? 3 : (input.pictures.isEmpty() ? 1 : 2);
    p.media = input.video.isEmpty() ? input.pictures : QStringList{input.video};
    p.thumbnail = input.thumbnail;
    p.topics = input.topics;
    p.visibility = input.visibility;
    // An unset time means now, so seeding can place posts in the past while other callers may
    // leave it out.
    p.at = input.at.isValid() ? input.at : clock().now();
    m_posts.push_back(std::move(p));
    // The id is read from the stored post because `p` has been moved from.
    return m_posts.back().id;
}

// Does not look for an earlier like by the same user; like() does that before it stores one. An
// unknown post id is ignored.
void MomentDesk::addLike(const QString &postId, const QString &userId, const QDateTime &at)
{
    if (Post *p = find(postId)) {
        p->likes.push_back({userId, at});
    }
}

void MomentDesk::addComment(const QString &postId, const QString &userId, const QString &content,
                            const QDateTime &at)
{
    if (Post *p = find(postId)) {
        // The id is drawn inside the check, so a comment on an unknown post uses up no number.
        p->comments.push_back({++m_lastId, userId, content, at});
    }
}

// A linear search by id, null when there is no match. The pointer leads into m_posts, so it must
// not be kept across a call that adds or removes posts.
MomentDesk::Post *MomentDesk::find(const QString &postId)
{
    const auto it =
        std::find_if(m_posts.begin(), m_posts.end(), [&](const Post &p) { return p.id == postId; });
    return it == m_posts.end() ? nullptr : &*it;
}

const MomentDesk::Post *MomentDesk::find(const QString &postId) const
{
    // Borrows the search above; the cast is harmless to constness because that search changes
    // nothing.
    return const_cast<MomentDesk *>(this)->find(postId);
}

// Decides who sees a post, in a fixed order: the author first, then the viewer's own hides, then
// the post's visibility. Nearly every read and write goes through it, so a change here affects the
// feed, single posts, likes and comments together.
bool MomentDesk::visibleTo(const Post &post, const QString &viewer) const
{
    // Coming first, this keeps authors in view of their own posts, private ones included, even if
    // they hid one themselves.
    if (post.author == viewer) {
        return true;
    }
    // value() returns an empty set for a viewer who has hidden nothing and, unlike operator[],
    // adds no entry.
    if (m_hiddenPosts.value(viewer).contains(post.id) ||
        m_hiddenAuthors.value(viewer).contains(post.author)) {
        return false;
    }
    switch (post.visibility) {
    case Public:
        return true;
    // Both levels come down to friendship with the author; no list of chosen contacts is
    // consulted.
    case Contacts:
    case Selected:
        return m_backend.contacts().areFriends(post.author, viewer);
    // Private ends up here, as does any number outside the known levels, so an unexpected value
    // hides the post instead of exposing it.
    default:
        return false;
    }
}

// Adds the three user keys in place. For an id the backend does not know, name and avatar are
// empty strings, so clients find the keys present either way.
void MomentDesk::addPerson(Json &entry, const QString &userId) const
{
    const Backend::User *user = m_backend.user(userId);
    entry["user_id"] = userId;
    entry["user_name"] = user ? user->nickname : QString();
    entry["user_avatar"] = user ? user->avatar : QString();
}

// The result belongs to one viewer because of "is_liked", so it cannot be reused for another
// caller. It checks no visibility; callers do that first.
Json MomentDesk::postJson(const Post &post, const QString &viewer) const
{
    Json j = Json::object();
    j["id"] = post.id;
    addPerson(j, post.author);
    j["content"] = post.content;
    j["content_type"] = post.contentType;
    j["media_urls"] = post.media;
    // An absent thumbnail is sent as null, not as an empty string.
    j["video_thumbnail"] = post.thumbnail.isEmpty() ? Json() : Json(post.thumbnail);
    j["topics"] = post.topics;
    j["visibility"] = post.visibility;
    j["selected_contacts"] = nullptr;
    j["created_at"] = momentRoutesIsoUtc(post.at);
    j["like_count"] = qint64(post.likes.size());
    j["comment_count"] = qint64(post.comments.size());
    j["share_count"] = post.shares;
    j["is_liked"] = std::any_of(post.likes.begin(), post.likes.end(),
                                [&](const Like &like) { return like.userId == viewer; });
    return j;
}

// The one-line reminder of a post shown beside a received like or comment: the start of its text
// or, for a post without text, a label for its kind of media.
QString MomentDesk::briefOf(const Post &post) const
{
    if (!post.content.isEmpty()) {
        return post.content.left(kBriefLength);
    }
    return post.contentType == 3 ? u"[Video]"_s : u"[Picture]"_s;
}

// Filters by visibility first and pages afterwards, so pages are full and "total" counts what this
// caller can see.
ServerReply MomentDesk::feed(const QString &caller, int page, int pageSize) const
{
    // Out-of-range values are corrected, not refused: page 0 becomes 1 and a size of 500 becomes
    // 50.
    page = std::max(page, 1);
    pageSize = std::clamp(pageSize, 1, kMomentRoutesMaxPageSize);
    std::vector<const Post *> visible;
    // Walking backwards puts the post stored last first, and the stable sort keeps that order for
    // posts with equal times.
    for (auto it = m_posts.rbegin(); it != m_posts.rend(); ++it) {
        if (visibleTo(*it, caller)) {
            visible.push_back(&*it);
        }
    }
    std::stable_sort(visible.begin(), visible.end(),
                     [](const Post *a, const Post *b) { return a->at > b->at; });
    Json list = Json::array();
    // Page 3 of size 20 starts at index 40; with 48 visible posts it holds 8 and has_more is
    // false, since 60 is not below 48. A page past the end gives an empty list.
    const std::size_t first = std::size_t(page - 1) * std::size_t(pageSize);
    for (std::size_t i = first; i < visible.size() && i < first + std::size_t(pageSize); ++i) {
        list.push_back(postJson(*visible[i], caller));
    }
    return ServerReply::ok({{"list", list},
                            {"total", qint64(visible.size())},
                            {"page", page},
                            {"page_size", pageSize},
                            {"has_more", first + std::size_t(pageSize) < visible.size()}});
}

ServerReply MomentDesk::hotTopics() const
{
    // The map sorts by name, so with the stable sort below, topics with equal counts stay in name
    // order and the ranking does not change between calls.
    std::map<QString, qint64> counts;
    for (const Post &p : m_posts) {
        // Private posts are left out so that their topics do not leak. Posts for contacts do
        // count, and the result is the same for every caller.
        if (p.visibility != Private) {
            for (const QString &topic : p.topics) {
                ++counts[topic];
            }
        }
    }
    std::vector<std::pair<QString, qint64>> ranked(counts.begin(), counts.end());
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    Json list = Json::array();
    for (std::size_t i = 0; i < ranked.size() && i < std::size_t(kHotTopicCount); ++i) {
        // The id is the rank in this reply, starting at 1, so a topic's id changes when its rank
        // does. The first three are marked hot.
        list.push_back({{"id", qint64(i + 1)},
                        {"name", ranked[i].first},
                        {"post_count", ranked[i].second},
                        {"is_hot", i < 3}});
    }
    return ServerReply::ok({{"list", list}});
}

ServerReply MomentDesk::comments(const QString &caller, const QString &postId) const
{
    const Post *p = find(postId);
    if (!p || !visibleTo(*p, caller)) {
        return momentRoutesNotFound();
    }
    Json list = Json::array();
    for (const Comment &c : p->comments) {
        Json entry{{"id", c.id}};
        addPerson(entry, c.userId);
        entry["content"] = c.content;
        // Comments keep no likes of their own, so the count is fixed at zero.
        entry["like_count"] = 0;
        entry["created_at"] = momentRoutesIsoUtc(c.at);
        list.push_back(entry);
    }
    return ServerReply::ok({{"list", list}, {"total", qint64(p->comments.size())}});
}

ServerReply MomentDesk::detail(const QString &caller, const QString &postId) const
{
    const Post *p = find(postId);
    if (!p || !visibleTo(*p, caller)) {
        return momentRoutesNotFound();
    }
    return ServerReply::ok(postJson(*p, caller));
}

ServerReply MomentDesk::myMoments(const QString &caller) const
{
    // Newest first by time: the demo stores its posts in no particular order.
    std::vector<const Post *> mine;
    for (auto it = m_posts.rbegin(); it != m_posts.rend(); ++it) {
        // No visibility check is needed, since authors see all their own posts.
        if (it->author == caller) {
            mine.push_back(&*it);
        }
    }
    std::stable_sort(mine.begin(), mine.end(), [](const Post *a, const Post *b) { return a->at > b->at; });
    Json list = Json::array();
    for (const Post *post : mine) {
        list.push_back(postJson(*post, caller));
    }
    return ServerReply::ok({{"list", list}});
}

// Orders posts by when the caller liked them, not by when they were published. A liked post drops
// out once its author restricts it or the caller hides it.
ServerReply MomentDesk::myLikes(const QString &caller) const
{
    std::vector<std::pair<QDateTime, const Post *>> liked;
    for (const Post &p : m_posts) {
        for (const Like &like : p.likes) {
            if (like.userId == caller && visibleTo(p, caller)) {
                liked.emplace_back(like.at, &p);
            }
        }
    }
    // Compares the times alone; the pair's own comparison would fall back on pointer values for
    // equal times.
    std::stable_sort(liked.begin(), liked.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    Json list = Json::array();
    for (const auto &[at, post] : liked) {
        list.push_back(postJson(*post, caller));
    }
    return ServerReply::ok({{"list", list}});
}

// Lists what others wrote under the caller's posts; the caller's own comments are skipped. The
// order is that of storage, post by post, not of time.
ServerReply MomentDesk::receivedComments(const QString &caller) const
{
    Json list = Json::array();
    for (const Post &p : m_posts) {
        if (p.author != caller) {
            continue;
        }
        for (const Comment &c : p.comments) {
            if (c.userId == caller) {
                continue;
            }
            Json entry{{"id", c.id}, {"type", "received_comment"}};
            addPerson(entry, c.userId);
            entry["content"] = c.content;
            entry["moment_id"] = p.id;
            entry["moment_brief"] = briefOf(p);
            entry["created_at"] = momentRoutesIsoUtc(c.at);
            list.push_back(entry);
        }
    }
    return ServerReply::ok({{"list", list}});
}

ServerReply MomentDesk::receivedLikes(const QString &caller) const
{
    Json list = Json::array();
    for (const Post &p : m_posts) {
        if (p.author != caller) {
            continue;
        }
        for (const Like &like : p.likes) {
            if (like.userId == caller) {
                continue;
            }
            // Likes have no id, so one is made from post and user, such as "5001-" followed by the
            // user id. It is unique as long as a user likes a post at most once, which like()
            // ensures.
            Json entry{{"id", p.id + u"-"_s + like.userId}, {"type", "like"}};
            addPerson(entry, like.userId);
            entry["moment_id"] = p.id;
            entry["moment_brief"] = briefOf(p);
            entry["created_at"] = momentRoutesIsoUtc(like.at);
            list.push_back(entry);
        }
    }
    return ServerReply::ok({{"list", list}});
}

// Checks everything before storing, so a refused request leaves no post behind and uses no id.
ServerReply MomentDesk::publish(const QString &caller, const Json &body)
{
    JsonReader r(body);
    const QString content = r.string("content");
    const qint64 type = r.integer("content_type", 1);
    const QStringList media = r.optStringList("media_urls").value_or(QStringList());
    const QString thumbnail = r.string("video_thumbnail");
    const QStringList topics = r.optStringList("topics").value_or(QStringList());
    const qint64 visibility = r.integer("visibility", Public);
    // The reader is asked once, after all fields have been read; none of the values above may be
    // relied on before this.
    if (!r.ok()) {
        return momentRoutesBadRequest(r.error());
    }
    if (type < 1 || type > 3 || visibility < Public || visibility > Private) {
        return momentRoutesBadRequest(u"\"content_type\" or \"visibility\" is out of range"_s);
    }
    if (content.trimmed().isEmpty() && media.isEmpty()) {
        return momentRoutesBadRequest(u"A moment needs a text or media"_s);
    }
    // A video post carries exactly one file and a picture post one to nine. The limit applies to
    // requests alone: the demo stores a post with eleven pictures through post().
    if ((type == 3 && media.size() != 1) || (type == 2 && media.isEmpty()) || media.size() > 9) {
        return momentRoutesBadRequest(u"The media do not match \"content_type\""_s);
    }
    const QString id = post({.author = caller,
                             .content = content,
                             .pictures = type == 2 ? media : QStringList(),
                             .video = type == 3 ? media.first() : QString(),
                             .thumbnail = thumbnail,
                             .topics = topics,
                             .visibility = int(visibility),
                             .at = clock().now()});
    // find() cannot return null here, as the post was stored by the statement above.
    return ServerReply::ok(postJson(*find(id), caller));
}

// Serves both like and unlike, and repeating either changes nothing: a second like adds no entry
// and sends no second event.
ServerReply MomentDesk::like(const QString &caller, const QString &postId, bool liked)
{
    Post *p = find(postId);
    if (!p || !visibleTo(*p, caller)) {
        return momentRoutesNotFound();
    }
    const auto mine = std::find_if(p->likes.begin(), p->likes.end(),
                                   [&](const Like &like) { return like.userId == caller; });
    if (liked && mine == p->likes.end()) {
        p->likes.push_back({caller, clock().now()});
        // The author hears of likes from others, not of their own, and taking a like back sends
        // nothing.
        if (p->author != caller) {
            Json event = Json::object();
            addPerson(event, caller);
            event["moment_id"] = p->id;
            m_backend.push({p->author}, u"moment_like"_s, event);
        }
    } else if (!liked && mine != p->likes.end()) {
        p->likes.erase(mine);
    }
    // The requested state can be echoed because both branches, and the case where nothing changed,
    // leave the post in that state.
    return ServerReply::ok({{"like_count", qint64(p->likes.size())}, {"is_liked", liked}});
}

ServerReply MomentDesk::comment(const QString &caller, const QString &postId, const Json &body)
{
    Post *p = find(postId);
    if (!p || !visibleTo(*p, caller)) {
        return momentRoutesNotFound();
    }
    JsonReader r(body);
    const QString content = r.string("content");
    const std::optional<QString> replyTo = r.optIdText("reply_to_id");
    if (!r.ok() || content.trimmed().isEmpty()) {
        return momentRoutesBadRequest(r.ok() ? u"\"content\" is required"_s : r.error());
    }
    // The author of the comment answered hears of it, unless they answer themselves.
    QString repliedTo;
    // Resolved before the new comment is stored, so it can match earlier comments only. An id that
    // matches none is ignored and the comment is stored all the same.
    if (replyTo) {
        for (const Comment &c : p->comments) {
            if (QString::number(c.id) == *replyTo) {
                repliedTo = c.userId;
            }
        }
    }
    addComment(postId, caller, content, clock().now());
    // This reference and `p` hold because addComment() appended to this post's comments and left
    // m_posts alone. Adding another comment could move the entry and invalidate `made`.
    const Comment &made = p->comments.back();
    Json entry{{"id", made.id}};
    addPerson(entry, caller);
    entry["content"] = made.content;
    entry["like_count"] = 0;
    entry["created_at"] = momentRoutesIsoUtc(made.at);
    if (p->author != caller) {
        Json event = Json::object();
        addPerson(event, caller);
        event["moment_id"] = p->id;
        event["content"] = content;
        m_backend.push({p->author}, u"moment_comment"_s, event);
    }
    // Separate from the event above, so a post's author whose own comment is answered receives
    // both: when Carol answers Bob under Bob's post, Bob gets moment_comment and moment_reply.
    if (!repliedTo.isEmpty() && repliedTo != caller) {
        Json event = Json::object();
        addPerson(event, caller);
        event["moment_id"] = p->id;
        event["content"] = content;
        m_backend.push({repliedTo}, u"moment_reply"_s, event);
    }
    return ServerReply::ok(entry);
}

// Affects the caller's view alone. Hiding the same post again answers 404, because by then it is
// no longer visible to the caller.
ServerReply MomentDesk::hide(const QString &caller, const QString &postId)
{
    const Post *p = find(postId);
    if (!p || !visibleTo(*p, caller)) {
        return momentRoutesNotFound();
    }
    m_hiddenPosts[caller].insert(postId);
    return ServerReply::ok();
}

// Covers the author's present and future posts, since the user id is stored and tested at each
// visibility check.
ServerReply MomentDesk::hideAuthor(const QString &caller, const QString &authorId)
{
    if (!m_backend.user(authorId)) {
        return ServerReply::failure(404, 404, u"No such user"_s);
    }
    if (authorId == caller) {
        return momentRoutesBadRequest(u"You cannot hide your own moments"_s);
    }
    m_hiddenAuthors[caller].insert(authorId);
    return ServerReply::ok();
}

// Changes the visibility and nothing else; a body without it leaves the post as it was and returns
// its current state.
ServerReply MomentDesk::update(const QString &caller, const QString &postId, const Json &body)
{
    Post *p = find(postId);
    if (!p || !visibleTo(*p, caller)) {
        return momentRoutesNotFound();
    }
    // Tested after visibility, so 403 goes to callers who can see the post already, and others get
    // the same 404 as for an unknown id.
    if (p->author != caller) {
        return ServerReply::failure(403, 403, u"Only the author may change a moment"_s);
    }
    JsonReader r(body);
    const std::optional<qint64> visibility = r.optInt("visibility");
    if (!r.ok() || (visibility && (*visibility < Public || *visibility > Private))) {
        return momentRoutesBadRequest(r.ok() ? u"\"visibility\" is out of range"_s : r.error());
    }
    if (visibility) {
        p->visibility = int(*visibility);
    }
    return ServerReply::ok(postJson(*p, caller));
}

ServerReply MomentDesk::remove(const QString &caller, const QString &postId)
{
    const Post *p = find(postId);
    if (!p || !visibleTo(*p, caller)) {
        return momentRoutesNotFound();
    }
    if (p->author != caller) {
        return ServerReply::failure(403, 403, u"Only the author may delete a moment"_s);
    }
    // Turns the pointer into a position: the third post is 2 past data(), so begin() + 2 is
    // erased. Likes and comments go with the post, and its id is not handed out again because the
    // counter does not go back.
    m_posts.erase(m_posts.begin() + (p - m_posts.data()));
    return ServerReply::ok();
}

namespace moment_routes {

// Registers the handlers, which keep a pointer to the backend and run long after this returns, so
// the backend has to outlive the routes.
void install(RouteTable &routes, Backend &backend)
{
    using Access = RouteTable::Access;
    using Call = RouteTable::Call;
    Backend *b = &backend;
    // Looks the desk up per call, so no desk is created until a route or the demo needs it.
    const auto desk = [b]() -> MomentDesk & { return MomentDesk::of(*b); };
    // Answers 400 itself when there is no usable JSON object, so handlers receive a parsed body.
    // The handler runs before this returns, which is why the callers may capture by reference.
    const auto withBody = [](const Call &call, const std::function<ServerReply(const Json &)> &handler) {
        const std::optional<Json> body = bodyOf(call);
        return body ? handler(*body) : momentRoutesBadRequest(u"The body must be a JSON object"_s);
    };

    routes.add("GET", u"/app/discover-menus"_s, Access::Public,
               [desk](const Call &) { return ServerReply::ok(desk().discoverMenus()); });
    routes.add("GET", u"/moment/list"_s, Access::SignedIn, [desk](const Call &call) {
        // A missing or non-numeric page becomes 0 here, which feed() raises to 1. A missing size
        // means 20, but one that is not a number becomes 0 and is raised to 1.
        const int page = call.request.queryValue(u"page"_s).toInt();
        const QString size = call.request.queryValue(u"page_size"_s);
        return desk().feed(call.userId, page, size.isEmpty() ? 20 : size.toInt());
    });
    routes.add("GET", u"/moment/topics/hot"_s, Access::SignedIn,
               [desk](const Call &) { return desk().hotTopics(); });
    routes.add("GET", u"/moment/my/moments"_s, Access::SignedIn,
               [desk](const Call &call) { return desk().myMoments(call.userId); });
    routes.add("GET", u"/moment/my/likes"_s, Access::SignedIn,
               [desk](const Call &call) { return desk().myLikes(call.userId); });
    // With "my" as :id, this path also fits "/moment/:id/comments" below. Look at how RouteTable
    // chooses between two matches before moving either.
    routes.add("GET", u"/moment/my/comments"_s, Access::SignedIn,
               [desk](const Call &call) { return desk().receivedComments(call.userId); });
    routes.add("GET", u"/moment/my/received-likes"_s, Access::SignedIn,
               [desk](const Call &call) { return desk().receivedLikes(call.userId); });
    routes.add("GET", u"/moment/:id/comments"_s, Access::SignedIn,
               [desk](const Call &call) { return desk().comments(call.userId, call.param(u"id"_s)); });
    routes.add("GET", u"/moment/:id/detail"_s, Access::SignedIn,
               [desk](const Call &call) { return desk().detail(call.userId, call.param(u"id"_s)); });
    routes.add("POST", u"/moment/publish"_s, Access::SignedIn, [desk, withBody](const Call &call) {
        return withBody(call, [&](const Json &body) { return desk().publish(call.userId, body); });
    });
    routes.add("POST", u"/moment/block-user/:uid"_s, Access::SignedIn,
               [desk](const Call &call) { return desk().hideAuthor(call.userId, call.param(u"uid"_s)); });
    // Each of the two routes holds its own copy of the flag, true for like and false for unlike.
    for (const bool liked : {true, false}) {
        routes.add(
            "POST", liked ? u"/moment/:id/like"_s : u"/moment/:id/unlike"_s, Access::SignedIn,
            [desk, liked](const Call &call) { return desk().like(call.userId, call.param(u"id"_s), liked); });
    }
    routes.add("POST", u"/moment/:id/comment"_s, Access::SignedIn, [desk, withBody](const Call &call) {
        return withBody(
            call, [&](const Json &body) { return desk().comment(call.userId, call.param(u"id"_s), body); });
    });
    routes.add("POST", u"/moment/:id/block"_s, Access::SignedIn,
               [desk](const Call &call) { return desk().hide(call.userId, call.param(u"id"_s)); });
    routes.add("PUT", u"/moment/:id"_s, Access::SignedIn, [desk, withBody](const Call &call) {
        return withBody(
            call, [&](const Json &body) { return desk().update(call.userId, call.param(u"id"_s), body); });
    });
    routes.add("DELETE", u"/moment/:id"_s, Access::SignedIn,
               [desk](const Call &call) { return desk().remove(call.userId, call.param(u"id"_s)); });
}

} // namespace moment_routes

namespace {

// One row of the demo table. Names are demo user names, turned into ids while seeding, and the
// texts are UTF-8, so they must go through fromUtf8.
struct DemoPost {
    const char *author;
    // Whole hours before the seeding time; it also decides the place in the feed, whatever the
    // row's position in the table.
    int hoursAgo;
    const char *content;
    int pictures; // drawn pictures; -1 for the video
    QStringList topics;
    int visibility;
    QList<const char *> likers;
    QList<QPair<const char *, const char *>> comments;
};

} // namespace

// Expects a desk without posts, because Bob's release post is later picked out as the first one
// stored. Likes and comments are stored directly, so seeding notifies nobody.
void seedMomentsDemo(Backend &backend, const QHash<QString, QString> &ids)
{
    MomentDesk &desk = MomentDesk::of(backend);
    const QDateTime now = clock().now();
    const auto id = [&ids](const char *name) { return ids.value(QString::fromLatin1(name)); };

    // A pool of pictures shared by the posts, drawn once.
    const QList<QPair<QColor, QColor>> palette = {
        {QColor(0x81, 0xd4, 0xfa), QColor(0x01, 0x57, 0x9b)},
        {QColor(0xa5, 0xd6, 0xa7), QColor(0x1b, 0x5e, 0x20)},
        {QColor(0xff, 0xcc, 0x80), QColor(0xe6, 0x51, 0x00)},
        {QColor(0xce, 0x93, 0xd8), QColor(0x4a, 0x14, 0x8c)},
        {QColor(0xef, 0x9a, 0x9a), QColor(0xb7, 0x1c, 0x1c)},
        {QColor(0x80, 0xcb, 0xc4), QColor(0x00, 0x4d, 0x40)},
    };
    // Six coloured tiles and a landscape make seven stored files, which the posts share by URL.
    QStringList pool;
    for (int i = 0; i < palette.size(); ++i) {
        pool.append(backend.storeFile(
            u"image"_s, u"moment-%1.png"_s.arg(i + 1),
            paintAvatarPng(QString::number(i + 1), palette[i].first, palette[i].second, 480), "image/png"));
    }
    pool.append(
        backend.storeFile(u"image"_s, u"moment-landscape.png"_s, paintLandscapePng(720, 480), "image/png"));
    const DemoVideo clip = makeDemoVideo(320, 180, 4, 8);
    const QString video = backend.storeFile(u"video"_s, u"moment-clip.avi"_s, clip.avi, "video/x-msvideo");
    const QString poster =
        backend.storeFile(u"image"_s, u"moment-clip.png"_s, pngBytes(clip.poster), "image/png");

    const QList<DemoPost> posts = {
        {"bob",
         1,
         "Release day! Thanks everyone who tested the builds 🚀",
         0,
         {u"work"_s},
         1,
         {"carol", "dave"},
         {{"carol", "Congrats!"}, {"dave", "🎉🎉"}}},
        {"carol",
         2,
         "New palette for the spring theme.",
         4,
         {u"design"_s},
         1,
         {"alice", "erin"},
         {{"alice", "The green one again ❤️"}}},
        {"alice",
         3,
         "Sunrise from the ridge #hiking",
         1,
         {u"hiking"_s},
         1,
         {"bob", "carol", "mei"},
         {{"bob", "Worth the early alarm"}, {"carol", "Stunning"}}},
        {"mei", 5, "周末去爬山，风景太美了！", 11, {u"hiking"_s, u"travel"_s}, 1, {"alice", "bob"}, {}},
        {"dave",
         8,
         "Six seconds of the trail, best part of the day.",
         -1,
         {u"hiking"_s},
         1,
         {"alice"},
         {{"alice", "Looks windy up there"}}},
        {"erin", 12, "Draft of the release notes is up for review.", 0, {u"work"_s}, 1, {}, {}},
        {"bob", 20, "Coffee, code, repeat.", 2, {u"life"_s}, 1, {"alice", "carol", "dave", "erin"}, {}},
        {"alice",
         30,
         "Reading list for the weekend: three novels and a map.",
         0,
         {u"books"_s},
         1,
         {"mei"},
         {{"mei", "Which map?"}}},
        {"carol", 50, "Pinned the icon set to the shared folder.", 3, {u"design"_s}, 2, {"alice"}, {}},
        {"alice", 80, "Note to self: water the plants.", 0, {}, 4, {}, {}},
        {"mei", 100, "今天的晚饭 🍜", 1, {u"food"_s}, 1, {"alice", "bob", "carol"}, {}},
        {"dave",
         130,
         "Helmet check before Saturday.",
         0,
         {u"hiking"_s},
         1,
         {"bob"},
         {{"bob", "Mine is ready"}}},
        {"alice",
         170,
         "Old photos from last year's trip.",
         4,
         {u"travel"_s},
         1,
         {"bob", "erin"},
         {{"erin", "Where is this?"}}},
        {"erin", 200, "Tip: Ctrl+K opens the search.", 0, {u"tips"_s}, 1, {"alice", "bob", "carol"}, {}},
        {"bob", 240, "Rainy Sunday, good for reading.", 1, {u"life"_s}, 1, {}, {}},
        {"carol", 300, "Sketches for the new onboarding.", 6, {u"design"_s}, 1, {"alice"}, {}},
        {"mei", 340, "学习新的菜谱中…", 0, {u"food"_s}, 1, {}, {}},
        {"dave", 400, "Map of the ridge loop, 14 km.", 1, {u"hiking"_s}, 1, {"mei"}, {}},
        {"alice",
         500,
         "First post on the Square!",
         0,
         {},
         1,
         {"bob", "carol", "dave"},
         {{"bob", "Welcome!"}, {"carol", "Hi Alice"}}},
        {"erin", 560, "Changelog template updated.", 0, {u"work"_s}, 1, {}, {}},
        {"bob", 620, "Bike repaired at last.", 2, {u"life"_s}, 1, {"dave"}, {}},
        {"carol", 700, "Colour study no. 3", 1, {u"design"_s}, 1, {}, {}},
        {"mei", 760, "春天来了 🌸", 3, {u"travel"_s}, 1, {"alice"}, {}},
        {"dave", 900, "Trail cleanup day, thanks all.", 0, {u"hiking"_s}, 1, {"bob", "carol"}, {}},
        {"erin", 1000, "Hello from the news team.", 0, {}, 1, {}, {}},
    };
    // Runs on across posts and wraps at seven, so neighbouring posts start with different
    // pictures. Carol's four take 0 to 3, Alice's one takes 4, and Mei's eleven start at 5 and
    // repeat some within the post.
    int next = 0;
    for (const DemoPost &p : posts) {
        MomentDesk::NewPost post{.author = id(p.author),
                                 .content = QString::fromUtf8(p.content),
                                 .topics = p.topics,
                                 .visibility = p.visibility,
                                 .at = now.addSecs(-qint64(p.hoursAgo) * 3600)};
        if (p.pictures < 0) {
            post.video = video;
            post.thumbnail = poster;
        }
        for (int i = 0; i < p.pictures; ++i) {
            post.pictures.append(pool[next++ % pool.size()]);
        }
        const QString postId = desk.post(post);
        // Likes come first and comments follow on the same minute count: Bob's first post has
        // likes 5 and 6 minutes after it and comments at 7 and 8.
        int minute = 5;
        for (const char *liker : p.likers) {
            desk.addLike(postId, id(liker), post.at.addSecs(60 * minute++));
        }
        for (const auto &[who, text] : p.comments) {
            desk.addComment(postId, id(who), QString::fromUtf8(text), post.at.addSecs(60 * minute++));
        }
    }
    // Older everyday posts, so that the feed runs to a third page.
    const QList<const char *> authors = {"bob", "carol", "dave", "erin", "mei", "alice"};
    const QList<const char *> lines = {"Morning walk by the river.",   "Lunch with the team.",
                                       "A quiet evening with a book.", "Trying a new recipe tonight.",
                                       "Weekend market finds.",        "Fixed the garden fence."};
    // With the 25 posts above this makes 48, so at 20 per page the third page is reached even for
    // a caller who cannot see the two restricted ones.
    constexpr int kOlderPosts = 23;
    for (int i = 0; i < kOlderPosts; ++i) {
        MomentDesk::NewPost post{.author = id(authors[i % authors.size()]),
                                 .content = QString::fromUtf8(lines[i % lines.size()]),
                                 .topics = {u"life"_s},
                                 .at = now.addSecs(-qint64(1100 + 60 * i) * 3600)};
        // Cycles through none, one and two pictures.
        for (int k = 0; k < i % 3; ++k) {
            post.pictures.append(pool[next++ % pool.size()]);
        }
        const QString postId = desk.post(post);
        if (i % 2 == 0) {
            // The liker is the next author in the list, so nobody likes their own post: for i = 4
            // Mei writes and Alice likes.
            desk.addLike(postId, id(authors[(i + 1) % authors.size()]), post.at.addSecs(300));
        }
    }
    // Bob's release post gathers a dozen comments.
    const QString busy = desk.posts()[0].id;
    const QList<QPair<const char *, const char *>> chatter = {
        {"alice", "Finally!"},
        {"erin", "Notes are out too."},
        {"mei", "恭喜！"},
        {"carol", "The icons look great"},
        {"bob", "Thanks all 🙏"},
        {"dave", "Downloading now"},
        {"alice", "Smooth update here"},
        {"erin", "Shared it on the channel"},
        {"mei", "👍"},
        {"carol", "Next: dark mode polish"},
    };
    // Starts after the likes and comments given above. The ten comments fall 30 to 39 minutes
    // after a post that is one hour old, so all of them lie in the past; a much longer list would
    // run past the present.
    int minute = 30;
    for (const auto &[who, text] : chatter) {
        desk.addComment(busy, id(who), QString::fromUtf8(text), desk.posts()[0].at.addSecs(60 * minute++));
    }
}

} // namespace nimbrel::server
