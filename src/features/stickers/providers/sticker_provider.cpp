/*
 * Keeps the user's installed sticker packs and recent stickers in one state, mirrored as JSON in
 * the preferences under keys made per user. refresh shows stored packs first and then puts the
 * server's list in their place; install and uninstall change the list only after the server
 * agrees. These three and reset raise m_generation, so a refresh overtaken by such a change drops
 * its reply; m_refreshGeneration, raised by refresh and reset alone, tells which refresh ends the
 * loading. fetchPack and fetchStore return records without touching the state. StickerWarmup loads
 * the packs after a delay if someone is signed in.
 */
#include "features/stickers/providers/sticker_provider.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_config.h"
#include "core/services/api/api_path.h"
#include "core/services/api/auth_service.h"
#include "core/state/account_session.h"
#include "core/state/ref.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "shared/widgets/sticker_cache.h"

#include <algorithm>

namespace nimbrel {
namespace {

constexpr auto kStickerProviderLogArea = u"Sticker";

// Null without a platform or a registered store; callers then read nothing and skip the write.
PreferenceStore *stickerProviderPreferences()
{
    NIMBREL_CHECK(hasPlatform(), return nullptr);
    return platform().find<PreferenceStore>();
}

// A stored JSON array of records, those `keep` accepts; anything unreadable gives nothing.
template <typename T, typename Keep> QList<T> readStoredList(const QString &key, Keep keep)
{
    const PreferenceStore *prefs = stickerProviderPreferences();
    if (!prefs) {
        return {};
    }
    const PrefRead<QString> stored = prefs->getString(key);
    if (!stored.value || stored.value->isEmpty()) {
        return {};
    }
    const std::optional<Json> json = parseJson(stored.value->toUtf8());
    if (!json || !json->is_array()) {
        return {};
    }
    QList<T> out;
    // Records are judged one by one, so a single bad element costs only itself and not the whole
    // list.
    for (const Json &element : *json) {
        std::optional<T> record = T::fromJson(element);
        if (record && keep(*record)) {
            out.append(std::move(*record));
        }
    }
    return out;
}

template <typename T> QString toJsonText(const QList<T> &records)
{
    Json array = Json::array();
    for (const T &record : records) {
        array.push_back(record.toJson());
    }
    return dumpJsonText(array);
}

// The suffix joins the template before the id is filled in: 12 with "/install" gives
// "/sticker/packs/12/install". Callers treat a missing path as a failure and send no request.
std::optional<QString> packPath(qint64 id, const char *suffix = "")
{
    return apiPath(QStringLiteral("/sticker/packs/%1") + QLatin1String(suffix), {QString::number(id)});
}

} // namespace

// An absent change keeps the old value, while a present but empty list replaces it, which is how
// clearRecent empties the recent stickers. `loaded` is not handled here; refresh and reset set it
// by building a whole state.
MyStickersState MyStickersState::copyWith(Changes changes) const
{
    MyStickersState next = *this;
    if (changes.loading) {
        next.loading = *changes.loading;
    }
    if (changes.packs) {
        next.packs = std::move(*changes.packs);
    }
    if (changes.recent) {
        next.recent = std::move(*changes.recent);
    }
    return next;
}

bool MyStickersState::isInstalled(qint64 packId) const
{
    return std::any_of(packs.begin(), packs.end(), [packId](const StickerPack &p) { return p.id == packId; });
}

MyStickersNotifier::MyStickersNotifier(ApiClient &api, UserKey userKey)
    : m_api(&api)
    , m_userKey(std::move(userKey))
{
}

// The user key is asked for at each use, not kept, so reads and writes go to whoever is the user
// at that moment.
QString MyStickersNotifier::packsKey() const
{
    return QLatin1String(kPacksKeyPrefix) + m_userKey();
}

QString MyStickersNotifier::recentKey() const
{
    return QLatin1String(kRecentKeyPrefix) + m_userKey();
}

QList<StickerPack> MyStickersNotifier::loadPacks() const
{
    // savePacks writes packs without stickers too, but they are left out when read back and return
    // only with the server's list.
    return readStoredList<StickerPack>(
        packsKey(), [](const StickerPack &pack) { return pack.id > 0 && !pack.stickers.isEmpty(); });
}

QList<Sticker> MyStickersNotifier::loadRecent() const
{
    // A sticker without an address has no file to draw, so it is dropped.
    return readStoredList<Sticker>(
        recentKey(), [](const Sticker &sticker) { return sticker.id > 0 && !sticker.url.isEmpty(); });
}

// Writes what state() holds, so it must be called after setState.
void MyStickersNotifier::savePacks()
{
    PreferenceStore *prefs = stickerProviderPreferences();
    if (!prefs) {
        return;
    }
    // A failed write leaves the list in memory; the next save tries again.
    spawn(kStickerProviderLogArea, prefs->setString(packsKey(), toJsonText(state().packs)));
}

void MyStickersNotifier::prefetchFiles(const QList<StickerPack> &packs)
{
    QStringList urls;
    for (const StickerPack &pack : packs) {
        for (const Sticker &sticker : pack.stickers) {
            // An empty address is passed on as an empty string and not turned into a media
            // address, so the list keeps one entry per sticker.
            urls.append(sticker.url.isEmpty() ? QString() : ApiConfig::getMediaUrl(sticker.url));
        }
    }
    StickerCache::prefetch(urls);
}

QCoro::Task<> MyStickersNotifier::refresh()
{
    // Both counters are raised before the wait and remembered, to be compared when the reply
    // arrives.
    const quint64 generation = ++m_generation;
    const quint64 refreshGeneration = ++m_refreshGeneration;
    setState(state().copyWith({.loading = true}));
    // Only the first load reads the preferences; later ones keep the recent stickers already in
    // the state.
    const bool firstLoad = !state().loaded;
    const QList<Sticker> recent = firstLoad ? loadRecent() : state().recent;
    if (firstLoad) {
        QList<StickerPack> stored = loadPacks();
        if (!stored.isEmpty()) {
            // `loaded` with `loading` still true lets isInstalled be used before the server
            // answers. With nothing stored, `loaded` stays false until the reply.
            setState({.packs = std::move(stored), .recent = recent, .loaded = true, .loading = true});
        }
    }

    const QPointer<MyStickersNotifier> self(this);
    if (!m_api) {
        setState(state().copyWith({.loading = false, .recent = recent}));
        co_return;
    }
    QCoro::Task<ApiResponse<Json>> request = m_api->get(QStringLiteral("/sticker/mine"));
    const ApiResponse<Json> reply = co_await request;
    // The notifier may have been deleted or disposed of during the wait, and its state must not be
    // set then.
    if (!self || isDisposed()) {
        co_return;
    }
    if (m_generation != generation) {
        // An install or uninstall changed the list meanwhile: its list stands. Unless a newer refresh
        // or a reset took over, this was the last refresh, so it still ends the loading.
        if (m_refreshGeneration == refreshGeneration) {
            // Say this refresh took generations 5 and 3. An install meanwhile makes them 6 and 3,
            // so the loading ends here; a newer refresh makes them 6 and 4 and ends it itself. The
            // refresh time is not noted, so the next ensureLoaded asks the server again.
            setState(state().copyWith({.loading = false}));
        }
        co_return;
    }
    if (reply.isSuccess() && reply.data) {
        // Data that is not an array counts as an empty list.
        QList<StickerPack> packs =
            reply.data->is_array() ? stickerPacksFromJson(*reply.data) : QList<StickerPack>{};
        m_lastRefreshMs = clock().monotonicMs();
        setState({.packs = packs, .recent = recent, .loaded = true, .loading = false});
        savePacks();
        prefetchFiles(packs);
        co_return;
    }
    log(kStickerProviderLogArea, QStringLiteral("packs not loaded: code %1").arg(reply.code));
    // After a failure the packs shown so far stay, and m_lastRefreshMs is unchanged, so the failed
    // try does not count as fresh.
    setState(state().copyWith({.loading = false, .recent = recent}));
}

QCoro::Task<> MyStickersNotifier::ensureLoaded()
{
    // Returns at once while a refresh runs, without waiting for it, so a caller cannot take the
    // end of this task as proof that the packs are loaded.
    if (state().loading) {
        co_return;
    }
    // Never fresh before the first successful refresh; an age of exactly kFreshFor is already too
    // old. The monotonic clock keeps changes of the system time out of this.
    const bool fresh = m_lastRefreshMs && clock().monotonicMs() - *m_lastRefreshMs <
                                              std::chrono::duration_cast<Millis>(kFreshFor).count();
    // Packs read from the preferences also set `loaded`, so the age test is what still sends those
    // to the server.
    if (!state().loaded || !fresh) {
        QCoro::Task<> refreshing = refresh();
        co_await refreshing;
    }
}

// Nothing of the notifier is used after the wait, so no check that it still exists is needed here.
QCoro::Task<std::optional<StickerPack>> MyStickersNotifier::fetchPack(qint64 id)
{
    const std::optional<QString> path = packPath(id);
    if (!path || !m_api) {
        co_return std::nullopt;
    }
    QCoro::Task<ApiResponse<Json>> request = m_api->get(*path);
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess() || !reply.data) {
        co_return std::nullopt;
    }
    co_return StickerPack::fromJson(*reply.data);
}

QCoro::Task<ApiResponse<StickerStoreResult>> MyStickersNotifier::fetchStore(int page, int pageSize)
{
    if (!m_api) {
        co_return ApiResponse<StickerStoreResult>::failure(-1, QString());
    }
    QCoro::Task<ApiResponse<Json>> request =
        m_api->get(QStringLiteral("/sticker/store"),
                   {{QStringLiteral("page"), page}, {QStringLiteral("page_size"), pageSize}});
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess() || !reply.data) {
        // A successful reply without data is reported as -1, while a failed one keeps its own
        // code.
        co_return ApiResponse<StickerStoreResult>::failure(reply.isSuccess() ? -1 : reply.code,
                                                           reply.message.value_or(QString()));
    }
    std::optional<StickerStoreResult> result = StickerStoreResult::fromJson(*reply.data);
    if (!result) {
        co_return ApiResponse<StickerStoreResult>::failure(-1, reply.message.value_or(QString()));
    }
    co_return ApiResponse<StickerStoreResult>{0, reply.message, std::move(result)};
}

// The result tells whether the server accepted the install. It stays true when the notifier has
// gone meanwhile or the whole pack could not be fetched.
QCoro::Task<bool> MyStickersNotifier::install(StickerPack pack)
{
    const std::optional<QString> path = packPath(pack.id, "/install");
    if (!path || !m_api) {
        co_return false;
    }
    const QPointer<MyStickersNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_api->post(*path);
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess()) {
        co_return false;
    }
    // A store record may hold only some of its stickers, for example 5 of 24, so the whole pack is
    // fetched before it is stored. If that fails, the partial one is used.
    if (pack.isIncomplete() && self) {
        QCoro::Task<std::optional<StickerPack>> fetching = fetchPack(pack.id);
        if (std::optional<StickerPack> whole = co_await fetching) {
            pack = std::move(*whole);
        }
    }
    if (!self || isDisposed()) {
        co_return true;
    }
    // Raised after the last wait, right before the list changes, so a refresh begun during either
    // request is outdated as well.
    ++m_generation;
    const StickerPack installed = pack.withInstalled(true);
    // The installed pack goes first and any older copy of it is left out: installing B into A, B,
    // C gives B, A, C. The list is read from the state now, not before the waits, so changes made
    // meanwhile are kept.
    QList<StickerPack> packs{installed};
    for (const StickerPack &other : state().packs) {
        if (other.id != installed.id) {
            packs.append(other);
        }
    }
    setState(state().copyWith({.packs = std::move(packs)}));
    savePacks();
    prefetchFiles({installed});
    co_return true;
}

// Uses the install path with a delete request. As in install, the result is the server's answer,
// even if the notifier is gone by then.
QCoro::Task<bool> MyStickersNotifier::uninstall(qint64 packId)
{
    const std::optional<QString> path = packPath(packId, "/install");
    if (!path || !m_api) {
        co_return false;
    }
    const QPointer<MyStickersNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_api->del(*path);
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess()) {
        co_return false;
    }
    if (!self || isDisposed()) {
        co_return true;
    }
    ++m_generation;
    QList<StickerPack> packs = state().packs;
    // Removing an id that is not in the list changes nothing.
    packs.removeIf([packId](const StickerPack &p) { return p.id == packId; });
    setState(state().copyWith({.packs = std::move(packs)}));
    savePacks();
    co_return true;
}

QCoro::Task<> MyStickersNotifier::addRecent(Sticker sticker)
{
    QList<Sticker> recent{sticker};
    for (const Sticker &other : state().recent) {
        // The new sticker counts towards kMaxRecent, so a full list loses its last entry unless
        // the sticker was already in it. Using 2 again with 1, 2, 3 gives 2, 1, 3.
        if (other.id != sticker.id && recent.size() < kMaxRecent) {
            recent.append(other);
        }
    }
    setState(state().copyWith({.recent = recent}));
    if (PreferenceStore *prefs = stickerProviderPreferences()) {
        // The state is set before the write, so the new order shows without waiting for the
        // preferences.
        QCoro::Task<bool> write = prefs->setString(recentKey(), toJsonText(recent));
        co_await write;
    }
}

QCoro::Task<> MyStickersNotifier::clearRecent()
{
    setState(state().copyWith({.recent = QList<Sticker>{}}));
    if (PreferenceStore *prefs = stickerProviderPreferences()) {
        QCoro::Task<bool> removal = prefs->remove(recentKey());
        co_await removal;
    }
}

void MyStickersNotifier::reset()
{
    // Raising both counters makes a refresh still waiting drop its reply and leave the loading
    // flag alone. The stored lists are not removed.
    ++m_generation;
    ++m_refreshGeneration;
    m_lastRefreshMs.reset();
    setState(MyStickersState{});
}

const Provider<MyStickersNotifier> myStickersProvider(
    [](Ref &ref) {
        ref.watch(accountSessionProvider);
        ProviderContainer *container = &ref.container();
        auto notifier = std::make_unique<MyStickersNotifier>(ref.read(apiClientProvider), [container] {
            const AuthService *auth = container->find(authServiceProvider);
            return auth && auth->state().user ? auth->state().user->uuid : QString();
        });
        // The sign-in state is built at start-up, before any sticker screen.
        if (container->find(authServiceProvider)) {
            // The raw pointer stays valid when the unique_ptr is returned, since moving it does
            // not move the notifier.
            MyStickersNotifier *holder = notifier.get();
            ref.listen(authServiceProvider,
                       [holder](const std::optional<AuthState> &previous, const AuthState &next) {
                           // Acts only on the change to signed out, or on a first state that is
                           // already so; a repeated signed-out state does not reset again.
                           if (next.status == AuthStatus::Unauthenticated &&
                               (!previous || previous->status != AuthStatus::Unauthenticated)) {
                               holder->reset();
                           }
                       });
        }
        return notifier;
    },
    "myStickers");

MyStickersNotifier &myStickers()
{
    return providerContainer().read(myStickersProvider);
}

StickerWarmup::StickerWarmup(Ref &ref)
    : m_ref(ref)
{
    ref.watch(accountSessionProvider);
    Timer::singleShot(kDelay, this, [this] {
        // The delay may outlast the ref, so this is tested before the container is used.
        if (m_ref.isDisposed()) {
            return;
        }
        // Nobody is signed in while the sign-in state has not even been built.
        const AuthService *auth = m_ref.container().find(authServiceProvider);
        if (auth && auth->state().isAuthenticated()) {
            // Costs no second request if a sticker screen has started a load that is still running
            // or refreshed the packs recently, because ensureLoaded returns then.
            spawn(kStickerProviderLogArea, m_ref.read(myStickersProvider).ensureLoaded());
        }
    });
}

const Provider<StickerWarmup>
    stickerWarmupProvider([](Ref &ref) { return std::make_unique<StickerWarmup>(ref); }, "stickerWarmup");

} // namespace nimbrel
