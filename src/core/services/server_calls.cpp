/*
 * Gives callers four server calls bound to a Ref and hides the REST client behind them. All four
 * end in sendForAnswer, which picks the client method by verb and awaits the reply; send wraps it
 * for callers that want only the code.
 */
#include "core/services/server_calls.h"

#include "core/utils/json.h"

#include "core/services/api/api_client.h"
#include "core/state/ref.h"
#include "core/utils/log.h"

namespace nimbrel {
namespace {

constexpr int kClientSideFailure = -1;

enum class Verb { Post, Put, Delete };

// A disposed ref is answered with -1 before anything is read from it. A reply without a message
// yields an empty text. Delete ignores the body, and a Put without one sends an empty object.
QCoro::Task<ServerCalls::Answer> sendForAnswer(Ref *ref, Verb verb, QString path, std::optional<Json> body)
{
    if (ref->isDisposed()) {
        log(u"API", QStringLiteral("no REST client to send %1").arg(path));
        co_return ServerCalls::Answer{kClientSideFailure, {}};
    }
    // Read at each call: the container may have built a new client since the last one.
    ApiClient &api = ref->read(apiClientProvider);
    QCoro::Task<ApiResponse<Json>> call = verb == Verb::Post  ? api.post(path, std::move(body))
                                          : verb == Verb::Put ? api.put(path, body.value_or(Json::object()))
                                                              : api.del(path);
    const ApiResponse<Json> reply = co_await call;
    co_return ServerCalls::Answer{int(reply.code), reply.message.value_or(QString())};
}

QCoro::Task<int> send(Ref *ref, Verb verb, QString path, std::optional<Json> body)
{
    QCoro::Task<ServerCalls::Answer> sending = sendForAnswer(ref, verb, std::move(path), std::move(body));
    const ServerCalls::Answer answer = co_await sending;
    co_return answer.code;
}

} // namespace

ServerCalls ServerCalls::fromContainer(Ref &ref)
{
    // The lambdas below are not coroutines themselves: they pass the pointer, path and body by
    // value into a coroutine's frame, so a pending call does not need its ServerCalls to stay
    // alive.
    Ref *source = &ref;
    return ServerCalls{
        .post = [source](QString path,
                         Json body) { return send(source, Verb::Post, std::move(path), std::move(body)); },
        .put = [source](QString path,
                        Json body) { return send(source, Verb::Put, std::move(path), std::move(body)); },
        .del = [source](QString path) { return send(source, Verb::Delete, std::move(path), std::nullopt); },
        .putAnswer =
            [source](QString path, Json body) {
                return sendForAnswer(source, Verb::Put, std::move(path), std::move(body));
            },
    };
}

} // namespace nimbrel
