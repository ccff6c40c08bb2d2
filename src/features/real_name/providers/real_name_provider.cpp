/*
 * Loads and submits the user's verification record over one API path and publishes the outcome as
 * observable state. refresh() is where a server record enters: it feeds the send gate first and
 * then the state. submit() does not interpret its reply beyond success or failure; after a success
 * it runs refresh(), so the new status comes from the server and not from the form.
 */
#include "features/real_name/providers/real_name_provider.h"

#include "core/services/api/api_client.h"
#include "core/state/ref.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "features/real_name/providers/real_name_gate.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kRealNameProviderArea = u"RealName";
const QString kPath = u"/user/real-name"_s;

} // namespace

const Provider<RealNameNotifier> realNameProvider(
    [](Ref &ref) { return std::make_unique<RealNameNotifier>(ref, ref.watch(apiClientProvider)); },
    "realName");

RealNameNotifier::RealNameNotifier(Ref &ref, ApiClient &api)
    : m_ref(ref)
    , m_api(&api)
{
}

QCoro::Task<> RealNameNotifier::refresh()
{
    if (!m_api) {
        co_return;
    }
    const QPointer<RealNameNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_api->get(kPath);
    const ApiResponse<Json> reply = co_await request;
    // The notifier may be destroyed or disposed while the request runs, so no member is touched
    // before this test.
    if (!self || isDisposed()) {
        co_return;
    }
    std::optional<RealNameInfo> info;
    if (reply.isSuccess() && reply.data) {
        info = RealNameInfo::fromJson(*reply.data);
    }
    // The log's -1 stands for a reply that succeeded yet left no record, which keeps it apart from
    // a refused request.
    if (!info) {
        // Only the code: the record carries a name and a document number.
        log(kRealNameProviderArea, u"status not loaded (code %1)"_s.arg(reply.isSuccess() ? -1 : reply.code));
        if (state().phase != RealNameState::Phase::Data) {
            setState({.phase = RealNameState::Phase::Error, .error = reply.message.value_or(QString())});
        }
        co_return;
    }
    // The gate is set before setState() so that listeners woken by the new state already find
    // matching gate values; info is also moved away on the next line.
    m_ref.read(realNameGateProvider).apply(info->required, info->status);
    setState({.phase = RealNameState::Phase::Data, .info = std::move(info)});
}

QCoro::Task<ApiResponse<Json>> RealNameNotifier::submit(RealNameSubmission submission)
{
    if (!m_api) {
        co_return ApiResponse<Json>::failure(-1, QString());
    }
    Json body = Json::object();
    body["id_type"] = submission.idType;
    body["real_name"] = submission.realName;
    body["id_number"] = submission.idNumber;
    body["id_card_front"] = submission.frontUrl;
    body["id_card_back"] = submission.backUrl;
    const QPointer<RealNameNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_api->post(kPath, std::move(body));
    ApiResponse<Json> reply = co_await request;
    // A failed reload does not change what the caller gets: the submission itself succeeded, and
    // its own reply is returned.
    if (reply.isSuccess() && self && !isDisposed()) {
        QCoro::Task<> reload = refresh();
        co_await reload;
    } else if (!reply.isSuccess()) {
        log(kRealNameProviderArea, u"submission refused (code %1)"_s.arg(reply.code));
    }
    co_return reply;
}

void RealNameNotifier::reset()
{
    m_ref.read(realNameGateProvider).reset();
    setState({});
}

} // namespace nimbrel
