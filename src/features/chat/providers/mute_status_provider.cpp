/*
 * Fetches a mute state when built and times the next fetch from the answer. When the timer fires,
 * the notifier invalidates its own provider instead of fetching again itself, so each holder makes
 * one request. A failed fetch publishes an empty value and starts no timer.
 */
#include "features/chat/providers/mute_status_provider.h"

#include "core/services/api/chat_service.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kMuteStatusProviderArea = u"Chat";

} // namespace

MuteStatusNotifier::MuteStatusNotifier(Ref &ref, MuteStatusKey key)
    : m_ref(ref)
    , m_chats(ref.watch(chatServiceProvider))
    , m_key(std::move(key))
{
    // Ties the value to the session, so a change of account does not keep the former user's
    // status.
    ref.watch(accountSessionProvider);
    m_refresh.setSingleShot(true);
    // Discarding its own value: a watcher builds a new holder, which fetches again.
    connect(&m_refresh, &Timer::timeout, this, [this] {
        if (!isDisposed()) {
            m_ref.container().invalidate(myMuteStatusProvider(m_key));
        }
    });
    ref.onDispose([this] { m_refresh.stop(); });
    spawn(kMuteStatusProviderArea, fetch());
}

// With 30 seconds left the delay is 31 seconds, with ten minutes left it is 60, and for an end
// already past it is 5. A mute without an end time gets no timer.
std::optional<Millis> MuteStatusNotifier::refreshDelay(const wire::MuteStatus &status, const QDateTime &now)
{
    if (!status.isMuted || !status.muteEndTime) {
        return std::nullopt;
    }
    const Millis left{now.msecsTo(*status.muteEndTime)};
    if (left <= Millis{0}) {
        return kMinRefreshDelay;
    }
    if (left >= kMaxRefreshDelay) {
        return kMaxRefreshDelay;
    }
    return left + kAfterEnd;
}

QCoro::Task<> MuteStatusNotifier::fetch()
{
    const QPointer<MuteStatusNotifier> self(this);
    QCoro::Task<ApiResponse<wire::MuteStatus>> request = m_chats.getMuteStatus(m_key.first, m_key.second);
    const ApiResponse<wire::MuteStatus> reply = co_await request;
    // The pointer is tested first: isDisposed() is a member call and needs a living object.
    if (!self || isDisposed()) {
        co_return;
    }
    const std::optional<wire::MuteStatus> status = reply.isSuccess() ? reply.data : std::nullopt;
    setState({.isLoading = false, .value = status});
    if (status) {
        scheduleRefresh(*status);
    }
}

void MuteStatusNotifier::scheduleRefresh(const wire::MuteStatus &status)
{
    if (const std::optional<Millis> delay = refreshDelay(status, clock().now())) {
        m_refresh.start(*delay);
    }
}

const FamilyProvider<MuteStatusNotifier, MuteStatusKey> myMuteStatusProvider(
    [](Ref &ref, const MuteStatusKey &key) { return std::make_unique<MuteStatusNotifier>(ref, key); },
    FamilyOptions{}, "myMuteStatus");

} // namespace nimbrel
