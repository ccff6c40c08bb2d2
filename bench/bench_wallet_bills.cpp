// The bills page over a ledger of 5,000 entries already held by the wallet state (loaded page by
// page from the local server before the measure), in a 420 x 800 window:
//
//   Open          from making the page to its first frame drawn with the rows in sight bound
//                 (budget 50 ms)
//   ScrollFrame   one frame while scrolling by a wheel step through the whole list: the rows that
//                 come into sight are bound and the viewport drawn ("max_ms" is the slowest frame,
//                 "over_budget" the frames over 8 ms)
//
// Budgets are checked by the reader; the program only measures. The page's own request for the
// first page is held by the server for the whole run, so the ledger stays as loaded.

#include "bench_main.h"
#include "frame_probe.h"
#include "server_world.h"

#include "support/server/server_reply.h"

#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/wallet/pages/transaction_list_page.h>
#include <features/wallet/providers/wallet_provider.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kEntries = 5000;
constexpr int kPageSize = 20;
constexpr int kWidth = 420;
constexpr int kHeight = 800;
constexpr int kWheelStep = 120;
constexpr double kFrameBudget = 0.008; // seconds
const QDateTime kNewest(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);

const char *const kTypes[] = {"recharge",        "withdraw",           "transfer_out", "transfer_in",
                              "red_packet_send", "red_packet_receive", "refund",       "admin_deduct"};

Json entry(int i)
{
    return {{"id", i + 1},
            {"type", kTypes[i % 8]},
            {"amount", 1.25 + i % 997},
            {"remark", i % 3 == 0 ? Json("Lunch with friends from the office on Friday") : Json(nullptr)},
            {"created_at", formatIsoTime(kNewest.addSecs(-1800 * qint64(i)))}};
}

struct World : bench::ServerWorld {
    World()
    {
        server.override("GET", u"/wallet/transactions"_s, [](const server::ServerRequest &request) {
            const int page = std::max(1, request.queryValue(u"page"_s).toInt());
            Json list = Json::array();
            for (int i = (page - 1) * kPageSize; i < std::min(kEntries, page * kPageSize); ++i) {
                list.push_back(entry(i));
            }
            return server::ServerReply::ok({{"list", list}});
        });
        WalletNotifier &wallet = container.read(walletProvider);
        bool done = false;
        spawn(u"Bench", [](WalletNotifier &w, bool &finished) -> QCoro::Task<> {
            auto first = w.loadTransactions();
            co_await first;
            while (w.state().hasMoreTransactions) {
                auto next = w.loadTransactions(WalletNotifier::LedgerPage::Next);
                co_await next;
            }
            finished = true;
        }(wallet, done));
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 120'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        server.override("GET", u"/wallet/transactions"_s, server::ServerReply::hang());
    }
    bool ready() { return container.read(walletProvider).state().transactions.size() == kEntries; }
};

World &world()
{
    static World *w = new World();
    return *w;
}

struct Window {
    Window()
    {
        window.resize(kWidth, kHeight);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new TransactionListPage;
        layout->addWidget(page);
        window.show();
        QCoreApplication::sendPostedEvents();
        // Nothing is drawn before the platform shows the window.
        while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        window.repaint();
    }
    QWidget window;
    TransactionListPage *page = nullptr;
};

void BM_Open(benchmark::State &state)
{
    if (!world().ready()) {
        state.SkipWithError("the ledger was not loaded");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto shown = std::make_unique<Window>();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        if (shown->page->rowCount() < kEntries) {
            state.SkipWithError("the rows are not shown");
        }
        shown.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Open)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScrollFrame(benchmark::State &state)
{
    if (!world().ready()) {
        state.SkipWithError("the ledger was not loaded");
        return;
    }
    Window shown;
    LazyListView *list = shown.page->list();
    QScrollBar *bar = list->verticalScrollBar();
    bench::FrameProbe probe;
    double slowest = 0;
    int over = 0;
    int direction = 1;
    for (auto _ : state) {
        int next = bar->value() + direction * kWheelStep;
        if (next > bar->maximum() || next < 0) {
            direction = -direction;
            next = bar->value() + direction * kWheelStep;
        }
        QElapsedTimer timer;
        probe.start();
        timer.start();
        bar->setValue(next);
        list->viewport()->repaint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        probe.stop(seconds * 1e3);
        slowest = std::max(slowest, seconds);
        over += seconds > kFrameBudget ? 1 : 0;
        state.SetIterationTime(seconds);
        QCoreApplication::processEvents();
    }
    state.counters["max_ms"] = slowest * 1000;
    probe.report(state);
    state.counters["over_budget"] = over;
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4000);

} // namespace

int main(int argc, char **argv)
{
    return bench::runMain(argc, argv);
}
