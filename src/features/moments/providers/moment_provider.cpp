/*
 * Holds the moments feed as one state and changes it through apply(), which keeps an id index and
 * a structure hash in step with the list. initialize() shows the account's cached first page, then
 * loads page 1 and the hot topics; loadMoreMoments() appends further pages. toggleLike() changes
 * the feed before the server answers, while comments, deletions and blocks wait for success.
 * Coroutines that write to the state after a request check that the notifier still exists and that
 * reset() has not raised the generation. Two derived providers follow one moment, or just the hash
 * of the list.
 */
#include "features/moments/providers/moment_provider.h"

#include "core/utils/json.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/platform_service.h"
#include "core/platform/preference_store.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_path.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/models/wire_reader.h"
#include "core/services/api/websocket_provider.h"
#include "core/services/notification_sound_service.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/log.h"
#include "features/moments/models/moment_json.h"
#include "features/moments/models/moment_list.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kMomentProviderArea = u"Moment";
const QString kMomentProviderListPath = u"/moment/list"_s;
const QString kHotTopicsPath = u"/moment/topics/hot"_s;
const QString kPublishPath = u"/moment/publish"_s;
const QString kFeedCachePrefix = u"moment_feed_cache_v1_"_s;
constexpr int kMomentProviderPrivateVisibility = 4;

PreferenceStore *momentProviderPreferences()
{
    return platformService<PreferenceStore>();
}

ApiQuery pageQuery(int page)
{
    return {{u"page"_s, page}, {u"page_size"_s, MomentNotifier::kPageSize}};
}

// The "list" of a reply's data: a missing or null list is an empty one.
Json listOf(const Json &data)
{
    const auto it = data.find("list");
    return it == data.end() || it->is_null() ? Json::array() : *it;
}

// A failure for a request that was never sent (an id that cannot be a path segment).
ApiResponse<Json> unsent()
{
    return ApiResponse<Json>::failure(-1, tr(u"sv_unknown_error_occurred"_s));
}

// The coroutine holds copies of its arguments, since the notifier that spawned the write may be
// gone before it ends.
QCoro::Task<> writeFeedCache(QPointer<PreferenceStore> store, QString key, QString text)
{
    if (!store) {
        co_return;
    }
    QCoro::Task<bool> writing = store->setString(key, text);
    if (!co_await writing) {
        log(kMomentProviderArea, u"save feed cache failed: the preference was not written"_s);
    }
}

} // namespace

MomentState MomentState::next() const
{
    // The copy shares the list buffers until one is written to. Clearing error here means a
    // message lasts until the next state built this way.
    MomentState copy = *this;
    copy.error.reset();
    return copy;
}

bool MomentState::operator==(const MomentState &other) const
{
    // Lists are compared by buffer address and size, not by content, which stays cheap for a long
    // feed. Copies that share a buffer are equal; a rebuilt list with the same moments counts as
    // different.
    return moments.constData() == other.moments.constData() && moments.size() == other.moments.size() &&
           hotTopics.constData() == other.hotTopics.constData() &&
           hotTopics.size() == other.hotTopics.size() && isLoading == other.isLoading &&
           isLoadingMore == other.isLoadingMore && error == other.error && hasMore == other.hasMore &&
           isInitialized == other.isInitialized && unreadCount == other.unreadCount;
}

MomentNotifier::MomentNotifier(Ref &ref)
    : m_ref(ref)
{
    m_ws = &ref.read(webSocketServiceProvider);
    WSHandlerRegistry &events = m_ws->registry();
    const QList<QPair<QString, NotificationType>> kinds = {
        {u"moment_like"_s, NotificationType::MomentLike},
        {u"moment_comment"_s, NotificationType::MomentComment},
        {u"moment_reply"_s, NotificationType::MomentReply},
    };
    for (const auto &[event, type] : kinds) {
        // The lambda holds this, so the ids are kept for dispose() to unregister; a handler left
        // behind would call into a deleted notifier.
        m_handlerIds.append(
            events.registerHandler(event, [this, type](const Json &) { onMomentEvent(int(type)); }));
    }
    ref.onDispose([this] { dispose(); });
}

MomentNotifier::~MomentNotifier()
{
    dispose();
}

// Runs from the container's onDispose and from the destructor, so it has to bear a second call: by
// then m_ws is null and the id list is empty.
void MomentNotifier::dispose()
{
    if (m_ws) {
        for (const QString &id : std::as_const(m_handlerIds)) {
            m_ws->registry().unregisterHandler(id);
        }
    }
    m_handlerIds.clear();
    m_ws = nullptr;
    m_likesInFlight.clear();
}

// A request that noted generation 3 is stale once reset() makes it 4. Callers test their QPointer
// first, because this reads members.
bool MomentNotifier::isCurrent(quint64 generation) const
{
    return !isDisposed() && generation == m_generation;
}

// Skips the hash when the list buffer is unchanged, as for a loading flag, or when the caller
// promises with Structure::Same that ids and order stay put. Passing Same for a changed order
// would leave m_firstIndex and the hash stale.
void MomentNotifier::apply(MomentState next, Structure structure)
{
    const bool newList = next.moments.constData() != state().moments.constData() ||
                         next.moments.size() != state().moments.size();
    if (structure == Structure::MayChange && newList) {
        const quint64 hash = momentIdsHash(next.moments);
        // The second test catches a list that goes between empty and filled while its hash happens
        // to equal the stored one. Index and hash are updated before setState(), so code told of
        // the new state finds them matching it.
        if (hash != m_structureHash || m_firstIndex.isEmpty() != next.moments.isEmpty()) {
            m_structureHash = hash;
            m_firstIndex = firstIndexById(next.moments);
        }
    }
    setState(std::move(next));
}

// Takes the position from m_firstIndex and uses it if the moment there has this id. An id missing
// from the index gives nullopt without a scan.
std::optional<Moment> MomentNotifier::momentById(const QString &momentId) const
{
    const QList<Moment> &moments = state().moments;
    const auto it = m_firstIndex.constFind(momentId);
    if (it == m_firstIndex.cend()) {
        return std::nullopt;
    }
    if (*it < moments.size() && moments[*it].id == momentId) {
        return moments[*it];
    }
    // Two orders of ids with one hash: look it up the slow way.
    for (const Moment &moment : moments) {
        if (moment.id == momentId) {
            return moment;
        }
    }
    return std::nullopt;
}

// Structure::Same below requires that change leaves the id alone. An id outside the feed returns
// early, so no new state is set for it.
template <class F> void MomentNotifier::mapMoments(const QString &momentId, F change)
{
    if (!m_firstIndex.contains(momentId)) {
        return;
    }
    MomentState next = state().next();
    next.moments = mapWhereId(state().moments, momentId, change);
    apply(std::move(next), Structure::Same);
}

// The key contains the user id, so accounts do not share a cached feed. With nobody signed in
// there is no key, and nothing is restored or saved.
std::optional<QString> MomentNotifier::feedCacheKey() const
{
    const AuthState &auth = m_ref.read(authServiceProvider).state();
    if (!auth.user || auth.user->id.isEmpty()) {
        return std::nullopt;
    }
    return kFeedCachePrefix + auth.user->id;
}

void MomentNotifier::saveFeedCache(const QString &key, const Json &list)
{
    spawn(kMomentProviderArea, writeFeedCache(momentProviderPreferences(), key, dumpJsonText(list)));
}

// The restored page is on show while loadMoments() runs. The notifier may go during a wait, hence
// the check of self before the next member call. loadMoments() sets isInitialized on a failed
// reply as well, so later calls then return at once.
QCoro::Task<> MomentNotifier::initialize()
{
    if (isDisposed() || state().isInitialized) {
        co_return;
    }
    const QPointer<MomentNotifier> self(this);
    QCoro::Task<> restoring = restoreFeedCache();
    co_await restoring;
    if (!self) {
        co_return;
    }
    QCoro::Task<> loading = loadMoments();
    co_await loading;
    if (!self) {
        co_return;
    }
    QCoro::Task<> topics = loadHotTopics();
    co_await topics;
}

QCoro::Task<> MomentNotifier::restoreFeedCache()
{
    const std::optional<QString> key = feedCacheKey();
    const PreferenceStore *store = momentProviderPreferences();
    if (isDisposed() || !state().moments.isEmpty() || !key || !store) {
        co_return;
    }
    const QString text = store->getString(*key).valueOr(QString());
    if (text.isEmpty()) {
        co_return;
    }
    const std::optional<Json> cached = parseJson(text.toUtf8());
    QString why = u"not JSON"_s;
    const std::optional<QList<Moment>> moments = cached ? momentsFromJson(*cached, &why) : std::nullopt;
    if (!moments) {
        log(kMomentProviderArea, u"restore feed cache failed: "_s + why);
        co_return;
    }
    if (moments->isEmpty() || !state().moments.isEmpty()) {
        co_return;
    }
    MomentState next = state().next();
    next.moments = *moments;
    // A full page suggests that another follows, the same rule as in loadMoments(). If kPageSize
    // were 20, 20 moments would allow loading more and 19 would not.
    next.hasMore = moments->size() >= kPageSize;
    apply(std::move(next));
}

// Replaces the list with page 1. On failure the old moments stay and error is set, so a restored
// cache remains visible.
QCoro::Task<> MomentNotifier::loadMoments()
{
    if (isDisposed()) {
        co_return;
    }
    const QPointer<MomentNotifier> self(this);
    const quint64 generation = m_generation;
    // The key of the account that asks, not of whoever is signed in when the answer comes.
    const std::optional<QString> cacheKey = feedCacheKey();
    MomentState loading = state().next();
    loading.isLoading = true;
    apply(std::move(loading));
    m_page = 1;

    QCoro::Task<ApiResponse<Json>> request =
        m_ref.read(apiClientProvider).get(kMomentProviderListPath, pageQuery(1));
    const ApiResponse<Json> reply = co_await request;
    if (!self || !isCurrent(generation)) {
        co_return;
    }
    // Built from the state as it is after the wait, so an unread count that rose meanwhile is not
    // overwritten by the copy made before the request.
    MomentState next = state().next();
    next.isLoading = false;
    next.isInitialized = true;
    if (!reply.isSuccess() || !reply.data) {
        next.error = reply.message.value_or(QString());
        apply(std::move(next));
        co_return;
    }
    QString why = u"the data is no object"_s;
    const Json list = reply.data->is_object() ? listOf(*reply.data) : Json();
    const std::optional<QList<Moment>> moments =
        reply.data->is_object() ? momentsFromJson(list, &why) : std::nullopt;
    if (!moments) {
        log(kMomentProviderArea, u"unreadable feed page: "_s + why);
        next.error = why;
        apply(std::move(next));
        co_return;
    }
    next.moments = *moments;
    next.hasMore = moments->size() >= kPageSize;
    apply(std::move(next));
    // Stores the list as received, not the parsed moments, so restoreFeedCache() can read it with
    // the same momentsFromJson(). An unreadable page has returned above and leaves the old cache
    // in place.
    if (cacheKey) {
        saveFeedCache(*cacheKey, list);
    }
}

QCoro::Task<> MomentNotifier::refresh()
{
    QCoro::Task<> loading = loadMoments();
    co_await loading;
}

QCoro::Task<> MomentNotifier::loadMoreMoments()
{
    if (isDisposed() || state().isLoadingMore || !state().hasMore) {
        co_return;
    }
    const QPointer<MomentNotifier> self(this);
    const quint64 generation = m_generation;
    MomentState loading = state().next();
    loading.isLoadingMore = true;
    apply(std::move(loading));
    // Counted up before the request and back down on failure: from 1 it asks for page 2, and if
    // that fails the next call asks for page 2 again.
    ++m_page;

    QCoro::Task<ApiResponse<Json>> request =
        m_ref.read(apiClientProvider).get(kMomentProviderListPath, pageQuery(m_page));
    const ApiResponse<Json> reply = co_await request;
    if (!self || !isCurrent(generation)) {
        co_return;
    }
    MomentState next = state().next();
    next.isLoadingMore = false;
    QString why;
    const std::optional<QList<Moment>> page = reply.isSuccess() && reply.data && reply.data->is_object()
                                                  ? momentsFromJson(listOf(*reply.data), &why)
                                                  : std::nullopt;
    // A failed request leaves why empty, so the log is for pages that came but did not parse. The
    // moments and hasMore stay as they were, so a later scroll can try again.
    if (!page) {
        if (!why.isEmpty()) {
            log(kMomentProviderArea, u"unreadable feed page: "_s + why);
        }
        --m_page;
        apply(std::move(next));
        co_return;
    }
    // Uses the list as it stands now; a copy from before the wait would bring back a moment
    // removed meanwhile. hasMore goes by the size of the received page, not by how many moments
    // were added.
    next.moments = appendUnlisted(state().moments, *page);
    next.hasMore = page->size() >= kPageSize;
    apply(std::move(next));
}

QCoro::Task<> MomentNotifier::loadHotTopics()
{
    if (isDisposed()) {
        co_return;
    }
    const QPointer<MomentNotifier> self(this);
    const quint64 generation = m_generation;
    QCoro::Task<ApiResponse<Json>> request = m_ref.read(apiClientProvider).get(kHotTopicsPath);
    const ApiResponse<Json> reply = co_await request;
    if (!self || !isCurrent(generation) || !reply.isSuccess() || !reply.data || !reply.data->is_object()) {
        co_return;
    }
    QString why;
    std::optional<QList<Topic>> topics = wire::readList<Topic>(listOf(*reply.data), &why);
    if (!topics) {
        log(kMomentProviderArea, u"Load hot topics failed: "_s + why);
        co_return;
    }
    MomentState next = state().next();
    next.hotTopics = std::move(*topics);
    apply(std::move(next));
}

// Fetches the first page of comments and leaves the feed state alone. An unusable id, a failed
// request and an unreadable list give the same empty list as a post without comments.
QCoro::Task<QList<Comment>> MomentNotifier::getComments(QString momentId)
{
    const std::optional<QString> path = apiPath(u"/moment/%1/comments"_s, {momentId});
    if (!path || isDisposed()) {
        co_return QList<Comment>{};
    }
    QCoro::Task<ApiResponse<Json>> request = m_ref.read(apiClientProvider).get(*path, pageQuery(1));
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess() || !reply.data || !reply.data->is_object()) {
        co_return QList<Comment>{};
    }
    QString why;
    std::optional<QList<Comment>> comments = wire::readList<Comment>(listOf(*reply.data), &why);
    if (!comments) {
        log(kMomentProviderArea, u"Get comments error: "_s + why);
        co_return QList<Comment>{};
    }
    co_return *comments;
}

QCoro::Task<bool> MomentNotifier::publishMoment(QString content, MomentContentType type,
                                                QStringList mediaUrls, QStringList topics,
                                                std::optional<QString> videoThumbnail,
                                                MomentVisibility visibility)
{
    if (isDisposed()) {
        co_return false;
    }
    Json body = Json::object();
    body["content"] = content;
    body["content_type"] = momentContentTypeCode(type);
    body["media_urls"] = mediaUrls;
    if (videoThumbnail) {
        body["video_thumbnail"] = *videoThumbnail;
    }
    body["topics"] = topics;
    body["visibility"] = momentVisibilityCode(visibility);
    const QPointer<MomentNotifier> self(this);
    const quint64 generation = m_generation;
    QCoro::Task<ApiResponse<Json>> request =
        m_ref.read(apiClientProvider).post(kPublishPath, std::move(body));
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess()) {
        co_return false;
    }
    // Reloads page 1 instead of inserting the new post, and returns after that. The result tells
    // of the publishing, so a failed reload still gives true.
    if (self && isCurrent(generation)) {
        QCoro::Task<> loading = loadMoments();
        co_await loading;
    }
    co_return true;
}

QCoro::Task<ApiResponse<Json>> MomentNotifier::like(QString momentId, bool wasLiked)
{
    const std::optional<QString> path =
        apiPath(wasLiked ? u"/moment/%1/unlike"_s : u"/moment/%1/like"_s, {momentId});
    if (!path) {
        co_return unsent();
    }
    QCoro::Task<ApiResponse<Json>> request = m_ref.read(apiClientProvider).post(*path);
    co_return co_await request;
}

QCoro::Task<> MomentNotifier::toggleLike(QString momentId)
{
    // A second tap on a post is dropped until the first is answered. The id is tested as a path
    // segment here, before a change is shown that would have to be taken back.
    if (isDisposed() || m_likesInFlight.contains(momentId) || !apiPath(u"/%1"_s, {momentId})) {
        co_return;
    }
    const std::optional<Moment> moment = momentById(momentId);
    if (!moment) {
        co_return;
    }
    m_likesInFlight.insert(momentId);
    const bool wasLiked = moment->isLiked;
    const qint64 step = wasLiked ? -1 : 1;
    // Shown before the server answers: a post with 5 likes goes to 6 at once, or to 4 when the
    // like is taken away.
    mapMoments(momentId, [&](const Moment &m) { return m.withLike(!wasLiked, m.likeCount + step); });

    const QPointer<MomentNotifier> self(this);
    const quint64 generation = m_generation;
    QCoro::Task<ApiResponse<Json>> request = like(momentId, wasLiked);
    const ApiResponse<Json> reply = co_await request;
    // After a reset the set and the feed belong to whoever came next.
    if (!self || !isCurrent(generation)) {
        co_return;
    }
    if (!reply.isSuccess()) {
        // Undoes the step on the moment as it is now, 6 back to 5, so a comment count changed
        // during the wait is kept.
        mapMoments(momentId, [&](const Moment &m) { return m.withLike(wasLiked, m.likeCount - step); });
    }
    m_likesInFlight.remove(momentId);
}

// Returns the like state to show, the given one on failure, and also works for a post outside the
// feed. The feed changes after success, where toggleLike() changes it first. Both use
// m_likesInFlight, so one holds off the other for the same post.
QCoro::Task<bool> MomentNotifier::toggleLikeWithState(QString momentId, bool isLiked)
{
    if (isDisposed() || m_likesInFlight.contains(momentId) || !apiPath(u"/%1"_s, {momentId})) {
        co_return isLiked;
    }
    m_likesInFlight.insert(momentId);
    const QPointer<MomentNotifier> self(this);
    const quint64 generation = m_generation;
    QCoro::Task<ApiResponse<Json>> request = like(momentId, isLiked);
    const ApiResponse<Json> reply = co_await request;
    const bool liked = reply.isSuccess() ? !isLiked : isLiked;
    if (!self || !isCurrent(generation)) {
        co_return liked;
    }
    m_likesInFlight.remove(momentId);
    if (reply.isSuccess()) {
        const qint64 step = isLiked ? -1 : 1;
        mapMoments(momentId, [&](const Moment &m) { return m.withLike(!isLiked, m.likeCount + step); });
    }
    co_return liked;
}

QCoro::Task<std::optional<Comment>> MomentNotifier::addComment(QString momentId, QString text)
{
    const std::optional<QString> path = apiPath(u"/moment/%1/comment"_s, {momentId});
    if (!path || isDisposed()) {
        co_return std::nullopt;
    }
    const QPointer<MomentNotifier> self(this);
    const quint64 generation = m_generation;
    QCoro::Task<ApiResponse<Json>> request =
        m_ref.read(apiClientProvider).post(*path, Json{{"content", text}});
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess() || !reply.data) {
        co_return std::nullopt;
    }
    if (self && isCurrent(generation)) {
        // Counted once the server has accepted the comment, even if the reply cannot be read as
        // one below.
        mapMoments(momentId, [](const Moment &m) { return m.withCommentCount(m.commentCount + 1); });
    }
    QString why;
    std::optional<Comment> comment = Comment::fromJson(*reply.data, &why);
    if (!comment) {
        log(kMomentProviderArea, u"Add comment error: "_s + why);
    }
    co_return comment;
}

// Waits for the request of a deletion, a visibility change or a block, then runs change if the
// notifier and generation still hold. The callers' change functions capture this, so running one
// unchecked could reach a deleted object. The result is the server's success, true even when
// change was skipped. An empty failureLog means no log line.
QCoro::Task<bool> MomentNotifier::afterServer(QCoro::Task<ApiResponse<Json>> request,
                                              std::function<void()> change, QString failureLog)
{
    const QPointer<MomentNotifier> self(this);
    const quint64 generation = m_generation;
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess()) {
        if (!failureLog.isEmpty()) {
            log(kMomentProviderArea, failureLog + reply.message.value_or(QString()));
        }
        co_return false;
    }
    if (self && isCurrent(generation)) {
        change();
    }
    co_return true;
}

QCoro::Task<bool> MomentNotifier::deleteMoment(QString momentId)
{
    const std::optional<QString> path = apiPath(u"/moment/%1"_s, {momentId});
    if (!path || isDisposed()) {
        co_return false;
    }
    QCoro::Task<bool> changing = afterServer(m_ref.read(apiClientProvider).del(*path),
                                             [this, momentId] { removeMomentLocally(momentId); }, {});
    co_return co_await changing;
}

QCoro::Task<bool> MomentNotifier::setPrivate(QString momentId)
{
    const std::optional<QString> path = apiPath(u"/moment/%1"_s, {momentId});
    if (!path || isDisposed()) {
        co_return false;
    }
    QCoro::Task<bool> changing = afterServer(
        m_ref.read(apiClientProvider).put(*path, Json{{"visibility", kMomentProviderPrivateVisibility}}),
        [this, momentId] {
            mapMoments(momentId, [](const Moment &m) { return m.withVisibility(MomentVisibility::Private); });
        },
        {});
    co_return co_await changing;
}

QCoro::Task<bool> MomentNotifier::blockMoment(QString momentId)
{
    const std::optional<QString> path = apiPath(u"/moment/%1/block"_s, {momentId});
    if (!path || isDisposed()) {
        co_return false;
    }
    QCoro::Task<bool> changing = afterServer(
        m_ref.read(apiClientProvider).post(*path), [this, momentId] { removeMomentLocally(momentId); },
        u"Block moment error: "_s);
    co_return co_await changing;
}

QCoro::Task<bool> MomentNotifier::blockUser(QString userId)
{
    const std::optional<QString> path = apiPath(u"/moment/block-user/%1"_s, {userId});
    if (!path || isDisposed()) {
        co_return false;
    }
    QCoro::Task<bool> changing = afterServer(
        m_ref.read(apiClientProvider).post(*path), [this, userId] { removeUserMomentsLocally(userId); },
        u"Block user error: "_s);
    co_return co_await changing;
}

void MomentNotifier::removeMomentLocally(const QString &momentId)
{
    if (!m_firstIndex.contains(momentId)) {
        return;
    }
    MomentState next = state().next();
    next.moments = withoutWhere(state().moments, [&](const Moment &m) { return m.id == momentId; });
    apply(std::move(next));
}

void MomentNotifier::removeUserMomentsLocally(const QString &userId)
{
    MomentState next = state().next();
    next.moments = withoutWhere(state().moments, [&](const Moment &m) { return m.userId == userId; });
    apply(std::move(next));
}

void MomentNotifier::incrementUnreadCount()
{
    MomentState next = state().next();
    ++next.unreadCount;
    apply(std::move(next));
}

void MomentNotifier::clearUnreadCount()
{
    MomentState next = state().next();
    next.unreadCount = 0;
    apply(std::move(next));
}

// The generation goes up so that replies still under way count as stale and do not write into the
// fresh state. The event handlers stay registered, so new events go on counting.
void MomentNotifier::reset()
{
    ++m_generation;
    m_page = 1;
    m_likesInFlight.clear();
    apply(MomentState{});
}

void MomentNotifier::onMomentEvent(int type)
{
    if (isDisposed()) {
        return;
    }
    // Counted before the sound, whose standard exceptions are caught below, so a failed alert does
    // not lose the count.
    incrementUnreadCount();
    try {
        m_ref.read(notificationSoundServiceProvider).playAlert(NotificationType(type));
    } catch (const std::exception &e) {
        log(kMomentProviderArea, u"Play notification sound failed: "_s + QString::fromUtf8(e.what()));
    }
}

const Provider<MomentNotifier> momentProvider([](Ref &ref) { return std::make_unique<MomentNotifier>(ref); },
                                              "moment");

// Looks the moment up again on feed changes and gives nullopt when the feed does not have it.
// FireImmediately fills the holder before it is handed over.
const FamilyProvider<MomentByIdNotifier, QString> momentByIdProvider(
    [](Ref &ref, const QString &momentId) {
        MomentNotifier &feed = ref.watch(momentProvider);
        auto holder = std::make_unique<MomentByIdNotifier>();
        MomentByIdNotifier *raw = holder.get();
        ref.listen(
            momentProvider,
            [raw, &feed, momentId](const MomentState &) { raw->set(feed.momentById(momentId)); },
            FireImmediately::Yes);
        return holder;
    },
    FamilyOptions{}, "momentById");

const Provider<MomentsStructureNotifier> momentsStructureProvider(
    [](Ref &ref) {
        MomentNotifier &feed = ref.watch(momentProvider);
        auto holder = std::make_unique<MomentsStructureNotifier>();
        MomentsStructureNotifier *raw = holder.get();
        // Passes on just the hash, which a like leaves as it was because mapMoments() uses
        // Structure::Same. A view that depends on which posts are listed can follow this and
        // ignore like counts.
        ref.listen(
            momentProvider, [raw, &feed](const MomentState &) { raw->set(feed.structureHash()); },
            FireImmediately::Yes);
        return holder;
    },
    "momentsStructure");

} // namespace nimbrel
