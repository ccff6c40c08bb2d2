// The forward sheet over a conversation list of 2,000 conversations (the open one among them, which
// the sheet leaves out):
//
//   OpenSheet     from the sheet's creation to its first frame drawn, its rows taken from the list and
//                 the first screenful of rows bound (budget 50 ms)
//
// The budget is checked by the reader; the program only measures.

#include "bench_main.h"
#include "chat_list_world.h"
#include "screen_host.h"

#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>
#include <core/widgets/bottom_sheet.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/conversation/widgets/forward_sheet.h>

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

bench::ChatListWorld &world()
{
    static auto *w = new bench::ChatListWorld(kPrivateRows, kSharedRows);
    return *w;
}

void BM_OpenSheet(benchmark::State &state)
{
    bench::ChatListWorld &w = world();
    if (!w.loaded) {
        state.SkipWithError("the list was not loaded");
        return;
    }
    bench::ScreenHost<> screenHost({kWidth, kHeight}, new QWidget, bench::Overlays::Installed);
    QWidget &window = screenHost.window;
    QWidget *host = screenHost.screen;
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
    return nimbrel::bench::runMain(argc, argv);
}
