#pragma once

// The signed-in user's sticker packs and recently used stickers, and every sticker call to the
// server. Screens watch the state and call the operations:
//
//   auto stickers = providerContainer().watch(myStickersProvider, [this] { rebuild(); });
//   spawn(u"Sticker", stickers->ensureLoaded());              // refreshes when older than 5 minutes
//   for (const StickerPack &pack : stickers->state().packs) { ... }
//   QCoro::Task<bool> adding = stickers->install(pack);       // the pack goes first when accepted
//
// The packs and recents are kept in the preference store per user ("my_sticker_packs_v1_<uuid>",
// "recent_stickers_v1_<uuid>"), so a start shows the stored packs before the server answers. Loading
// the packs queues every sticker file for prefetching (StickerCache). The holder belongs to the
// account: signing out disposes it, and the next account starts from nothing.
//
// Overlapping calls: every list change (refresh, install, uninstall, reset) moves a generation, and a
// refresh that finds it moved after its request writes no packs. Refreshes are counted apart too, so
// a refresh overtaken only by an install or uninstall still ends `loading`.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/api/api_response.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/utils/clock.h"
#include "features/stickers/models/sticker.h"

#include <QList>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

namespace nimbrel {

class ApiClient;
class Ref;

struct MyStickersState {
    QList<StickerPack> packs; // installed, in the server's order; one installed here goes first
    QList<Sticker> recent;    // newest first, at most 20, no two with one id
    bool loaded = false;      // packs shown at least once since start or sign-out
    bool loading = false;     // a refresh runs

    struct Changes {
        std::optional<bool> loading = std::nullopt;
        std::optional<QList<StickerPack>> packs = std::nullopt;
        std::optional<QList<Sticker>> recent = std::nullopt;
    };
    // Replaces what is given; `loaded` stays.
    MyStickersState copyWith(Changes changes) const;
    // A pack of that id is listed (the packs' own flags are not consulted).
    bool isInstalled(qint64 packId) const;

    friend bool operator==(const MyStickersState &, const MyStickersState &) = default;
};

class MyStickersNotifier : public Notifier<MyStickersState> {
    Q_OBJECT
public:
    static constexpr auto kFreshFor = std::chrono::minutes(5);
    static constexpr int kMaxRecent = 20;
    static constexpr int kStorePageSize = 20;
    static constexpr const char *kPacksKeyPrefix = "my_sticker_packs_v1_";
    static constexpr const char *kRecentKeyPrefix = "recent_stickers_v1_";

    using UserKey = std::function<QString()>;

    // `userKey` gives the signed-in user's uuid ("" without one).
    MyStickersNotifier(ApiClient &api, UserKey userKey);

    // Reloads the installed packs: the stored copy first (before the first load), then the server's.
    QCoro::Task<> refresh();
    // Refreshes unless a refresh runs or the packs are less than 5 minutes old.
    QCoro::Task<> ensureLoaded();
    // The whole pack; none when the call fails or carries no pack. Changes nothing.
    QCoro::Task<std::optional<StickerPack>> fetchPack(qint64 id);
    // One store page (from 1). A failure answers the envelope's code and message without data.
    QCoro::Task<ApiResponse<StickerStoreResult>> fetchStore(int page, int pageSize = kStorePageSize);
    // True when the server accepted; an incomplete pack is fetched whole first. The pack goes first.
    QCoro::Task<bool> install(StickerPack pack);
    QCoro::Task<bool> uninstall(qint64 packId);
    // The sticker goes to the front of the recents (once), which keep 20.
    QCoro::Task<> addRecent(Sticker sticker);
    QCoro::Task<> clearRecent();
    // Back to the initial value; a refresh in flight writes nothing. The stored copies stay.
    void reset();

    // When the last refresh succeeded (monotonic), if it did.
    std::optional<qint64> lastRefreshMs() const { return m_lastRefreshMs; }

private:
    QString packsKey() const;
    QString recentKey() const;
    QList<StickerPack> loadPacks() const;
    QList<Sticker> loadRecent() const;
    void savePacks();
    static void prefetchFiles(const QList<StickerPack> &packs);

    QPointer<ApiClient> m_api;
    UserKey m_userKey;
    std::optional<qint64> m_lastRefreshMs;
    quint64 m_generation = 0;        // list changes: refresh, install, uninstall, reset
    quint64 m_refreshGeneration = 0; // refreshes and resets only
};

// Process-wide, rebuilt for each account; resets itself when the sign-in state becomes signed out.
extern const Provider<MyStickersNotifier> myStickersProvider;

// The holder in the container of the process (the sticker screens' operations go through it).
MyStickersNotifier &myStickers();

// Read by the home screen whenever it builds: the first read (per account) starts a 3-second timer
// that loads the packs when the user is signed in by then. Disposing it cancels the timer.
class StickerWarmup : public QObject {
    Q_OBJECT
public:
    static constexpr Millis kDelay{3000};

    explicit StickerWarmup(Ref &ref);

private:
    Ref &m_ref;
};

extern const Provider<StickerWarmup> stickerWarmupProvider;

} // namespace nimbrel
