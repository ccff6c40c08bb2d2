/*
 * Keeps the announcement summary in step with the server and carries the feature's list and detail
 * requests. refresh() changes the state only once a usable reply is in, while hide() and
 * markRead() change it before their request goes out. fetchPage() and fetchDetail() hand their
 * result to the caller and touch neither the state nor the generation. Before a request goes out,
 * m_api is tested, since a QPointer turns null when its client is destroyed.
 */
#include "features/announcement/providers/announcement_provider.h"

#include "core/services/api/api_client.h"
#include "core/services/api/api_path.h"
#include "core/state/ref.h"
#include "core/utils/async.h"
#include "core/utils/json.h"
#include "core/utils/log.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kAnnouncementProviderArea = u"Announcement";
const QString kSummaryPath = u"/announcement/summary"_s;
const QString kHidePath = u"/announcement/hide"_s;
const QString kAnnouncementProviderReadPath = u"/announcement/read"_s;
const QString kAnnouncementProviderListPath = u"/announcement/list"_s;

} // namespace

const Provider<AnnouncementSummaryNotifier> announcementSummaryProvider(
    [](Ref &ref) { return std::make_unique<AnnouncementSummaryNotifier>(ref.read(apiClientProvider)); },
    "announcementSummary");

AnnouncementSummaryNotifier::AnnouncementSummaryNotifier(ApiClient &api)
    : m_api(&api)
{
}

QCoro::Task<> AnnouncementSummaryNotifier::refresh()
{
    // Raised even when there is no client, so an older refresh still waiting is dropped either
    // way. The local copy is what this call compares against after its wait.
    const quint64 generation = ++m_generation;
    if (!m_api) {
        co_return;
    }
    const QPointer<AnnouncementSummaryNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_api->get(kSummaryPath);
    const ApiResponse<Json> reply = co_await request;
    // The notifier may be gone after the wait, so self is tested first: isDisposed() and
    // m_generation may be read only while it lives. With two overlapping refreshes that took 4 and
    // 5, the reply to 4 finds m_generation at 5 and stops here.
    if (!self || isDisposed() || generation != m_generation) {
        co_return;
    }
    if (!reply.isSuccess() || !reply.data || !reply.data->is_object()) {
        log(kAnnouncementProviderArea, u"summary not loaded (code %1)"_s.arg(reply.code));
        co_return;
    }
    setState(AnnouncementSummary::fromJson(*reply.data));
}

QCoro::Task<> AnnouncementSummaryNotifier::hide()
{
    setState({.latest = state().latest, .unread = 0, .hidden = true});
    ++m_generation;
    if (!m_api) {
        co_return;
    }
    const QPointer<AnnouncementSummaryNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_api->post(kHidePath);
    const ApiResponse<Json> reply = co_await request;
    // self must hold before refresh() is called on this object. A successful reply needs nothing
    // more, since the state was already changed above.
    if (reply.isSuccess() || !self || isDisposed()) {
        co_return;
    }
    log(kAnnouncementProviderArea, u"hide refused (code %1); asking for the summary again"_s.arg(reply.code));
    spawn(kAnnouncementProviderArea, refresh());
}

QCoro::Task<> AnnouncementSummaryNotifier::markRead()
{
    if (state().unread > 0) {
        setState({.latest = state().latest, .unread = 0, .hidden = state().hidden});
    }
    // Raised even when unread was already 0: a summary still on its way may carry a count from
    // before this read.
    ++m_generation;
    if (!m_api) {
        co_return;
    }
    QCoro::Task<ApiResponse<Json>> request = m_api->post(kAnnouncementProviderReadPath);
    // No member is used after this wait, so no QPointer guard is needed here.
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess()) {
        log(kAnnouncementProviderArea, u"read not recorded (code %1)"_s.arg(reply.code));
    }
}

QCoro::Task<AnnouncementPageReply> AnnouncementSummaryNotifier::fetchPage(int page)
{
    if (!m_api) {
        co_return AnnouncementPageReply{.page = std::nullopt, .error = QString()};
    }
    QCoro::Task<ApiResponse<Json>> request =
        m_api->get(kAnnouncementProviderListPath, {{u"page"_s, page}, {u"page_size"_s, kPageSize}});
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess() || !reply.data || !reply.data->is_object()) {
        // The server's message goes back to the caller, or an empty string when the reply has
        // none; ok() tells failure by the missing page, not by the text.
        co_return AnnouncementPageReply{.page = std::nullopt, .error = reply.message.value_or(QString())};
    }
    co_return AnnouncementPageReply{.page = AnnouncementPage::fromJson(*reply.data), .error = QString()};
}

QCoro::Task<std::optional<Announcement>> AnnouncementSummaryNotifier::fetchDetail(qint64 id)
{
    // When apiPath() gives no path, the result is the same as for a failed request, and nothing is
    // sent.
    const std::optional<QString> path = apiPath(u"/announcement/%1"_s, {QString::number(id)});
    if (!m_api || !path) {
        co_return std::nullopt;
    }
    QCoro::Task<ApiResponse<Json>> request = m_api->get(*path);
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess() || !reply.data || !reply.data->is_object()) {
        co_return std::nullopt;
    }
    co_return Announcement::fromJson(*reply.data);
}

void AnnouncementSummaryNotifier::reset()
{
    // Raised here too, or a refresh begun earlier could fill the emptied summary again.
    ++m_generation;
    setState({});
}

} // namespace nimbrel
