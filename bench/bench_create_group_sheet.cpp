// The create-group sheet over a conversation list of 2,000 one-to-one conversations (plus groups and
// channels the sheet leaves out):
//
//   OpenSheet     from showCreateGroupSheet() to the sheet's first frame drawn, its member options
//                 derived from the list and the first screenful of member rows bound (budget 50 ms)
//
// The budget is checked by the reader; the program only measures.

#include "bench_main.h"
#include "chat_list_world.h"
#include "screen_host.h"

#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/profiles/widgets/create_chat_sheets.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPrivateRows = 2000;
constexpr int kSharedRows = 300;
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
        showCreateGroupSheet(host);
        QCoreApplication::sendPostedEvents();
        auto *sheet = window.findChild<CreateGroupSheet *>();
        window.repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!sheet || sheet->options().size() != kPrivateRows || !sheet->memberList()->rowWidget(0)) {
            state.SkipWithError("the sheet did not show its members");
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
