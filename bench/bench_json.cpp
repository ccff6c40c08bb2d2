// Decoding cost of the wire's JSON layer: parsing a reply and reading its records strictly.

#include <core/utils/json.h>

#include <benchmark/benchmark.h>

namespace {

// Builds the reply each benchmark decodes, as compact as dumpJson makes it. Records differ only in
// id, seq and the number in the text: a count of 30 gives ids "100000" to "100029" and seq 1 to
// 30.
QByteArray historyPage(int count)
{
    nimbrel::Json list = nimbrel::Json::array();
    for (int i = 0; i < count; ++i) {
        nimbrel::Json m;
        m["id"] = std::to_string(100000 + i);
        m["chat_id"] = "c-42";
        m["sender_id"] = 7;
        m["type"] = 1;
        m["seq"] = i + 1;
        // The doubled braces make an object with one key; a single pair would make a two-element
        // array.
        m["content"] = {{"text", "Hello there, this is message number " + std::to_string(i)}};
        m["created_at"] = "2026-03-01T10:15:30.123Z";
        list.push_back(m);
    }
    nimbrel::Json envelope;
    envelope["code"] = 0;
    envelope["message"] = "ok";
    envelope["data"] = {{"list", list}};
    return nimbrel::dumpJson(envelope);
}

void BM_ParseAndReadHistoryPage(benchmark::State &state)
{
    // Built before the loop, so making the page is not timed.
    const QByteArray bytes = historyPage(int(state.range(0)));
    for (auto _ : state) {
        auto parsed = nimbrel::parseJson(bytes);
        // Summing seq and handing the total to DoNotOptimize keeps the integer reads from being
        // dropped as unused.
        qint64 sum = 0;
        for (const auto &item : (*parsed)["data"]["list"]) {
            nimbrel::JsonReader r(item);
            sum += r.integer("seq");
            benchmark::DoNotOptimize(r.idText("id"));
            benchmark::DoNotOptimize(r.optTime("created_at"));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseAndReadHistoryPage)->Arg(30)->Arg(300);

// The parse alone: the project's entry point against nlohmann's own parser on the same bytes.
void BM_Parse(benchmark::State &state)
{
    const QByteArray bytes = historyPage(int(state.range(0)));
    for (auto _ : state) {
        // The temporary result is destroyed within the iteration, so freeing it is timed too.
        benchmark::DoNotOptimize(nimbrel::parseJson(bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Parse)->Arg(30)->Arg(300);

void BM_ParseNlohmann(benchmark::State &state)
{
    const QByteArray bytes = historyPage(int(state.range(0)));
    for (auto _ : state) {
        // No callback, and no exceptions: malformed input would yield a discarded value instead of
        // a throw.
        benchmark::DoNotOptimize(nimbrel::Json::parse(bytes.begin(), bytes.end(), nullptr, false));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseNlohmann)->Arg(30)->Arg(300);

} // namespace

BENCHMARK_MAIN();
