#include "core/services/call_service.h"

#include "core/state/account_session.h"
#include "core/state/ref.h"
#include "core/utils/log.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

QCoro::Task<bool> CallService::startCall(std::optional<QString> avatar, QString name, QString peerId,
                                         CallType type)
{
    log(u"Call", type == CallType::Video ? u"Video call requested"_s : u"Voice call requested"_s);
    m_requests.append(
        {.avatar = std::move(avatar), .name = std::move(name), .peerId = std::move(peerId), .type = type});
    m_error.reset();
    co_return false;
}

const Provider<CallService> callServiceProvider(
    [](Ref &ref) {
        ref.watch(accountSessionProvider);
        return std::make_unique<CallService>();
    },
    "callService");

} // namespace nimbrel
