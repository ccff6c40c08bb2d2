// Stickers on screen: twelve animated 160 px stickers playing (the GUI thread's share of each frame:
// the frame ticks and the painting; the frames themselves are drawn by the render workers), the
// parsing of a sticker file of about 100 KB, and opening the sticker panel with 50 packs of 30
// stickers. Budgets: under 2 ms of GUI time per frame for the twelve, within the 20,000,000-byte
// frame cache; under 30 ms to open the panel. Runs offscreen with a clock of its own, so a frame is
// exactly 33 ms of animation.

#include "bench_main.h"

#include <core/platform/plugin_registry.h>
#include <core/platform/preference_store.h>
#include <core/services/api/api_config.h>
#include <core/state/provider_container.h>
#include <core/utils/async.h>
#include <core/utils/clock.h>
#include <core/utils/json.h>
#include <features/stickers/providers/sticker_provider.h>
#include <features/stickers/widgets/sticker_grid_view.h>
#include <features/stickers/widgets/sticker_panel.h>
#include <shared/widgets/lottie_animation.h>
#include <shared/widgets/sticker_cache.h>
#include <shared/widgets/sticker_player.h>
#include <shared/widgets/sticker_view.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

using namespace nimbrel;
using namespace std::chrono_literals;

// The players are laid out four to a row, so twelve fill three rows of the grid.
constexpr int kPlaying = 12;
constexpr double kStickerSide = 160;
constexpr int kPanelPacks = 50;
constexpr int kPanelStickers = 30;

// A clock moved by hand: a frame of animation is exactly one advance.
class BenchClock : public Clock {
public:
    // Calendar time and monotonic time are the same counter, so both stand still between two calls
    // of advance().
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(m_now); }
    qint64 monotonicMs() const override { return m_now; }
    // Handles count up from 1 and form the second half of the map key. Two timers due in the same
    // millisecond therefore keep separate entries and run in the order they were scheduled.
    Handle schedule(Millis delay, Callback callback) override
    {
        const Handle handle = ++m_next;
        m_timers.emplace(std::pair{m_now + delay.count(), handle}, std::move(callback));
        return handle;
    }
    void cancel(Handle handle) override
    {
        // The map is ordered by due time, so finding a handle takes a walk. A handle that has
        // already run or was cancelled before is not found, and nothing happens.
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->first.second == handle) {
                m_timers.erase(it);
                return;
            }
        }
    }
    // Runs the due timers in order of due time, those due exactly at the end included. The first
    // entry is looked up afresh on each turn because a callback may schedule or cancel others. A
    // timer that re-arms itself every 10 ms runs three times in an advance of 33 ms: at 10, 20 and
    // 30.
    void advance(Millis by)
    {
        const qint64 end = m_now + by.count();
        while (!m_timers.empty() && m_timers.begin()->first.first <= end) {
            auto first = m_timers.begin();
            // The clock shows the timer's own due time while its callback runs, so a delay asked
            // for in there counts from that moment and not from the end of the advance.
            m_now = first->first.first;
            // The callback is moved out and its entry erased before the call, so it can change the
            // map freely and is not destroyed while it runs.
            Callback callback = std::move(first->second);
            m_timers.erase(first);
            callback();
        }
        m_now = end;
    }

private:
    qint64 m_now = 1'000'000;
    Handle m_next = 0;
    // Keyed by due time, then handle: the first entry is the next timer to run.
    std::map<std::pair<qint64, Handle>, Callback> m_timers;
};

// Preferences in memory: what the stored sticker packs are read from.
class MemoryPreferences final : public PreferenceStore {
public:
    MemoryPreferences()
        : PreferenceStore(Component::PreferenceStore)
    {
    }
    // Filled directly by the benchmark before the store is handed to the registry. Only texts are
    // kept; the setters for other types report success and store nothing.
    QMap<QString, QString> texts;

    PrefRead<bool> getBool(const QString &) const override { return {}; }
    PrefRead<qint64> getInt(const QString &) const override { return {}; }
    PrefRead<double> getDouble(const QString &) const override { return {}; }
    PrefRead<QString> getString(const QString &key) const override
    {
        // Asking contains() first keeps a stored empty text apart from a missing key, which gives
        // a default PrefRead.
        return texts.contains(key) ? PrefRead<QString>{texts.value(key)} : PrefRead<QString>{};
    }
    PrefRead<QStringList> getStringList(const QString &) const override { return {}; }
    bool containsKey(const QString &key) const override { return texts.contains(key); }
    QStringList keys() const override { return texts.keys(); }
    QCoro::Task<bool> setBool(const QString &, bool) override { co_return true; }
    QCoro::Task<bool> setInt(const QString &, qint64) override { co_return true; }
    QCoro::Task<bool> setDouble(const QString &, double) override { co_return true; }
    // Nothing is awaited in the body and a QCoro task starts at once, so the map has changed by
    // the time the call returns.
    QCoro::Task<bool> setString(const QString &key, const QString &value) override
    {
        texts.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> setStringList(const QString &, const QStringList &) override { co_return true; }
    QCoro::Task<bool> remove(const QString &key) override
    {
        texts.remove(key);
        co_return true;
    }
    QCoro::Task<bool> clear() override
    {
        texts.clear();
        co_return true;
    }
};

// Wraps a value as a Lottie property that does not move: "a" is 0, so "k" is the value itself and
// not a list of keyframes.
Json still(const Json &value)
{
    return {{"a", 0}, {"k", value}};
}

// A Lottie animation of `shapes` moving shapes: about 700 bytes of JSON each.
QByteArray animationJson(int shapes, int frames = 60)
{
    Json layers = Json::array();
    for (int i = 0; i < shapes; ++i) {
        // Spreads the starting points while keeping them between 40 and 471 on the 512-unit
        // canvas. For i = 12, x is 40 + 444 % 432 = 52 and y is 40 + 732 % 432 = 340.
        const double x = 40 + (i * 37) % 432;
        const double y = 40 + (i * 61) % 432;
        // Two keyframes carry the shape to the point mirrored through the centre, from (52, 340)
        // to (460, 172) for i = 12. Since the position is animated, the picture differs from frame
        // to frame and has to be drawn again.
        const Json move = {{"a", 1},
                           {"k",
                            {{{"t", 0},
                              {"s", {x, y, 0}},
                              {"e", {512 - x, 512 - y, 0}},
                              {"i", {{"x", {0.5}}, {"y", {1}}}},
                              {"o", {{"x", {0.5}}, {"y", {0}}}}},
                             {{"t", frames}, {"s", {512 - x, 512 - y, 0}}}}}};
        // A group of one 60-unit ellipse, its fill and the group's transform. The remainders by 7
        // and 5 vary red and blue: i = 8 gives 1/7 and 1 - 3/5 = 0.4.
        const Json shape = {
            {"ty", "gr"},
            {"it",
             {{{"ty", "el"}, {"p", still({0, 0})}, {"s", still({60, 60})}},
              {{"ty", "fl"}, {"c", still({(i % 7) / 7.0, 0.5, 1.0 - (i % 5) / 5.0, 1})}, {"o", still(100)}},
              {{"ty", "tr"},
               {"p", still({0, 0})},
               {"a", still({0, 0})},
               {"s", still({100, 100})},
               {"r", still(0)},
               {"o", still(100)}}}}};
        // Every layer lives from frame 0 to the last, so the number of shapes to draw is the same
        // throughout the animation.
        layers.push_back({{"ddd", 0},
                          {"ind", i + 1},
                          {"ty", 4},
                          {"sr", 1},
                          {"ks",
                           {{"o", still(100)},
                            {"r", still(0)},
                            {"p", move},
                            {"a", still({0, 0, 0})},
                            {"s", still({100, 100, 100})}}},
                          {"ao", 0},
                          {"shapes", {shape}},
                          {"ip", 0},
                          {"op", frames},
                          {"st", 0},
                          {"bm", 0}});
    }
    // At 30 frames a second, the default 60 frames last two seconds.
    const Json animation = {{"v", "5.5.2"},    {"fr", 30}, {"ip", 0},  {"op", frames},
                            {"w", 512},        {"h", 512}, {"ddd", 0}, {"assets", Json::array()},
                            {"layers", layers}};
    return dumpJson(animation);
}

// Packs the JSON the way a .tgs file holds it. Adding 16 to the window bits of 15 makes zlib write
// a gzip header and trailer instead of its own.
QByteArray gzip(const QByteArray &bytes)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the largest size the output can take, so the single deflate() call with
    // Z_FINISH below has room to complete. The buffer is left uninitialised because it is cut to
    // the written length afterwards.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))) + 32, Qt::Uninitialized);
    // The cast only satisfies zlib's non-const pointer type; deflate() reads the input and does
    // not write to it.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Turns the event loop in place until the condition holds. The condition is tested first, so one
// that already holds costs no turn. The limit runs on real time, not on the installed Clock, and
// so still ends the wait while a BenchClock stands still.
bool spinUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Each iteration is one frame, timed in two stretches: the ticks run by advance(), then the
// repaint. The wait for the workers between them is left out of the sum.
void BM_TwelveAnimatedStickersPlaying(benchmark::State &state)
{
    BenchClock clock;
    // Installed before the players are made, so that they start on the hand-moved time. The clock
    // is a local object, so both ways out of the function put nullptr back before it goes.
    setClock(&clock);
    QWidget window;
    auto *grid = new QGridLayout(&window);
    QList<StickerPlayer *> players;
    // Twelve different stickers, parsed ahead and held by the memory cache under their addresses.
    StickerCache::resetForTesting();
    for (int i = 0; i < kPlaying; ++i) {
        const QString url = QStringLiteral("https://stickers.example/%1.tgs").arg(i);
        // The stickers have 8 to 19 shapes, so no two of them share an animation.
        StickerCache::putForTesting(url, LottieAnimation::decode(gzip(animationJson(8 + i))));
        auto *player = new StickerPlayer(url, kStickerSide, true, &window);
        player->setFixedSize(int(kStickerSide), int(kStickerSide));
        grid->addWidget(player, i / 4, i % 4);
        players.append(player);
    }
    window.show();
    if (!spinUntil([&] {
            return std::all_of(players.begin(), players.end(),
                               [](StickerPlayer *p) { return p->isPlaying(); });
        })) {
        state.SkipWithError("the stickers did not start playing");
        setClock(nullptr);
        return;
    }
    qint64 peakCache = 0;
    for (auto _ : state) {
        QElapsedTimer gui;
        gui.start();
        clock.advance(StickerPlayer::kFrameInterval);
        qint64 spent = gui.nsecsElapsed();
        // The workers draw the frames meanwhile; that time is theirs, not the GUI thread's.
        spinUntil([&] {
            // A player has caught up when the frame it shows is the one its position calls for.
            // Without this wait the repaint could paint an earlier frame again.
            return std::all_of(players.begin(), players.end(), [](StickerPlayer *p) {
                return p->shownFrame() == p->animation()->frameAt(p->position());
            });
        });
        gui.restart();
        // repaint() paints before it returns, so the painting falls inside the measured stretch;
        // update() would only queue it.
        window.repaint();
        spent += gui.nsecsElapsed();
        // Manual time is given in seconds: 1,500,000 ns become 0.0015 and are reported as 1.5 ms.
        state.SetIterationTime(double(spent) / 1e9);
        peakCache = std::max(peakCache, StickerFrameCache::shared().bytes());
    }
    state.counters["frame_cache_MB"] = double(peakCache) / 1e6;
    // This flag covers the frame cache alone. The time per frame is to be read from the
    // benchmark's own figure.
    state.counters["within_budget"] = peakCache <= StickerFrameCache::kBudgetBytes ? 1 : 0;
    setClock(nullptr);
}
// 300 frames of 33 ms make 9.9 s of animation, nearly five times the length of one pass.
BENCHMARK(BM_TwelveAnimatedStickersPlaying)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_ParseHundredKilobyteSticker(benchmark::State &state)
{
    // At about 700 bytes a shape, 172 shapes come to some 120,000 bytes; the two counters at the
    // end give the real sizes. Building and packing happen before the loop, so only decode() is
    // timed.
    const QByteArray json = animationJson(172);
    const QByteArray file = gzip(json);
    for (auto _ : state) {
        std::shared_ptr<LottieAnimation> animation = LottieAnimation::decode(file);
        benchmark::DoNotOptimize(animation);
    }
    state.counters["json_KB"] = double(json.size()) / 1024;
    state.counters["file_KB"] = double(file.size()) / 1024;
}
BENCHMARK(BM_ParseHundredKilobyteSticker)->Unit(benchmark::kMillisecond);

// Opens the panel over packs that are already in the provider's state, so reading them from the
// preferences is not part of the time.
void BM_OpenPanelWithFiftyPacks(benchmark::State &state)
{
    PluginRegistry registry;
    QTemporaryDir dir;
    registry.setDirectories(AppDirectories::under(dir.path()));
    auto prefs = std::make_unique<MemoryPreferences>();
    Json packs = Json::array();
    for (int p = 1; p <= kPanelPacks; ++p) {
        Json stickers = Json::array();
        for (int s = 1; s <= kPanelStickers; ++s) {
            // Even numbers are animated, which gives each pack 15 .tgs and 15 .png stickers. Ids
            // stay unique because a pack holds far fewer than 1000: sticker 5 of pack 2 is 2005.
            const bool animated = s % 2 == 0;
            stickers.push_back({{"id", p * 1000 + s},
                                {"pack_id", p},
                                {"url", "/uploads/stickers/" + std::to_string(p) + "/" + std::to_string(s) +
                                            (animated ? ".tgs" : ".png")},
                                {"format", animated ? "tgs" : ""}});
        }
        packs.push_back({{"id", p},
                         {"name", "Pack " + std::to_string(p)},
                         {"sticker_count", kPanelStickers},
                         {"stickers", stickers}});
    }
    // The packs have to go in before the next line, which moves the store into the registry and
    // leaves prefs empty.
    prefs->texts.insert(QLatin1String(MyStickersNotifier::kPacksKeyPrefix), dumpJsonText(packs));
    registry.registerService(std::move(prefs));
    setPlatform(&registry);
    ProviderContainer container;
    setProviderContainer(&container);
    // The stored packs show before the (unreachable) server answers.
    spawn(u"Bench", container.read(myStickersProvider).refresh());
    // No event loop has run since refresh() was spawned, so the packs must have been read by the
    // time spawn() returned.
    if (container.read(myStickersProvider).state().packs.size() != kPanelPacks) {
        // There is no return here: after SkipWithError() the loop below runs no iterations, and
        // the globals are still reset at the end.
        state.SkipWithError("the stored packs were not read");
    }
    for (auto _ : state) {
        StickerPanel panel([](const Sticker &) {});
        panel.resize(420, 330);
        panel.show();
        // Delivers what showing the panel has queued, such as layout requests, so that the repaint
        // draws the panel laid out.
        QCoreApplication::sendPostedEvents();
        panel.repaint();
        benchmark::DoNotOptimize(panel.grid()->builtItemCount());
    }
    // Both globals point to locals of this function and must be cleared before those are
    // destroyed.
    setProviderContainer(nullptr);
    setPlatform(nullptr);
}
BENCHMARK(BM_OpenPanelWithFiftyPacks)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    // The API address is a closed port, so what the panel lists comes from the stored packs and
    // not from an answer.
    return nimbrel::bench::runMain(argc, argv, {.apiHost = nimbrel::bench::kClosedPort});
}
