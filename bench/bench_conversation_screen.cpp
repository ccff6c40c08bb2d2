// The conversation screen with 10,000 loaded messages of mixed kinds (texts short and long, pictures
// from local files, replies, system and recall notices, runs of one sender, many days), 420 x 760:
//
//   FirstPaint     from making the screen to its first frame drawn, the messages already in the
//                  message state (budget 50 ms)
//   ScrollFrame    one frame while scrolling from the newest message to the oldest in wheel steps:
//                  the list moves, binds the rows that come into sight and draws the viewport
//                  (budget 8 ms for every frame; p50_ms, p99_ms and max_ms over the whole run)
//   NewMessage     one arriving message applied to the shown screen: the new list handed to the
//                  screen, its row inserted and laid out (budget 2 ms)
//   OlderPage      an older page of 30 merged at the top while the newest messages show (budget 5 ms)
//
// Budgets are checked by the reader; the program only measures. Release build on the shared 8-core
// machine (load 3 to 7): FirstPaint 25-29 ms; ScrollFrame p50 0.09 ms, p99 0.36-0.39 ms, max
// 0.96-1.03 ms over 6,000 frames (newest to oldest and on); NewMessage 0.54 ms; OlderPage 0.83-1.0 ms.

#include "support/server/backend.h"
#include "support/server/local_server.h"

#include <core/platform/plugin_registry.h>
#include <core/services/api/auth_service.h>
#include <core/state/provider_container.h>
#include <core/widgets/lazy_list_view.h>
#include <features/chat/pages/chat_detail_page.h>
#include <features/chat/providers/message_list_provider.h>
#include <features/chat/widgets/message_list/message_rows_model.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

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

// Message `n` counted from the oldest (seq n + 1); every tenth is a picture, a few are notices.
MessageItem messageAt(qint64 n, const QString &picture)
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
    if (n % 10 == 3) {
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
QList<MessageItem> history(int count, const QString &picture, int olderThan = 0)
{
    QList<MessageItem> items;
    items.reserve(count);
    for (qint64 n = kMessages - 1 - olderThan; n >= kMessages - olderThan - count && n >= 0; --n) {
        items.append(messageAt(n, picture));
    }
    return items;
}

// A local server (nothing is asked of it here), a container and a picture on disk.
struct World {
    World()
    {
        backend.attach(server);
        server.setLogging(false);
        server.start();
        qputenv("NIMBREL_API_HOST", server.origin().toUtf8());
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
        list = container.watch(messageListProvider(kChatId));
        all = history(kMessages, picture);
        MessageListTestAccess::setList(*list, all);
    }

    server::Backend backend;
    server::LocalServer server;
    PluginRegistry platform;
    ProviderContainer container;
    QTemporaryDir dir;
    QString picture;
    Watch<MessageListNotifier> list;
    QList<MessageItem> all;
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
        QCoreApplication::sendPostedEvents();
        window.repaint();
    }

    QWidget window;
    ChatDetailPage *page = nullptr;
};

void BM_FirstPaint(benchmark::State &state)
{
    World &w = world();
    if (!w.signedIn) {
        state.SkipWithError("not signed in");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto screen = std::make_unique<Screen>();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!screen->page->rowOfMessage(0) || screen->page->messageRows()->messageCount() != kMessages) {
            state.SkipWithError("the newest message was not drawn");
            break;
        }
        screen.reset();
        // The rows' holders are released on the next turn of the event loop, as in the application.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static_cast<void>(w);
}
BENCHMARK(BM_FirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

void BM_ScrollFrame(benchmark::State &state)
{
    world();
    Screen screen;
    ChatDetailPage *page = screen.page;
    LazyListView *list = page->messageList();
    std::vector<double> frames;
    int over = 0;
    int offset = 0;
    int slowestFrame = 0;
    for (auto _ : state) {
        offset += kWheelStep;
        if (offset > page->maxScrollOffset()) {
            // The oldest message reached: back to the newest (not measured as a frame of the run).
            state.PauseTiming();
            offset = 0;
            page->setScrollOffset(0);
            list->viewport()->repaint();
            state.ResumeTiming();
        }
        QElapsedTimer timer;
        timer.start();
        page->setScrollOffset(offset);
        list->viewport()->repaint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (frames.empty() || seconds * 1000 > *std::max_element(frames.begin(), frames.end())) {
            slowestFrame = int(frames.size());
        }
        frames.push_back(seconds * 1000);
        over += seconds > kFrameBudget ? 1 : 0;
        state.SetIterationTime(seconds);
    }
    state.counters["p50_ms"] = percentile(frames, 0.5);
    state.counters["p99_ms"] = percentile(frames, 0.99);
    state.counters["max_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    state.counters["over_budget"] = over;
    state.counters["slowest_frame"] = slowestFrame;
    state.counters["rows_built"] = list->rowWidgetCount();
    page->setScrollOffset(0);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6000);

void BM_NewMessage(benchmark::State &state)
{
    World &w = world();
    Screen screen;
    QList<MessageItem> items = w.all;
    qint64 next = kMessages;
    for (auto _ : state) {
        MessageItem arrived = messageAt(next++, w.picture);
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
    MessageListTestAccess::setList(*w.list, w.all);
}
BENCHMARK(BM_NewMessage)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_OlderPage(benchmark::State &state)
{
    World &w = world();
    // The newest 9,000 shown; each run merges the next 30 older ones.
    const int shown = kMessages - 1000;
    MessageListTestAccess::setList(*w.list, history(shown, w.picture));
    Screen screen;
    QList<MessageItem> items = history(shown, w.picture);
    for (auto _ : state) {
        state.PauseTiming();
        const QList<MessageItem> page = history(kPage, w.picture, int(items.size()));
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
    MessageListTestAccess::setList(*w.list, w.all);
}
BENCHMARK(BM_OlderPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
