/*
 * Answers a keyword search over the stored posts. The route passes the signed-in caller and the
 * "keyword" query value to the desk, which filters, sorts and renders the posts for that caller.
 */
#include "support/server/moment_routes.h"

#include <core/utils/json.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel::server {

ServerReply MomentDesk::search(const QString &caller, const QString &keyword) const
{
    // Pointers into m_posts avoid copying whole posts; they hold because nothing here changes that
    // vector.
    std::vector<const Post *> found;
    for (const Post &post : m_posts) {
        if (!visibleTo(post, caller)) {
            continue;
        }
        // An empty keyword is contained in any text, so it finds each post the caller may see.
        const bool inTopics = std::any_of(post.topics.begin(), post.topics.end(), [&](const QString &topic) {
            return topic.contains(keyword, Qt::CaseInsensitive);
        });
        if (inTopics || post.content.contains(keyword, Qt::CaseInsensitive)) {
            found.push_back(&post);
        }
    }
    // Posts with equal times keep their order in m_posts.
    std::stable_sort(found.begin(), found.end(), [](const Post *a, const Post *b) { return a->at > b->at; });
    Json list = Json::array();
    for (const Post *post : found) {
        list.push_back(postJson(*post, caller));
    }
    return ServerReply::ok(list);
}

namespace moment_search_routes {

void install(RouteTable &routes, Backend &backend)
{
    Backend *b = &backend;
    routes.add("GET", u"/moment/search"_s, RouteTable::Access::SignedIn, [b](const RouteTable::Call &call) {
        return MomentDesk::of(*b).search(call.userId, call.request.queryValue(u"keyword"_s));
    });
}

} // namespace moment_search_routes

} // namespace nimbrel::server
