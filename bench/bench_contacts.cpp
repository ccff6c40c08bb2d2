// The contacts screen with 5,000 contacts, a third of them with Chinese names: grouping the list
// into sections by initial (the pinyin initial for Han names), the memoised regrouping that every
// redraw of the screen asks for, and scrolling the whole list in 48-pixel steps with each frame laid
// out and painted (mean, 99th percentile and longest frame, and the frames over 8 ms, as counters, in
// processor time of the GUI thread).

#include "bench_main.h"

#include <core/utils/pinyin.h>
#include <features/contacts/utils/contact_sections.h>
#include <features/contacts/widgets/contact_list_view.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <numeric>
#include <random>
#include <vector>

namespace {

using namespace nimbrel;

constexpr int kContacts = 5000;
constexpr int kHanShare = 3; // one contact in three
constexpr char16_t kHanFirst = 0x4E00;
constexpr char16_t kHanLast = 0x9FA4;
// Read once before the cold run, so that run measures the first readings of the names and not the
// creation of the transliterator (a one-time cost of the process, at its first Han name).
constexpr char16_t kWarmUpHan = 0x9FA5;
constexpr QSize kListSize(380, 720);
constexpr int kScrollStep = 48;
constexpr double kFrameBudgetMs = 8;

QList<ContactItem> makeContacts()
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> han(kHanFirst, kHanLast);
    std::uniform_int_distribution<int> letter(0, 25);
    std::uniform_int_distribution<int> length(3, 9);
    QList<ContactItem> contacts;
    contacts.reserve(kContacts);
    for (int i = 0; i < kContacts; ++i) {
        ContactItem c;
        c.id = QString::number(100000 + i);
        c.uuid = QStringLiteral("u-%1").arg(i);
        if (i % kHanShare == 0) {
            for (int k = 0; k < 2 + i % 2; ++k) {
                c.name.append(QChar(char16_t(han(random))));
            }
        } else {
            const int n = length(random);
            c.name.append(QChar(char16_t((i % 7 == 0 ? u'a' : u'A') + letter(random))));
            for (int k = 1; k < n; ++k) {
                c.name.append(QChar(char16_t(u'a' + letter(random))));
            }
        }
        c.username = QStringLiteral("user%1").arg(i);
        c.bio = QStringLiteral("Bio of contact %1").arg(i);
        c.isOnline = i % 11 == 0;
        contacts.append(c);
    }
    return contacts;
}

const QList<ContactItem> &contacts()
{
    static const QList<ContactItem> list = makeContacts();
    return list;
}

void warmPinyin()
{
    // The readings are looked up once per character for the process; the first screen pays for
    // them, so the grouping is measured both with the names' readings unknown and known.
    for (char16_t c = kHanFirst; c <= kHanLast; ++c) {
        pinyinInitial(c);
    }
}

void groupFiveThousand(benchmark::State &state)
{
    const QList<ContactItem> &list = contacts();
    if (state.range(0) == 1) {
        warmPinyin();
    } else {
        pinyinInitial(kWarmUpHan);
    }
    for (auto _ : state) {
        ContactSections sections = groupContacts(list, {});
        benchmark::DoNotOptimize(sections);
    }
}
BENCHMARK(groupFiveThousand)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Name("group_5000/first_readings");
BENCHMARK(groupFiveThousand)->Arg(1)->Unit(benchmark::kMillisecond)->Name("group_5000/readings_known");

void groupWithSearch(benchmark::State &state)
{
    const QList<ContactItem> &list = contacts();
    for (auto _ : state) {
        ContactSections sections = groupContacts(list, QStringLiteral("an"));
        benchmark::DoNotOptimize(sections);
    }
}
BENCHMARK(groupWithSearch)->Unit(benchmark::kMillisecond);

void memoisedRegroup(benchmark::State &state)
{
    const QList<ContactItem> &list = contacts();
    ContactGrouping grouping;
    grouping.sections(list, {});
    for (auto _ : state) {
        const ContactSections &sections = grouping.sections(list, {});
        benchmark::DoNotOptimize(&sections);
    }
}
BENCHMARK(memoisedRegroup)->Unit(benchmark::kMicrosecond);

// The processor time of this thread, in milliseconds: on a machine shared with other work the wall
// time of a frame says more about the other work than about the frame.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Frame times (processor time) of one scroll from the top to the end of the list.
std::vector<double> scrollOnce(ContactListView &list, QImage &frame)
{
    QScrollBar *bar = list.verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    std::vector<double> times;
    for (int value = 0; value <= bar->maximum(); value += kScrollStep) {
        const double start = threadCpuMs();
        bar->setValue(value);
        QPainter painter(&frame);
        list.render(&painter);
        painter.end();
        times.push_back(threadCpuMs() - start);
    }
    return times;
}

void report(benchmark::State &state, std::vector<double> times)
{
    if (times.empty()) {
        return;
    }
    std::sort(times.begin(), times.end());
    const auto over =
        std::count_if(times.begin(), times.end(), [](double ms) { return ms > kFrameBudgetMs; });
    state.counters["frames"] = double(times.size());
    state.counters["mean_frame_ms"] = std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
    state.counters["p99_frame_ms"] = times[times.size() * 99 / 100];
    state.counters["max_frame_ms"] = times.back();
    state.counters["frames_over_8ms"] = double(over);
}

// Argument 0: the first scroll, which also draws every character of the names for the first time
// (the glyph caches fill); 1: a second scroll over the same list.
void scrollWholeList(benchmark::State &state)
{
    ContactListView list;
    list.resize(kListSize);
    list.setSections(groupContacts(contacts(), {}), false);
    list.show();
    QCoreApplication::processEvents();
    QImage frame(kListSize, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (auto _ : state) {
        times = scrollOnce(list, frame);
        if (state.range(0) == 1) {
            times = scrollOnce(list, frame);
        }
    }
    report(state, std::move(times));
}
BENCHMARK(scrollWholeList)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->Name("scroll_5000/first");
BENCHMARK(scrollWholeList)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->Name("scroll_5000/again");

} // namespace

int main(int argc, char **argv)
{
    return nimbrel::bench::runMain(argc, argv);
}
