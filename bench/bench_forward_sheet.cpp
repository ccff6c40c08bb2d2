// The forward sheet over a conversation list of 2,000 conversations (the open one among them, which
// the sheet leaves out):
//
//   OpenSheet     from the sheet's creation to its first frame drawn, its rows taken from the list and
//                 the first screenful of rows bound (budget 50 ms)
//
// The budget is checked by the reader; the program only measures.

#include "support/server/backend.h"
#include "support/server/local_server.h"

#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>
#include <core/widgets/bottom_sheet.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/chat/widgets/forward_sheet.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPrivateRows = 1500;
constexpr int kSharedRows = 500;
constexpr int kWidth = 900;
constexpr int kHeight = 800;
const QDateTime kNewest(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);

Json replyEntry(int i)
{
    const bool shared = i >= kPrivateRows;
    return {{"chat_id", u"chat-%1"_s.arg(i)},
            {"target_uuid", shared ? Json() : Json(u"user-%1"_s.arg(i))},
            {"target_id", shared ? Json() : Json(QString::number(1000 + i))},
            {"last_msg_text", u"The last line of conversation %1"_s.arg(i)},
            {"last_msg_time", formatIsoTime(kNewest.addSecs(-37 * i))},
            {"last_msg_type", 1},
            {"unread_count", i % 7},
            {"is_pinned", i % 50 == 0},
            {"name", u"Conversation %1"_s.arg(i)},
            {"type", shared ? 2 + i % 2 : 1},
            {"nickname_color", i % 5 == 0 ? Json("name:3") : Json()}};
}

// A local server that answers the rows, and a container whose list holds them.
struct World {
    World()
    {
        backend.attach(server);
        server.setLogging(false);
        server.start();
        qputenv("NIMBREL_API_HOST", server.origin().toUtf8());
        setPlatform(&platform);
        setProviderContainer(&container);
        Json list = Json::array();
        for (int i = 0; i < kPrivateRows + kSharedRows; ++i) {
            list.push_back(replyEntry(i));
        }
        server.override("GET", u"/chat/list"_s, server::ServerReply::ok({{"list", list}}));
        ChatListNotifier &chats = container.read(chatListProvider);
        QCoro::Task<> loading = chats.refresh();
        QCoro::waitFor(loading);
        loaded = chats.state().allChats().size() == kPrivateRows + kSharedRows;
    }

    server::Backend backend;
    server::LocalServer server;
    PluginRegistry platform;
    ProviderContainer container;
    bool loaded = false;
};

World &world()
{
    static World *w = new World();
    return *w;
}

void BM_OpenSheet(benchmark::State &state)
{
    World &w = world();
    if (!w.loaded) {
        state.SkipWithError("the list was not loaded");
        return;
    }
    QWidget window;
    window.resize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *host = new QWidget;
    layout->addWidget(host);
    OverlayHost::install(&window);
    window.show();
    QCoreApplication::sendPostedEvents();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *sheet = new ForwardSheet({.title = u"Forward to"_s, .excludedChatId = u"chat-7"_s});
        pushModalBottomSheet(host, sheet, ForwardSheet::sheetOptions());
        QCoreApplication::sendPostedEvents();
        window.repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (sheet->model()->rowCount() != kPrivateRows + kSharedRows - 1 || !sheet->list()->rowWidget(0)) {
            state.SkipWithError("the sheet did not show its conversations");
            break;
        }
        delete ModalRoute::of(sheet);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_OpenSheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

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
