// The wallet's ledger as the state holder keeps it: one page of 20 entries read from the server's
// reply and appended to a ledger that already holds 10,000 entries, the state replaced whole and
// compared with the one before (what every watcher of the wallet state pays). Budget: 1 ms.

#include <core/services/api/models/wire_reader.h>
#include <core/utils/json.h>
#include <features/wallet/models/transaction.h>
#include <features/wallet/providers/wallet_provider.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace nimbrel;

constexpr int kLedger = 10000;
constexpr int kPageSize = 20;

const char *const kTypes[] = {"recharge",        "withdraw",           "transfer_out", "transfer_in",
                              "red_packet_send", "red_packet_receive", "refund"};

Json entryJson(int i)
{
    return {{"id", i + 1},
            {"type", kTypes[i % 7]},
            {"amount", 1.25 + i % 997},
            {"remark", i % 3 == 0 ? Json("Lunch with friends") : Json(nullptr)},
            {"created_at", "2026-01-15T09:00:05.123456Z"}};
}

QList<Transaction> readPage(const Json &list)
{
    return *wire::readList<Transaction>(list);
}

void BM_AppendPageToLongLedger(benchmark::State &state)
{
    Json full = Json::array();
    for (int i = 0; i < kLedger; ++i) {
        full.push_back(entryJson(i));
    }
    const WalletState loaded = WalletState{}.withLedgerPage(readPage(full), kLedger / kPageSize, kPageSize);
    Json page = Json::array();
    for (int i = 0; i < kPageSize; ++i) {
        page.push_back(entryJson(kLedger + i));
    }
    for (auto _ : state) {
        const WalletState next = loaded.withLedgerPage(readPage(page), kLedger / kPageSize + 1, kPageSize);
        benchmark::DoNotOptimize(next == loaded);
        benchmark::DoNotOptimize(next.transactions.size());
    }
    state.counters["entries"] = double(kLedger + kPageSize);
}
BENCHMARK(BM_AppendPageToLongLedger)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
