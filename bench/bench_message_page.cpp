// Decoding one page of conversation history (30 messages, as the history call asks for) into
// Message records: from the reply's bytes (parse + envelope + records), and the records alone from
// already parsed JSON. The page mixes what a busy group shows: texts, pictures with captions,
// replies, reactions, edited messages and relative avatar addresses that go through the media
// address rule. A burst of 10,000 pushed frames, each a new message, goes through the realtime
// link's frame check and the message reader. The program ends with the reply's rate in MB/s.

#include "bench_main.h"

#include <core/services/api/api_config.h>
#include <core/services/api/api_response.h>
#include <core/services/api/models/message.h>
#include <core/services/api/models/wire_reader.h>
#include <core/services/api/ws_message.h>
#include <core/utils/json.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using nimbrel::Json;
using nimbrel::wire::Message;

constexpr int kMessagesPerPage = 30;

// Remainders of i with different divisors pick the features, so they overlap in varied ways and
// repeat exactly from run to run. Message 21, for instance, is a picture (21 % 4 is 1) with two
// reactions (21 % 3 is 0), edited (21 % 7 is 0) and without a reply (21 % 5 is 1, not 2).
Json message(int i)
{
    Json m;
    m["id"] = 100000 + i;
    m["msg_id"] = "m-" + std::to_string(100000 + i);
    m["client_msg_id"] = "5f0c7a1e-2d8b-4c61-9a3e-" + std::to_string(700000000000 + i);
    m["chat_id"] = "c-42";
    // Falls while the ids rise, so a page lists the highest seq first: 1000 down to 971 for 30
    // messages. Callers keep i below 1000, which leaves the lowest seq at 1.
    m["seq"] = 1000 - i;
    m["sender_id"] = "u-" + std::to_string(i % 5);
    m["sender_name"] = "Member " + std::to_string(i % 5);
    m["sender_avatar"] = "/uploads/avatar/" + std::to_string(i % 5) + ".jpg";
    m["sender_nickname_color"] = "bg:2,name:5";
    if (i % 4 == 1) {
        m["type"] = 2;
        m["content"] = {{"text", "From the ridge"},
                        {"media",
                         {{"url", "/uploads/image/p" + std::to_string(i) + ".jpg"},
                          {"width", 1280},
                          {"height", 960},
                          {"size", 245760},
                          {"mime_type", "image/jpeg"}}}};
    } else {
        m["type"] = 1;
        m["content"] = {{"text", "Hello there, this is message number " + std::to_string(i) +
                                     " with a little more text to read 😀"}};
    }
    if (i % 5 == 2) {
        m["reply_to"] = {{"msg_id", "m-" + std::to_string(99990 + i)},
                         {"sender_id", "u-1"},
                         {"sender_name", "Member 1"},
                         {"content", "Earlier message"}};
    }
    // Made an array up front so that a message without reactions carries an empty list; a
    // default-made Json would be written as null.
    Json reactions = Json::array();
    if (i % 3 == 0) {
        reactions.push_back({{"emoji", "👍"},
                             {"user_id", "u-1"},
                             {"user_name", "Member 1"},
                             {"created_at", "2026-03-01T10:16:00Z"}});
        reactions.push_back({{"emoji", "❤️"},
                             {"user_id", "u-2"},
                             {"user_name", "Member 2"},
                             {"created_at", "2026-03-01T10:17:00Z"}});
    }
    m["reactions"] = reactions;
    m["status"] = 3;
    m["is_revoked"] = false;
    m["is_edited"] = i % 7 == 0;
    m["created_at"] = "2026-03-01T10:15:30.123Z";
    // Same condition as is_edited above, so the edit time is present exactly when the flag is
    // true: messages 0, 7, 14, 21 and 28 of a page.
    if (i % 7 == 0) {
        m["edited_at"] = "2026-03-01T10:20:00.000Z";
    }
    m["mentions"] = Json::array();
    return m;
}

Json historyPage()
{
    Json list = Json::array();
    for (int i = 0; i < kMessagesPerPage; ++i) {
        list.push_back(message(i));
    }
    return list;
}

QByteArray historyReply()
{
    Json envelope;
    envelope["code"] = 0;
    envelope["message"] = "ok";
    envelope["data"] = historyPage();
    return nimbrel::dumpJson(envelope);
}

// The page is built ahead of the loop, so the timing covers readList and the release of its
// result, without any parsing.
void decodeRecords(benchmark::State &state)
{
    const Json page = historyPage();
    for (auto _ : state) {
        std::optional<QList<Message>> messages = nimbrel::wire::readList<Message>(page);
        benchmark::DoNotOptimize(messages);
        // A reader that gave up early or dropped entries would look fast, so the count is checked
        // on each pass. The break is needed because SkipWithError does not leave the loop by
        // itself.
        if (!messages || messages->size() != kMessagesPerPage) {
            state.SkipWithError("the page did not decode");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessagesPerPage);
}
BENCHMARK(decodeRecords)->Unit(benchmark::kMicrosecond);

void decodeReply(benchmark::State &state)
{
    const QByteArray bytes = historyReply();
    for (auto _ : state) {
        const std::optional<Json> body = nimbrel::parseJson(bytes);
        const std::optional<nimbrel::ApiResponse<Json>> envelope = nimbrel::envelopeFromJson(*body);
        std::optional<QList<Message>> messages = nimbrel::wire::readList<Message>(*envelope->data);
        benchmark::DoNotOptimize(messages);
        if (!messages || messages->size() != kMessagesPerPage) {
            state.SkipWithError("the page did not decode");
            break;
        }
    }
    // Sets the bytes_per_second counter that RateReporter looks up; without it the closing rate
    // line is not printed.
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * kMessagesPerPage);
}
// RateReporter finds this benchmark by its function name, so a rename has to be made there too.
BENCHMARK(decodeReply)->Unit(benchmark::kMicrosecond);

constexpr int kBurstFrames = 10000;

void burstOfFrames(benchmark::State &state)
{
    QList<QString> frames;
    frames.reserve(kBurstFrames);
    for (int i = 0; i < kBurstFrames; ++i) {
        Json frame;
        frame["type"] = "new_message";
        // The index wraps at 1000, so the 10,000 frames repeat 1,000 different messages ten times:
        // frame 1000 carries the same message as frame 0.
        frame["data"] = message(i % 1000);
        frames.append(nimbrel::dumpJsonText(frame));
    }
    for (auto _ : state) {
        int read = 0;
        for (const QString &text : frames) {
            const std::optional<Json> frame = nimbrel::WSMessage::decodeFrame(text);
            // A frame that fails its check is not dereferenced; it goes uncounted, and the
            // comparison after the loop then reports the failure.
            if (frame && Message::fromJson((*frame)["data"])) {
                ++read;
            }
        }
        if (read != kBurstFrames) {
            state.SkipWithError("a frame did not decode");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBurstFrames);
}
BENCHMARK(burstOfFrames)->Unit(benchmark::kMillisecond);

// Prints the usual table, then the reply's rate.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Passes over failed runs and the aggregate rows (mean, median) that repetitions add.
            // With repetitions, the rate of the last matching run stays.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
                run.run_name.function_name == "decodeReply") {
                const auto rate = run.counters.find("bytes_per_second");
                if (rate != run.counters.end()) {
                    m_replyBytesPerSecond = rate->second;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRate() const
    {
        // Zero means no rate was seen, as when a filter left decodeReply out or it failed. The
        // divisor is 1e6 while the table scales bytes by 1024, so 104,857,600 bytes a second reads
        // 104.9 here and 100 there.
        if (m_replyBytesPerSecond > 0) {
            std::printf("\n30-message reply, bytes to records: %.1f MB/s\n", m_replyBytesPerSecond / 1e6);
        }
    }

private:
    double m_replyBytesPerSecond = 0;
};

} // namespace

int main(int argc, char **argv)
{
    return nimbrel::bench::runMain(
        argc, argv, {.app = nimbrel::bench::App::Core, .apiHost = "https://api.example.com"}, [] {
            RateReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            reporter.printRate();
        });
}
