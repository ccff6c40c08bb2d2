// The live wallet cards of a long conversation: 500 red-packet and transfer cards made while their
// final records are in the status cache (the common case when scrolling back: shown at once, no
// request), and a burst of wallet notices reaching every one of them (each card only checks that its
// record is final). Runs offscreen without a server: final cards never ask it.

#include "bench_main.h"

#include <core/services/api/api_config.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <features/chat/providers/message_item.h>
#include <features/chat/providers/wallet_bubble_refresh_notifier.h>
#include <features/wallet/providers/wallet_status_cache.h>
#include <features/wallet/widgets/live_red_packet_bubble.h>
#include <features/wallet/widgets/live_transfer_bubble.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace nimbrel;
using namespace Qt::StringLiterals;

// Both benchmarks work on this many cards, half of each kind, since even indexes become red
// packets and odd ones transfers.
constexpr int kCards = 500;
// One timed iteration sends all of these, so with 500 cards listening its time covers 20 * 500 =
// 10,000 card checks.
constexpr int kNoticesPerBurst = 20;

// Builds message `i` and, as a side effect, puts its finished record into the status cache, so a
// provider container must be installed before the call. Index 0 gives red packet "rp0" in message
// "m0", index 1 gives transfer "tf1" in "m1".
MessageItem messageFor(int i)
{
    const bool packet = i % 2 == 0;
    const QString id = (packet ? u"rp"_s : u"tf"_s) + QString::number(i);
    Json record = Json::object();
    record["id"] = id;
    record["sender_id"] = "u1";
    record["sender_name"] = "Bob";
    if (packet) {
        record["total_amount"] = 8.88;
        record["total_count"] = 4;
        record["message"] = "Good luck";
    } else {
        record["amount"] = 66.0;
        record["remark"] = "Concert";
    }
    record["created_at"] = "2026-01-15T09:00:00Z";
    // The status goes into this copy alone. The message content below is written from `record`,
    // which has none, so a card can learn that it is final only from the cache.
    Json final = record;
    final["status"] = packet ? "finished" : "accepted";
    WalletStatusCache &cache = providerContainer().read(walletStatusCacheProvider);
    if (packet) {
        cache.cacheRedPacket(*RedPacketInfo::fromJson(final));
    } else {
        cache.cacheTransfer(*TransferInfo::fromJson(final));
    }
    return MessageItem({.id = u"m"_s + QString::number(i),
                        .chatId = u"c1"_s,
                        .senderId = u"u1"_s,
                        .senderName = u"Bob"_s,
                        .type = packet ? MessageItemType::RedPacket : MessageItemType::Transfer,
                        .content = dumpJsonText(record),
                        .isMe = false});
}

// Built on the first call and then shared by both benchmarks, so the cache is seeded once. That
// first call has to come after main has installed the container, which is why this is no
// namespace-level constant.
std::vector<MessageItem> &messages()
{
    static std::vector<MessageItem> items = [] {
        std::vector<MessageItem> out;
        for (int i = 0; i < kCards; ++i) {
            out.push_back(messageFor(i));
        }
        return out;
    }();
    return items;
}

// The caller owns the returned card; both benchmarks put it straight into a unique_ptr.
LiveWalletBubble *cardFor(const MessageItem &item)
{
    if (item->type == MessageItemType::RedPacket) {
        return LiveRedPacketBubble::forMessage(item);
    }
    return LiveTransferBubble::forMessage(item);
}

void BM_CardsFromTheCache(benchmark::State &state)
{
    // Fetched ahead of the loop so that building the messages and seeding the cache stay untimed.
    const std::vector<MessageItem> &items = messages();
    for (auto _ : state) {
        // Declared inside the loop, so each iteration also times the destruction of its 500 cards.
        std::vector<std::unique_ptr<LiveWalletBubble>> cards;
        cards.reserve(items.size());
        for (const MessageItem &item : items) {
            cards.emplace_back(cardFor(item));
        }
        benchmark::DoNotOptimize(cards.data());
    }
    // The inverted rate comes out as seconds per card, which the console scales with a prefix: a
    // 10 ms iteration is 10 ms / 500 = 0.00002 s, shown as 20u.
    state.counters["per_card_us"] = benchmark::Counter(
        double(kCards), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
BENCHMARK(BM_CardsFromTheCache)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_NoticeBurst(benchmark::State &state)
{
    // Made once, untimed, and kept alive until the function ends so that every burst finds the
    // same cards.
    std::vector<std::unique_ptr<LiveWalletBubble>> cards;
    for (const MessageItem &item : messages()) {
        cards.emplace_back(cardFor(item));
    }
    WalletBubbleRefreshNotifier &notifier = providerContainer().read(walletBubbleRefreshProvider);
    for (auto _ : state) {
        for (int i = 0; i < kNoticesPerBurst; ++i) {
            notifier.notifyListeners();
        }
    }
}
BENCHMARK(BM_NoticeBurst)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    return nimbrel::bench::runMain(argc, argv, {.apiHost = nimbrel::bench::kClosedPort}, [] {
        nimbrel::ProviderContainer container;
        nimbrel::setProviderContainer(&container);
        // Set before the benchmarks run, because the first of them already writes records into
        // this cache.
        container.read(nimbrel::walletStatusCacheProvider).setOwnerSource([] { return u"bench-user"_s; });
        benchmark::RunSpecifiedBenchmarks();
        // Cleared while the container still exists, so the global pointer never outlives the local
        // object it points to.
        nimbrel::setProviderContainer(nullptr);
    });
}
