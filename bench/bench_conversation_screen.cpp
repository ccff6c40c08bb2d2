// The conversation screen with 10,000 loaded messages, 420 x 760, in two mixes (each case is named
// after its mix, e.g. BM_ScrollFrame/media):
//
//   mixed  texts short and long, pictures from one small local file (every tenth message),
//          replies, system and recall notices, runs of one sender, many days
//   media  the same, but a fifth of the messages are pictures, videos and albums of 2 to 9 items
//          (some with a caption, a quarter of the album items videos); real JPEG files the program
//          writes into the application's private temporary folder: 160 photos of 1600 x 1200 (some
//          upright) and 40 posters of 1280 x 720, more than the decoded-picture memory holds, so
//          the pictures are decoded again as they come back into sight
//
//   FirstPaint     from making the screen to its first frame drawn in the exposed window, the
//                  messages already in the message state (budget 50 ms)
//   ScrollFrame    frames at 60 a second while scrolling from the newest message to the oldest in
//                  wheel steps. Between frames the event loop runs as in the application (decoded
//                  pictures arrive, animations step, the list works ahead in its idle slices); a
//                  frame is timed from the moment its wheel step is due to the viewport drawn, so an
//                  idle slice still running then counts toward it (budget 8 ms for every frame;
//                  p50_ms, p99_ms, max_ms and over_budget over the run; decodes and, of the pictures
//                  in sight after a frame, the share still loading)
//   NewMessage     one arriving message applied to the shown screen: the new list handed to the
//                  screen, its row inserted and laid out (budget 2 ms)
//   OlderPage      an older page of 30 merged at the top while the newest messages show (budget 5 ms)
//
// Budgets are checked by the reader; the program only measures. Release build on the shared 8-core
// machine, two runs at a load of 0.8-4.3 and one with six processes spinning on the other cores:
//   mixed  FirstPaint 23-29 ms (17 ms loaded); ScrollFrame p50 1.1-1.3 ms, p99 1.7-1.9 ms, max
//          3.7-5.2 ms, none of 6,000 frames over 8 ms (loaded: p99 2.0 ms, max 7.0 ms, none over);
//          NewMessage 0.61-0.91 ms; OlderPage 0.52-1.0 ms
//   media  FirstPaint 19-20 ms (12 ms loaded); ScrollFrame p50 1.1-1.3 ms, p99 3.0-3.4 ms, max
//          4.7-5.3 ms, none over (loaded: p99 4.0 ms, 3 of 6,000 frames over, the longest 30 ms),
//          2,119 decodes, no picture in sight still loading after a frame; NewMessage 0.68-0.98 ms;
//          OlderPage 0.62-0.98 ms
// A row scrolled into sight is copied from the picture its bubble keeps; rows ahead of the scroll
// are bound and drawn into those pictures in idle slices. Pictures decode on two low-priority
// threads that shrink them themselves, so a decode seldom takes the interface thread's processor
// and never fills the shared thread pool the window is drawn with.

#include "bench_main.h"
#include "support/server/backend.h"
#include "support/server/local_server.h"

#include <core/platform/app_directories.h>
#include <core/platform/plugin_registry.h>
#include <core/services/api/auth_service.h>
#include <core/services/temp_files.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/chat/providers/message_list_provider.h>
#include <features/chat/utils/album_content.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <features/conversation/widgets/message_list/message_rows_model.h>
#include <features/messages/widgets/message_bubble/chat_picture.h>
#include <features/messages/widgets/message_bubble/chat_picture_cache.h>

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>

using namespace Qt::StringLiterals;

namespace nimbrel {
// Hands the screen a list as the message state would after a load or an arrival.
struct MessageListTestAccess {
    static void setList(MessageListNotifier &list, QList<MessageItem> items)
    {
        list.setList(std::move(items));
    }
};
} // namespace nimbrel

using namespace nimbrel;

namespace {

constexpr int kMessages = 10000;
constexpr int kPage = 30;
constexpr int kWidth = 420;
constexpr int kHeight = 760;
constexpr int kWheelStep = 120;
constexpr double kFrameBudget = 0.008; // seconds
const QString kChatId = u"c-bench"_s;
const QDateTime kNewest(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC);

const char *const kTexts[] = {
    "ok",
    "Sounds good, see you at the trailhead at half past seven.",
    "Trail report: the upper path is muddy after the rain, the ridge is dry and the view worth every step.",
    "周末的路线我看了一下，从北门上山大约两个半小时。",
    "🙂",
};

// The two mixes measured: every tenth message a picture (all the same small file), or a fifth of
// them pictures, videos and albums of 2 to 9 items, each drawn from a pool of distinct photos on
// disk, more than the decoded-picture memory holds, so scrolling decodes them again and again.
enum class Mix { Mixed, Media };

// Photos and video posters written for the media mix.
struct MediaFiles {
    QStringList photos;  // 1600 x 1200, every fourth one 1200 x 1600
    QStringList posters; // 1280 x 720
};

bool isPortrait(int k)
{
    return k % 4 == 1;
}

// A photo-like picture: a sky, a ground and a few soft shapes, different for every seed.
QImage photo(int width, int height, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 90, 230));
    sky.setColorAt(0.6, QColor::fromHsv(int(random.bounded(360)), 60, 200));
    sky.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 140, 90));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), int(random.bounded(256)),
                                         int(random.bounded(256)), 160));
        const int r = int(random.bounded(width / 6)) + 10;
        painter.drawEllipse(QPoint(int(random.bounded(width)), int(random.bounded(height))), r, r);
    }
    return image;
}

MediaFiles writeMediaFiles(const QString &folder, int photos, int posters)
{
    QDir().mkpath(folder);
    MediaFiles files;
    for (int k = 0; k < photos; ++k) {
        files.photos.append(folder + u"/photo-%1.jpg"_s.arg(k));
    }
    for (int k = 0; k < posters; ++k) {
        files.posters.append(folder + u"/poster-%1.jpg"_s.arg(k));
    }
    std::vector<int> jobs(std::size_t(photos + posters));
    std::iota(jobs.begin(), jobs.end(), 0);
    QtConcurrent::blockingMap(jobs, [&](int job) {
        if (job < photos) {
            const bool portrait = isPortrait(job);
            photo(portrait ? 1200 : 1600, portrait ? 1600 : 1200, quint32(job))
                .save(files.photos[job], "JPG", 85);
        } else {
            photo(1280, 720, quint32(job)).save(files.posters[job - photos], "JPG", 85);
        }
    });
    return files;
}

MediaFiles &mediaFiles()
{
    static MediaFiles files;
    return files;
}

// Message `n` counted from the oldest (seq n + 1); a few are notices, pictures and media by the mix.
MessageItem messageAt(qint64 n, Mix mix, const QString &picture)
{
    const qint64 seq = n + 1;
    const int sender = int((n / 4) % 4); // runs of four
    MessageItem::Fields f;
    f.id = u"m-%1"_s.arg(seq);
    f.chatId = kChatId;
    f.senderId = u"u-%1"_s.arg(sender);
    f.senderName = u"Member %1"_s.arg(sender);
    f.isMe = sender == 0;
    f.createdAt = kNewest.addSecs(-(kMessages - n) * 170);
    f.seq = seq;
    f.content = QString::fromUtf8(kTexts[n % std::size(kTexts)]);
    const MediaFiles &files = mediaFiles();
    if (mix == Mix::Media && n % 5 == 3) {
        // A picture, a video or an album in turn.
        const qint64 k = n / 5;
        const auto photoOf = [&files](qint64 i) { return files.photos[int(i % files.photos.size())]; };
        const auto posterOf = [&files](qint64 i) { return files.posters[int(i % files.posters.size())]; };
        f.content.clear();
        if (k % 3 == 0) {
            const int p = int(k % files.photos.size());
            f.type = MessageItemType::Image;
            f.mediaUrl = u"/uploads/image/photo-%1.jpg"_s.arg(p);
            f.localPath = photoOf(k);
            f.width = isPortrait(p) ? 1200 : 1600;
            f.height = isPortrait(p) ? 1600 : 1200;
        } else if (k % 3 == 1) {
            f.type = MessageItemType::Video;
            f.mediaUrl = u"/uploads/video/clip-%1.mp4"_s.arg(seq);
            f.thumbnail = posterOf(k);
            f.width = 1280;
            f.height = 720;
            f.duration = 15000 + (k % 40) * 4700;
            f.mediaSize = 2 * 1048576 + (k % 9) * 700000;
            if (k % 4 == 1) {
                f.content = u"From the ridge"_s;
            }
        } else {
            AlbumContent album;
            const int count = 2 + int(k % 8);
            for (int i = 0; i < count; ++i) {
                const qint64 item = k * 9 + i;
                if (i % 4 == 3) {
                    album.items.append({.url = u"/uploads/video/album-%1.mp4"_s.arg(item),
                                        .thumb = posterOf(item),
                                        .w = 1280,
                                        .h = 720,
                                        .video = true,
                                        .dur = 21000});
                } else {
                    const int p = int(item % files.photos.size());
                    album.items.append({.url = photoOf(item),
                                        .w = isPortrait(p) ? 1200 : 1600,
                                        .h = isPortrait(p) ? 1600 : 1200});
                }
            }
            if ((k / 3) % 2 == 0) {
                album.caption = u"The weekend on the trail"_s;
            }
            f.type = MessageItemType::Album;
            f.content = album.encode();
        }
        return MessageItem(std::move(f));
    }
    if (mix == Mix::Mixed && n % 10 == 3) {
        f.type = MessageItemType::Image;
        f.mediaUrl = picture;
        f.localPath = picture;
        f.width = 800;
        f.height = 600;
        f.content.clear();
    } else if (n % 97 == 5) {
        f.type = MessageItemType::System;
        f.content = u"Member 2 joined the group"_s;
    } else if (n % 89 == 7) {
        f.isDeleted = true;
    } else if (n % 13 == 4 && n > 0) {
        f.replyTo = std::make_shared<ReplyInfo>(
            ReplyInfo{.msgId = u"m-%1"_s.arg(seq - 1), .senderName = u"Member 1"_s, .content = u"ok"_s});
    }
    return MessageItem(std::move(f));
}

// Newest first, `count` messages ending `skip` messages before the newest.
QList<MessageItem> history(int count, Mix mix, const QString &picture, int olderThan = 0)
{
    QList<MessageItem> items;
    items.reserve(count);
    for (qint64 n = kMessages - 1 - olderThan; n >= kMessages - olderThan - count && n >= 0; --n) {
        items.append(messageAt(n, mix, picture));
    }
    return items;
}

// A local server (nothing is asked of it here), a container, the application's folders in a
// temporary one and the pictures on disk: one small picture for the plain mix, and for the media
// mix 160 photos and 40 video posters in the application's private temporary folder, where a
// conversation reads files from disk.
struct World {
    static constexpr int kPhotos = 160;
    static constexpr int kPosters = 40;

    World()
    {
        backend.attach(server);
        server.setLogging(false);
        server.start();
        qputenv("NIMBREL_API_HOST", server.origin().toUtf8());
        platform.setDirectories(AppDirectories::under(dir.filePath(u"app"_s)));
        setPlatform(&platform);
        setProviderContainer(&container);
        // Signed in as a member of the conversation.
        const auto added = backend.addUser({u"bench"_s, u"secret1"_s, u"Bench"_s, {}, {}, {}});
        const QString uuid = std::get<QString>(added);
        AuthService &auth = container.read(authServiceProvider);
        QCoro::waitFor(auth.restored());
        const Json user = {{"id", "1"}, {"uuid", uuid}, {"username", "bench"}, {"nickname", "Bench"}};
        signedIn = QCoro::waitFor(auth.loginWithToken(backend.issueToken(uuid), user));
        picture = dir.filePath(u"photo.png"_s);
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(QColor(0x60, 0x90, 0xc0));
        image.save(picture);
        mediaFiles() = writeMediaFiles(privateTemporaryDirectory() + u"/media"_s, kPhotos, kPosters);
        list = container.watch(messageListProvider(kChatId));
        all[0] = history(kMessages, Mix::Mixed, picture);
        all[1] = history(kMessages, Mix::Media, picture);
    }

    const QList<MessageItem> &messages(Mix mix) const { return all[mix == Mix::Media ? 1 : 0]; }
    // The conversation's messages in this mix, no picture decoded yet.
    void show(Mix mix)
    {
        MessageListTestAccess::setList(*list, messages(mix));
        pictures().clear();
    }
    ChatPictureCache &pictures() { return container.read(chatPictureCacheProvider); }

    server::Backend backend;
    server::LocalServer server;
    PluginRegistry platform;
    ProviderContainer container;
    QTemporaryDir dir;
    QString picture;
    Watch<MessageListNotifier> list;
    std::array<QList<MessageItem>, 2> all;
    bool signedIn = false;
};

World &world()
{
    static World *w = new World();
    return *w;
}

struct Screen {
    Screen()
    {
        window.resize(kWidth, kHeight);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ChatDetailPage({.chatId = kChatId,
                                   .name = u"Bench"_s,
                                   .chatType = ChatType::Group,
                                   .presentation = Presentation::Embedded});
        layout->addWidget(page);
        window.show();
        // Nothing is drawn into a window before the platform exposes it.
        QElapsedTimer waited;
        waited.start();
        while (!exposed() && waited.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        window.repaint();
    }

    bool exposed() const { return window.windowHandle() && window.windowHandle()->isExposed(); }

    // What the opening started (the first page asked of the server, rows bound later) runs to its end.
    static void settle()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    QWidget window;
    ChatDetailPage *page = nullptr;
};

void BM_FirstPaint(benchmark::State &state, Mix mix)
{
    World &w = world();
    if (!w.signedIn) {
        state.SkipWithError("not signed in");
        return;
    }
    w.show(mix);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto screen = std::make_unique<Screen>();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!screen->exposed()) {
            state.SkipWithError("the window was never shown");
            break;
        }
        if (!screen->page->rowOfMessage(0) || screen->page->messageRows()->messageCount() != kMessages) {
            state.SkipWithError("the newest message was not drawn");
            break;
        }
        screen.reset();
        // The rows' holders are released on the next turn of the event loop, as in the application.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK_CAPTURE(BM_FirstPaint, mixed, Mix::Mixed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_FirstPaint, media, Mix::Media)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// The pictures in sight: how many are drawn and how many still show their loading box.
struct PicturesInSight {
    int shown = 0;
    int loading = 0;
};

PicturesInSight picturesInSight(const LazyListView &list)
{
    PicturesInSight seen;
    for (const ChatPicture *picture : list.viewport()->findChildren<ChatPicture *>()) {
        const auto *host = qobject_cast<const QWidget *>(picture->parent());
        if (!host || host->visibleRegion().isEmpty()) {
            continue;
        }
        seen.shown += picture->state() == ChatPicture::State::Ready ? 1 : 0;
        seen.loading += picture->state() == ChatPicture::State::Loading ? 1 : 0;
    }
    return seen;
}

// Frames at 60 a second. Between frames the event loop runs as it does in the application (decoded
// pictures arrive and ask for paints, animations step, the list binds and draws rows ahead in its
// idle slices); each frame is timed from the moment its wheel step is due to the viewport drawn, so
// an idle slice still running at that moment counts toward the frame, as does everything the frame
// draws (rows coming into sight, pictures decoded since the last frame).
void BM_ScrollFrame(benchmark::State &state, Mix mix)
{
    constexpr qint64 kFrameInterval = 16'667'000; // nanoseconds
    constexpr qint64 kLoopNap = 200'000;          // nanoseconds the loop sleeps when it has nothing to do
    World &w = world();
    w.show(mix);
    Screen screen;
    Screen::settle();
    ChatDetailPage *page = screen.page;
    LazyListView *list = page->messageList();
    if (!screen.exposed()) {
        state.SkipWithError("the window was never shown");
        return;
    }
    const qint64 decodesBefore = w.pictures().decodeCount();
    std::vector<double> frames;
    int over = 0;
    int offset = 0;
    int slowestFrame = 0;
    qint64 picturesShown = 0;
    qint64 placeholdersShown = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 frameStart = 0;
    for (auto _ : state) {
        offset += kWheelStep;
        if (offset > page->maxScrollOffset()) {
            // The oldest message reached: back to the newest (not measured as a frame of the run).
            offset = 0;
            page->setScrollOffset(0);
            list->viewport()->repaint();
        }
        // Until the next wheel step is due the event loop runs as in the application: decoded
        // pictures arrive, animations step and the list works ahead in its idle slices.
        const qint64 due = frameStart + kFrameInterval;
        while (clock.nsecsElapsed() < due) {
            QCoreApplication::processEvents();
            const qint64 left = due - clock.nsecsElapsed();
            if (left > 0) {
                QThread::usleep(std::uint64_t(std::min<qint64>(left, kLoopNap) / 1000));
            }
        }
        frameStart = due;
        // The step is handled as soon as the loop is free: a slice still running when it was due
        // makes the frame late, and the lateness is part of the frame.
        page->setScrollOffset(offset);
        list->viewport()->repaint();
        const double seconds = double(clock.nsecsElapsed() - due) / 1e9;
        if (frames.empty() || seconds * 1000 > *std::max_element(frames.begin(), frames.end())) {
            slowestFrame = int(frames.size());
        }
        frames.push_back(seconds * 1000);
        over += seconds > kFrameBudget ? 1 : 0;
        state.SetIterationTime(seconds);
        const PicturesInSight seen = picturesInSight(*list);
        picturesShown += seen.shown;
        placeholdersShown += seen.loading;
    }
    state.counters["p50_ms"] = percentile(frames, 0.5);
    state.counters["p99_ms"] = percentile(frames, 0.99);
    state.counters["max_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    state.counters["over_budget"] = over;
    state.counters["slowest_frame"] = slowestFrame;
    state.counters["rows_built"] = list->rowWidgetCount();
    state.counters["decodes"] = double(w.pictures().decodeCount() - decodesBefore);
    // Of the pictures in sight after a frame (summed over the frames), the share still loading.
    state.counters["loading_share"] =
        picturesShown + placeholdersShown == 0
            ? 0
            : double(placeholdersShown) / double(picturesShown + placeholdersShown);
    page->setScrollOffset(0);
    QCoreApplication::processEvents();
}
BENCHMARK_CAPTURE(BM_ScrollFrame, mixed, Mix::Mixed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6000);
BENCHMARK_CAPTURE(BM_ScrollFrame, media, Mix::Media)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6000);

void BM_NewMessage(benchmark::State &state, Mix mix)
{
    World &w = world();
    w.show(mix);
    Screen screen;
    QList<MessageItem> items = w.messages(mix);
    qint64 next = kMessages;
    for (auto _ : state) {
        MessageItem arrived = messageAt(next++, mix, w.picture);
        arrived = arrived.copyWith({.id = u"new-%1"_s.arg(next), .seq = next + 1});
        items.prepend(arrived);
        QElapsedTimer timer;
        timer.start();
        MessageListTestAccess::setList(*w.list, items);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        screen.page->messageList()->viewport()->repaint();
        state.ResumeTiming();
    }
    w.show(mix);
}
BENCHMARK_CAPTURE(BM_NewMessage, mixed, Mix::Mixed)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(BM_NewMessage, media, Mix::Media)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

void BM_OlderPage(benchmark::State &state, Mix mix)
{
    World &w = world();
    // The newest 9,000 shown; each run merges the next 30 older ones.
    const int shown = kMessages - 1000;
    MessageListTestAccess::setList(*w.list, history(shown, mix, w.picture));
    Screen screen;
    QList<MessageItem> items = history(shown, mix, w.picture);
    for (auto _ : state) {
        state.PauseTiming();
        const QList<MessageItem> page = history(kPage, mix, w.picture, int(items.size()));
        if (page.isEmpty()) {
            state.SkipWithError("no older messages left");
            break;
        }
        items += page;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        MessageListTestAccess::setList(*w.list, items);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    w.show(mix);
}
BENCHMARK_CAPTURE(BM_OlderPage, mixed, Mix::Mixed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(BM_OlderPage, media, Mix::Media)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    return nimbrel::bench::runMain(argc, argv);
}
