#pragma once

#include "support/server/route_table.h"
#include "support/server/server_reply.h"

#include <core/utils/json.h>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <vector>

namespace nimbrel::server {

class Backend;

// The moments of the local server: posts with pictures or a video, likes, comments, what each user
// has hidden, and the interactions each author receives. A like or a comment by someone else pushes
// "moment_like" or "moment_comment" to the author.
//
//   MomentDesk &desk = MomentDesk::of(server.backend());
//   const QString id = desk.post({.author = bobUuid, .content = u"Hello"_s, .at = now});
//   desk.like(aliceUuid, id);
class MomentDesk : public QObject {
    Q_OBJECT
public:
    enum Visibility { Public = 1, Contacts = 2, Selected = 3, Private = 4 };

    struct Like {
        QString userId;
        QDateTime at;
    };
    struct Comment {
        qint64 id = 0;
        QString userId;
        QString content;
        QDateTime at;
    };
    struct Post {
        QString id;
        QString author;
        QString content;
        int contentType = 1; // 1 text, 2 pictures, 3 video
        QStringList media;
        QString thumbnail;
        QStringList topics;
        int visibility = Public;
        QDateTime at;
        std::vector<Like> likes; // oldest first
        std::vector<Comment> comments;
        int shares = 0;
    };
    struct NewPost {
        QString author;
        QString content;
        QStringList pictures;
        QString video;
        QString thumbnail;
        QStringList topics;
        int visibility = Public;
        QDateTime at;
    };

    static MomentDesk &of(Backend &backend);

    // Stores a post as demo data does; pushes nothing. Gives its id.
    QString post(const NewPost &post);
    // Stores a like or a comment as demo data does, at a given time; pushes nothing.
    void addLike(const QString &postId, const QString &userId, const QDateTime &at);
    void addComment(const QString &postId, const QString &userId, const QString &content,
                    const QDateTime &at);
    const std::vector<Post> &posts() const { return m_posts; }

    // The entries of "/app/discover-menus"; tests may replace them.
    const Json &discoverMenus() const { return m_discoverMenus; }
    void setDiscoverMenus(Json menus) { m_discoverMenus = std::move(menus); }

    // The calls.
    ServerReply feed(const QString &caller, int page, int pageSize) const;
    ServerReply hotTopics() const;
    ServerReply comments(const QString &caller, const QString &postId) const;
    ServerReply detail(const QString &caller, const QString &postId) const;
    ServerReply myMoments(const QString &caller) const;
    ServerReply myLikes(const QString &caller) const;
    ServerReply receivedComments(const QString &caller) const;
    ServerReply receivedLikes(const QString &caller) const;
    ServerReply publish(const QString &caller, const Json &body);
    ServerReply like(const QString &caller, const QString &postId, bool liked);
    ServerReply comment(const QString &caller, const QString &postId, const Json &body);
    ServerReply hide(const QString &caller, const QString &postId);
    ServerReply hideAuthor(const QString &caller, const QString &authorId);
    ServerReply update(const QString &caller, const QString &postId, const Json &body);
    ServerReply remove(const QString &caller, const QString &postId);
    // The posts the caller may see whose text or a topic holds the keyword, ignoring case; newest
    // first, as a bare array.
    ServerReply search(const QString &caller, const QString &keyword) const;

private:
    explicit MomentDesk(Backend &backend);
    Post *find(const QString &postId);
    const Post *find(const QString &postId) const;
    // Whether the viewer may see the post: the author always; others by its visibility, unless they
    // hid it or its author.
    bool visibleTo(const Post &post, const QString &viewer) const;
    Json postJson(const Post &post, const QString &viewer) const;
    // The person's "user_id", "user_name" and "user_avatar" into an entry.
    void addPerson(Json &entry, const QString &userId) const;
    QString briefOf(const Post &post) const;

    Backend &m_backend;
    std::vector<Post> m_posts;                     // oldest first
    QHash<QString, QSet<QString>> m_hiddenPosts;   // viewer -> post ids
    QHash<QString, QSet<QString>> m_hiddenAuthors; // viewer -> author ids
    qint64 m_lastId = 0;
    Json m_discoverMenus;
};

namespace moment_routes {

// GET "/app/discover-menus", "/moment/list", "/moment/topics/hot", "/moment/my/moments", "/moment/my/likes",
// "/moment/my/comments", "/moment/my/received-likes", "/moment/:id/comments", "/moment/:id/detail";
// POST "/moment/publish", "/moment/:id/like", "/moment/:id/unlike", "/moment/:id/comment",
// "/moment/:id/block", "/moment/block-user/:uid"; PUT and DELETE "/moment/:id".
void install(RouteTable &routes, Backend &backend);

} // namespace moment_routes

namespace moment_search_routes {

// GET "/moment/search?keyword=".
void install(RouteTable &routes, Backend &backend);

} // namespace moment_search_routes

// Demo posts by several accounts: texts, pictures the server draws, a video, topics, likes and
// comments; some of Alice's are liked and commented by others, one of hers is private. `ids` maps
// demo user names to uuids.
void seedMomentsDemo(Backend &backend, const QHash<QString, QString> &ids);

} // namespace nimbrel::server
