#include "core/services/server_calls.h"

#include "core/utils/log.h"

namespace nimbrel {
namespace {

constexpr int kClientSideFailure = -1;

QCoro::Task<int> unreachable(QString path)
{
    log(u"API", QStringLiteral("no REST client to send %1").arg(path));
    co_return kClientSideFailure;
}

} // namespace

ServerCalls ServerCalls::fromContainer(Ref &)
{
    // Until the shared REST client is part of the container, every call fails on this side.
    return ServerCalls{
        .post = [](QString path, Json) { return unreachable(std::move(path)); },
        .put = [](QString path, Json) { return unreachable(std::move(path)); },
        .del = [](QString path) { return unreachable(std::move(path)); },
    };
}

} // namespace nimbrel
