// A group's profile with 5,000 members loaded, in a 480 x 800 side panel, and the add-member sheet
// over 5,000 contacts (a hundred of them members already):
//
//   FirstFrame    the profile, its details and 5,000 members in and its window shown, drawn whole
//   ScrollFrame   one frame while scrolling the members by a wheel step ("max_ms" is the slowest
//                 frame, "over_budget" the frames over 8 ms)
//   AddSheet      from opening the sheet to its first frame with the candidates filtered and the rows
//                 in sight bound; it fetches the contacts again each time (5,000 read from the local
//                 server's reply), as the sheet does whenever it opens
//   AddSheetList  the open sheet's list made again from the 5,000 contacts (the search field
//                 emptied) and drawn: the sheet's own work, without the server's reply
//
// Budgets (50 ms, 8 ms, 50 ms) are checked by the reader; the program only measures.

#include "bench_main.h"
#include "server_world.h"
#include "support/server/server_reply.h"

#include <core/platform/app_directories.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <features/profiles/pages/group_profile_page.h>
#include <features/profiles/widgets/add_member_sheet.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include "frame_probe.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kMembers = 5000;
constexpr int kContacts = 5000;
constexpr int kWidth = 480;
constexpr int kHeight = 800;
constexpr int kWheelStep = 120;
constexpr double kFrameBudget = 0.008; // seconds
const QString kGroup = u"group-bench"_s;

QString nameOf(int i)
{
    static const char *const given[] = {"Ava", "Ben", "Chloe", "Dan", "Ella", "Finn", "Gus", "Hana"};
    return u"%1 %2"_s.arg(QString::fromLatin1(given[i % 8])).arg(i);
}

Json members()
{
    Json list = Json::array();
    for (int i = 0; i < kMembers; ++i) {
        list.push_back({{"user_id", u"u-%1"_s.arg(i)},
                        {"username", u"user%1"_s.arg(i)},
                        {"nickname", nameOf(i)},
                        {"avatar", ""},
                        {"role", i == 0 ? 3 : (i % 97 == 0 ? 2 : 1)},
                        {"is_online", i % 5 == 0},
                        {"is_muted", i % 31 == 0},
                        {"mute_end_time", nullptr}});
    }
    return list;
}

Json contacts()
{
    Json list = Json::array();
    for (int i = 0; i < kContacts; ++i) {
        // Every 50th contact is a member already.
        const QString uuid = i % 50 == 0 ? u"u-%1"_s.arg(i) : u"c-%1"_s.arg(i);
        list.push_back({{"id", QString::number(100000 + i)},
                        {"uuid", uuid},
                        {"name", nameOf(i + 7)},
                        {"username", u"contact%1"_s.arg(i)},
                        {"avatar", ""}});
    }
    return list;
}

struct World : bench::ServerWorld {
    World()
    {
        platform.setDirectories(AppDirectories::under(folders.path()));
        server.override("GET", u"/chat/:id"_s,
                        server::ServerReply::ok({{"id", "1"},
                                                 {"chat_id", kGroup},
                                                 {"type", 2},
                                                 {"name", "Runners"},
                                                 {"member_count", kMembers},
                                                 {"my_role", 3},
                                                 {"join_approval", true}}));
        const Json all = members();
        server.override("GET", u"/chat/:id/members"_s, [all](const server::ServerRequest &request) {
            if (request.queryValue(u"page"_s).isEmpty()) {
                return server::ServerReply::ok(all);
            }
            return server::ServerReply::ok({{"list", all}, {"total", kMembers}, {"has_more", false}});
        });
        server.override("GET", u"/contact/list"_s, server::ServerReply::ok({{"list", contacts()}}));
    }

    QTemporaryDir folders;
};

World &world()
{
    static World *w = new World();
    return *w;
}

struct Panel {
    Panel()
    {
        window.resize(kWidth, kHeight);
        OverlayHost::install(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new GroupProfilePage(kGroup, u"Runners"_s, std::nullopt, Presentation::Embedded);
        layout->addWidget(page);
        window.show();
        QCoreApplication::sendPostedEvents();
    }
    QWidget window;
    GroupProfilePage *page = nullptr;
};

// A profile whose details and members came in, in a window the platform shows: waits for the
// replies and the window without counting them. Once the members are held, a new profile has them
// at once, and a window not shown yet draws nothing.
std::unique_ptr<Panel> loadedPanel()
{
    auto panel = std::make_unique<Panel>();
    const auto exposed = [&panel] {
        return panel->window.windowHandle() && panel->window.windowHandle()->isExposed();
    };
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000 && (panel->page->members().members.size() < kMembers ||
                                        panel->page->detailsLoading() || !exposed())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return panel;
}

void BM_FirstFrame(benchmark::State &state)
{
    world();
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = loadedPanel();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        panel->window.repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (panel->page->members().members.size() != kMembers) {
            state.SkipWithError("the members were not loaded");
            break;
        }
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScrollFrame(benchmark::State &state)
{
    world();
    auto panel = loadedPanel();
    panel->window.repaint();
    LazyListView *list = panel->page->list();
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
        QCoreApplication::sendPostedEvents();
        list->viewport()->repaint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        probe.stop(seconds * 1e3);
        slowest = std::max(slowest, seconds);
        over += seconds > kFrameBudget ? 1 : 0;
        state.SetIterationTime(seconds);
    }
    state.counters["max_ms"] = slowest * 1000;
    probe.report(state);
    state.counters["over_budget"] = over;
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

void BM_AddSheet(benchmark::State &state)
{
    world();
    auto panel = loadedPanel();
    panel->window.repaint();
    // The contacts and the member list are fetched once before the measured openings.
    {
        AddMemberSheet *warm = AddMemberSheet::show(panel->page, kGroup, {});
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && warm && (warm->isLoading() || warm->candidates().isEmpty())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        delete ModalRoute::of(warm);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        AddMemberSheet *sheet = AddMemberSheet::show(panel->page, kGroup, {});
        while (sheet->isLoading() && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        QCoreApplication::sendPostedEvents();
        panel->window.repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (sheet->candidates().size() != kContacts - kContacts / 50 || !sheet->list()->rowWidget(0)) {
            state.SkipWithError("the sheet did not list its candidates");
            break;
        }
        delete ModalRoute::of(sheet);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_AddSheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AddSheetList(benchmark::State &state)
{
    world();
    auto panel = loadedPanel();
    panel->window.repaint();
    AddMemberSheet *sheet = AddMemberSheet::show(panel->page, kGroup, {});
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000 && (sheet->isLoading() || sheet->candidates().isEmpty())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    for (auto _ : state) {
        state.PauseTiming();
        sheet->searchField()->setText(u"zzz"_s);
        panel->window.repaint();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        sheet->searchField()->clear();
        QCoreApplication::sendPostedEvents();
        panel->window.repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (sheet->candidates().size() != kContacts - kContacts / 50 || !sheet->list()->rowWidget(0)) {
            state.SkipWithError("the sheet did not list its candidates");
            break;
        }
    }
}
BENCHMARK(BM_AddSheetList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return nimbrel::bench::runMain(argc, argv);
}
