#pragma once

// What the client knows of the user's identity verification, for the whole process:
//
//   auto watch = providerContainer().watch(realNameProvider, [this] { rebuild(); });
//   const RealNameState &state = watch->state();
//   if (state.phase == RealNameState::Phase::Data) { show(*state.info); }
//   spawn(u"RealName", watch->refresh());
//
// A successful refresh also sets the send gate's values (real_name_gate.h).

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/api/api_response.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "features/real_name/models/real_name_info.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace nimbrel {

class ApiClient;
class Ref;

struct RealNameState {
    enum class Phase { Loading, Data, Error };
    Phase phase = Phase::Loading;
    std::optional<RealNameInfo> info; // Data
    QString error;                    // Error: the reply's message

    bool operator==(const RealNameState &) const = default;
};

// What a submission sends; the form's values once the page has checked them.
struct RealNameSubmission {
    QString idType;
    QString realName;
    QString idNumber;
    QString frontUrl;
    QString backUrl; // "" for a passport
};

class RealNameNotifier : public Notifier<RealNameState> {
    Q_OBJECT
public:
    // `ref` reaches the gate of the account signed in at the time of each change.
    RealNameNotifier(Ref &ref, ApiClient &api);

    // GET "/user/real-name". A failure keeps a record already held (and the gate's values); without
    // one it becomes the error case. No loading state is shown meanwhile.
    QCoro::Task<> refresh();
    // POST "/user/real-name"; on code 0 waits for refresh(). The reply is returned unchanged.
    QCoro::Task<ApiResponse<Json>> submit(RealNameSubmission submission);
    // Back to loading; the gate opens (not required, nothing submitted).
    void reset();

private:
    Ref &m_ref;
    QPointer<ApiClient> m_api;
};

extern const Provider<RealNameNotifier> realNameProvider;

} // namespace nimbrel
