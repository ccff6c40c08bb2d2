/*
 * Appends every request to one list and replies from one shared queue of codes, so the order of
 * calls decides which code each gets.
 */
#include "support/recording_server_calls.h"

namespace nimbrel::test {

ServerCalls RecordingServerCalls::calls()
{
    // The lambdas hold this, so the recorder has to outlive the ServerCalls it hands out.
    return ServerCalls{
        .post =
            [this](QString path, Json body) {
                return answer(QStringLiteral("POST"), std::move(path), std::move(body));
            },
        .put = [this](QString path,
                      Json body) { return answer(QStringLiteral("PUT"), std::move(path), std::move(body)); },
        .del = [this](QString path) { return answer(QStringLiteral("DELETE"), std::move(path), Json()); },
    };
}

QCoro::Task<int> RecordingServerCalls::answer(QString method, QString path, Json body)
{
    requests.append(Request{std::move(method), std::move(path), std::move(body), clock().monotonicMs()});
    co_return codes.isEmpty() ? 0 : codes.takeFirst();
}

} // namespace nimbrel::test
