#pragma once

// The moments feed: one holder for the process, its first page and further pages, the operations
// on one moment, the hot topics and the count of moment notifications that arrived over the
// WebSocket. Screens watch narrow parts of it:
//
//   MomentNotifier &feed = container.read(momentProvider);
//   spawn(u"Moment", feed.initialize());                      // the feed's first start
//   m_structure = container.listen(momentsStructureProvider, [this](quint64) { relayout(); });
//   m_card = container.listen(momentByIdProvider(id), [this](const std::optional<Moment> &m) { ... },
//                             FireImmediately::Yes);           // one card follows one moment
//   spawn(u"Moment", feed.toggleLike(id));                    // optimistic, rolled back on refusal
//   if (co_await feed.deleteMoment(id)) { ... }               // the feed changes after the server
//
// Every change maps the list into a new one in which only the moments concerned are new copies, so
// a like notifies one card and leaves the structure alone. A sign-out step calls reset(): replies
// to requests made before are dropped, the notification handlers stay. Nothing here throws.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/models/moment.h"
#include "core/services/api/api_response.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/value_notifier.h"
#include "core/utils/json_fwd.h"
#include "features/moments/models/comment.h"
#include "features/moments/models/topic.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace nimbrel {

class Ref;
class WebSocketService;

struct MomentState {
    QList<Moment> moments; // server order, page after page
    QList<Topic> hotTopics;
    bool isLoading = false;       // the first page is being loaded
    bool isLoadingMore = false;   // a further page is being loaded
    std::optional<QString> error; // why the last first-page load failed
    bool hasMore = true;
    bool isInitialized = false; // a first-page load ended since the start or the last reset
    int unreadCount = 0;        // moment notifications not yet seen

    // A copy to change: every field kept but the error, which every change clears.
    MomentState next() const;

    // The lists compare by identity: every change makes a new list.
    bool operator==(const MomentState &other) const;
};

class MomentNotifier : public Notifier<MomentState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit MomentNotifier(Ref &ref);
    ~MomentNotifier() override;

    // Once per start of the feed (after a reset again): the cached first page, then the server's,
    // then the hot topics.
    QCoro::Task<> initialize();
    // The first page, replacing the feed; a failure keeps the list and sets the error.
    QCoro::Task<> loadMoments();
    QCoro::Task<> refresh();
    // The next page, appending the moments not listed yet.
    QCoro::Task<> loadMoreMoments();
    QCoro::Task<> loadHotTopics();
    // The first page of a moment's comments; empty on any failure.
    QCoro::Task<QList<Comment>> getComments(QString momentId);
    // Publishes and, on success, loads the first page again.
    QCoro::Task<bool> publishMoment(QString content, MomentContentType type, QStringList mediaUrls,
                                    QStringList topics, std::optional<QString> videoThumbnail,
                                    MomentVisibility visibility);

    // Optimistic like or unlike of a moment of the feed; nothing for a moment outside it or one
    // whose like is already on its way.
    QCoro::Task<> toggleLike(QString momentId);
    // Like or unlike of a moment that may be outside the feed, server first; gives the new flag
    // (the given one when refused or already on its way).
    QCoro::Task<bool> toggleLikeWithState(QString momentId, bool isLiked);
    // The new comment (the feed's copy counts one more), or none.
    QCoro::Task<std::optional<Comment>> addComment(QString momentId, QString text);
    // Each true once the server agreed and the feed followed.
    QCoro::Task<bool> deleteMoment(QString momentId);
    QCoro::Task<bool> setPrivate(QString momentId);
    QCoro::Task<bool> blockMoment(QString momentId);
    QCoro::Task<bool> blockUser(QString userId);

    void removeMomentLocally(const QString &momentId);
    void removeUserMomentsLocally(const QString &userId);
    void incrementUnreadCount();
    void clearUnreadCount();
    // The initial state; replies to requests made before are dropped (sign-out).
    void reset();

    // The first moment of the feed with this id (constant time).
    std::optional<Moment> momentById(const QString &momentId) const;
    // An order-sensitive hash of the feed's ids.
    quint64 structureHash() const { return m_structureHash; }

private:
    // Whether a new list may hold other ids or another order than the present one.
    enum class Structure { MayChange, Same };
    // Replaces the state, keeping the index of ids in step first.
    void apply(MomentState next, Structure structure = Structure::MayChange);
    // Whether a reply may still change the state: the holder lives and no reset came since
    // `generation` was taken.
    bool isCurrent(quint64 generation) const;
    // Every moment with this id replaced by `change` of it.
    template <class F> void mapMoments(const QString &momentId, F change);
    QCoro::Task<ApiResponse<Json>> like(QString momentId, bool wasLiked);
    // Waits for the request; on success runs `change` while the reply still belongs to this account.
    // A refusal is logged with `failureLog` when one is given.
    QCoro::Task<bool> afterServer(QCoro::Task<ApiResponse<Json>> request, std::function<void()> change,
                                  QString failureLog);
    QCoro::Task<> restoreFeedCache();
    std::optional<QString> feedCacheKey() const;
    void saveFeedCache(const QString &key, const Json &list);
    void onMomentEvent(int type);
    void dispose();

    Ref &m_ref;
    QPointer<WebSocketService> m_ws;
    QStringList m_handlerIds;
    QSet<QString> m_likesInFlight;
    int m_page = 1;
    quint64 m_generation = 0;
    quint64 m_structureHash = 0;
    QHash<QString, qsizetype> m_firstIndex; // id -> first position in the feed
};

extern const Provider<MomentNotifier> momentProvider;

// One moment of the feed by id, or none; notifies only when that moment changes. Released when
// nothing watches it.
using MomentByIdNotifier = ValueNotifier<std::optional<Moment>>;
extern const FamilyProvider<MomentByIdNotifier, QString> momentByIdProvider;

// The feed's order of ids as one number: changes when moments come, go or move, never for a like.
using MomentsStructureNotifier = ValueNotifier<quint64>;
extern const Provider<MomentsStructureNotifier> momentsStructureProvider;

} // namespace nimbrel
