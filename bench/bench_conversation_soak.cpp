// Memory of an open conversation that keeps receiving: the conversation screen shown at its newest
// end against the local server, the peer sending message after message, each one pushed over the
// WebSocket, merged, stored, drawn and reported read as in the application. The program prints the
// heap in use (malloc's count of bytes handed out) after the first screenful and then every few
// hundred messages, the bytes per received message since the first screenful, and how many read
// reports went to the server.
//
//   bench_conversation_soak [messages]        (3,000 by default)
//
// Goal: flat after the first screenful (a few bytes per message at most: what stays is the store's
// and the allocator's own bookkeeping, not one entry per message).

#include "support/server/backend.h"
#include "support/server/local_server.h"

#include <core/platform/app_directories.h>
#include <core/platform/plugin_registry.h>
#include <core/services/api/auth_service.h>
#include <core/services/storage/local_db.h>
#include <core/state/provider_container.h>
#include <features/chat/providers/message_list_provider.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <features/conversation/widgets/message_list/message_rows_model.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <malloc.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace nimbrel;

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 760;
constexpr int kDefaultMessages = 3000;
// After this many the screen has filled and every cache has had its first use.
constexpr int kWarmUp = 300;
constexpr int kReportEvery = 500;

qint64 heapInUse()
{
    malloc_trim(0);
    return qint64(mallinfo2().uordblks);
}

void spin(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

bool spinUntil(const std::function<bool()> &done, int limitMs = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(kWarmUp + kReportEvery, atoi(argv[1])) : kDefaultMessages;

    server::Backend backend;
    server::LocalServer server;
    backend.attach(server);
    server.setLogging(false);
    server.start();
    qputenv("NIMBREL_API_HOST", server.origin().toUtf8());
    QTemporaryDir dir;
    PluginRegistry platform;
    platform.setDirectories(AppDirectories::under(dir.filePath(u"app"_s)));
    setPlatform(&platform);
    if (!QCoro::waitFor(storage::openLocalDbWithRecovery(dir.filePath(u"store"_s))).ok()) {
        std::fprintf(stderr, "the local store could not be opened\n");
        return 1;
    }
    ProviderContainer container;
    setProviderContainer(&container);

    const QString me = std::get<QString>(backend.addUser({u"soak"_s, u"secret1"_s, u"Soak"_s, {}, {}, {}}));
    const QString peer = std::get<QString>(backend.addUser({u"peer"_s, u"secret1"_s, u"Peer"_s, {}, {}, {}}));
    const QString chatId = backend.addPrivateChat(me, peer);
    AuthService &auth = container.read(authServiceProvider);
    QCoro::waitFor(auth.restored());
    const Json user = {{"id", "1"}, {"uuid", me}, {"username", "soak"}, {"nickname", "Soak"}};
    if (!QCoro::waitFor(auth.loginWithToken(backend.issueToken(me), user))) {
        std::fprintf(stderr, "not signed in\n");
        return 1;
    }
    QWidget window;
    window.resize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new ChatDetailPage({.chatId = chatId,
                                     .name = u"Peer"_s,
                                     .chatType = ChatType::Private,
                                     .presentation = Presentation::Embedded});
    layout->addWidget(page);
    window.show();
    // The conversation's message list opens the realtime link.
    if (!spinUntil([&] { return backend.isOnline(me); })) {
        std::fprintf(stderr, "the WebSocket did not connect\n");
        return 1;
    }
    spin(300);

    const auto send = [&](int i) {
        backend.sendMessage(chatId, peer, 1,
                            Json{{"text", u"message %1 of the flood, a line of ordinary length"_s.arg(i)}},
                            {}, nullptr);
    };
    const auto received = [&](int i) {
        const MessageListNotifier *list = container.find(messageListProvider(chatId));
        return list && !list->state().isEmpty() && list->state().first()->seq == i;
    };

    // The local server runs in this process and keeps every message (and every request) too:
    // the same flood into the closed conversation gives what that, and the rest of the
    // application, costs; the open conversation's own cost is the difference.
    const auto flood = [&](int from, int count, const char *label, const std::function<bool(int)> &arrived,
                           const std::function<int()> &rows) {
        qint64 base = 0;
        double perMessage = 0;
        for (int i = from; i < from + count; ++i) {
            send(i);
            if (!spinUntil([&] { return arrived(i); })) {
                std::fprintf(stderr, "message %d never arrived\n", i);
                return -1.0;
            }
            // 20 a second would take long: a short turn of the event loop between messages lets
            // the screen draw and the store write as they do at that pace.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            const int done = i - from + 1;
            if (done == kWarmUp) {
                spin(200);
                base = heapInUse();
                std::printf("%-8s %-10d %-14lld %-8d %s\n", label, done, base, rows(), "-");
            } else if (done > kWarmUp && (done - kWarmUp) % kReportEvery == 0) {
                spin(200);
                const qint64 now = heapInUse();
                perMessage = double(now - base) / double(done - kWarmUp);
                std::printf("%-8s %-10d %-14lld %-8d %.1f\n", label, done, now, rows(), perMessage);
            }
        }
        return perMessage;
    };

    std::printf("%-8s %-10s %-14s %-8s %s\n", "screen", "received", "heap bytes", "rows",
                "bytes/message since warm-up");
    const qsizetype readsBefore = server.requestsTo("POST", u"/message/read"_s).size();
    const double open =
        flood(1, messages, "open", received, [&] { return page->messageRows()->messageCount(); });
    spin(1500);
    const qsizetype reports = server.requestsTo("POST", u"/message/read"_s).size() - readsBefore;

    // Closed: the screen goes, and so does the conversation's list once its release delay is over;
    // a holder that stays alive still receives, so the list is let go at once here.
    delete page;
    spin(200);
    container.discard(messageListProvider(chatId));
    spin(200);
    // Nothing shows the arrivals now: each frame gets a few turns of the event loop.
    const auto handled = [](int) {
        spin(3);
        return true;
    };
    const double closed = flood(messages + 1, messages, "closed", handled, [] { return 0; });
    std::printf("open conversation: %.1f bytes per received message (%.1f open, %.1f closed)\n",
                open - closed, open, closed);
    std::printf("read reports: %lld for %d messages\n", qlonglong(reports), messages);
    std::fflush(stdout);
    return 0;
}
