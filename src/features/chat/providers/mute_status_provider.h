#pragma once

// One user's mute state in one conversation (whether the user may speak), fetched when first
// watched and released as soon as nobody watches it. While the user is muted with an end time it
// fetches itself again when the mute runs out, so the input area opens without a reload:
//
//   m_mute = container.watch(myMuteStatusProvider({chatId, myUuid}), [this] { updateInput(); });
//   const bool muted = m_mute->state().value && m_mute->state().value->isMuted;
//
// A failed fetch gives no status.

#include "core/services/api/models/chat_member.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/utils/clock.h"
#include "features/chat/providers/chat_detail_provider.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <utility>

namespace nimbrel {

class ChatService;
class Ref;

// A conversation id and a user's uuid.
using MuteStatusKey = std::pair<QString, QString>;
using MuteStatusState = FetchedValue<std::optional<wire::MuteStatus>>;

class MuteStatusNotifier : public Notifier<MuteStatusState> {
    Q_OBJECT
public:
    // The status is fetched again at the latest this long after it was read while a mute lasts.
    static constexpr auto kMaxRefreshDelay = std::chrono::seconds{60};
    // Fetched again this long after the reported end, so the server has ended the mute by then.
    static constexpr auto kAfterEnd = std::chrono::seconds{1};
    // A server that still reports a mute whose end has passed is asked again after this long at the
    // earliest, rather than at once after every answer.
    static constexpr auto kMinRefreshDelay = std::chrono::seconds{5};

    MuteStatusNotifier(Ref &ref, MuteStatusKey key);

    // When the next fetch falls due for a status read at `now`; none when it needs no other.
    static std::optional<Millis> refreshDelay(const wire::MuteStatus &status, const QDateTime &now);

private:
    QCoro::Task<> fetch();
    void scheduleRefresh(const wire::MuteStatus &status);

    Ref &m_ref;
    ChatService &m_chats;
    MuteStatusKey m_key;
    Timer m_refresh;
};

extern const FamilyProvider<MuteStatusNotifier, MuteStatusKey> myMuteStatusProvider;

} // namespace nimbrel
