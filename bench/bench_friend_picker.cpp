// The friend picker of a user's profile over 5,000 contacts and 2,000 conversations (1,500 of them
// one-to-one, 500 of whose peers are contacts too):
//
//   Candidates    the people listed, each once, from the two lists (budget 5 ms)
//   OpenPicker    from the sheet's creation to its first frame drawn with the rows in sight bound
//                 (budget 50 ms)
//
// The budgets are checked by the reader; the program only measures.

#include "bench_main.h"
#include "chat_list_world.h"
#include "screen_host.h"

#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <core/widgets/bottom_sheet.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/modal_route.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/contacts/providers/contact_list_provider.h>
#include <features/contacts/utils/user_profile_rules.h>
#include <features/contacts/widgets/friend_selector_sheet.h>

#include <QApplication>
#include <QElapsedTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kContacts = 5000;
constexpr int kPrivateRows = 1500;
constexpr int kSharedRows = 500;
constexpr int kSharedPeers = 500; // one-to-one peers who are contacts as well
constexpr int kWidth = 900;
constexpr int kHeight = 800;

struct PickerWorld : bench::ChatListWorld {
    PickerWorld()
        : ChatListWorld(kPrivateRows, kSharedRows)
    {
        Json list = Json::array();
        for (int i = 0; i < kContacts; ++i) {
            // The first contacts are the peers of the first conversations ("user-<i>", id 1000 + i).
            const bool peer = i < kSharedPeers;
            list.push_back({{"id", peer ? 1000 + i : 100000 + i},
                            {"uuid", peer ? u"user-%1"_s.arg(i) : u"contact-%1"_s.arg(i)},
                            {"nickname", u"Contact %1"_s.arg(i % 4000)}, // some share a name
                            {"username", u"contact%1"_s.arg(i)},
                            {"avatar", ""}});
        }
        server.override("GET", u"/contact/list"_s,
                        server::ServerReply::ok({{"list", list}, {"total", kContacts}}));
        ContactListNotifier &contacts = container.read(contactListProvider);
        QCoro::Task<> loading = contacts.forceRefresh();
        QCoro::waitFor(loading);
        contactsLoaded = contacts.state().size() == kContacts;
    }
    bool contactsLoaded = false;
};

PickerWorld &world()
{
    static auto *w = new PickerWorld;
    return *w;
}

constexpr int kExpected = kContacts + kPrivateRows - kSharedPeers;

void BM_Candidates(benchmark::State &state)
{
    PickerWorld &w = world();
    if (!w.loaded || !w.contactsLoaded) {
        state.SkipWithError("the lists were not loaded");
        return;
    }
    const QList<ContactItem> contacts = w.container.read(contactListProvider).state();
    const QList<ChatItem> chats = w.container.read(chatListProvider).state().allChats();
    for (auto _ : state) {
        const QList<FriendCandidate> people = friendCandidates(contacts, chats);
        if (people.size() != kExpected) {
            state.SkipWithError("not every person was listed once");
            break;
        }
        benchmark::DoNotOptimize(people.data());
    }
}
BENCHMARK(BM_Candidates)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_OpenPicker(benchmark::State &state)
{
    PickerWorld &w = world();
    if (!w.loaded || !w.contactsLoaded) {
        state.SkipWithError("the lists were not loaded");
        return;
    }
    bench::ScreenHost<> screenHost({kWidth, kHeight}, new QWidget, bench::Overlays::Installed);
    if (!screenHost.waitExposed()) {
        state.SkipWithError("the window was not shown");
        return;
    }
    QWidget &window = screenHost.window;
    QWidget *host = screenHost.screen;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *sheet = new FriendSelectorSheet([](const QString &, const QString &) {});
        pushModalBottomSheet(host, sheet, FriendSelectorSheet::sheetOptions());
        QCoreApplication::sendPostedEvents();
        window.repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (sheet->model()->rowCount() != kExpected || !sheet->list()->rowWidget(0)) {
            state.SkipWithError("the sheet did not show the people");
            break;
        }
        delete ModalRoute::of(sheet);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_OpenPicker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    return nimbrel::bench::runMain(argc, argv);
}
