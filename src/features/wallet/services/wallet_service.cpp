#include "features/wallet/services/wallet_service.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_path.h"
#include "core/services/api/token_storage.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

template <typename Info> WalletRecordFetch<Info> recordOf(const ApiResponse<Info> &reply, const QString &id)
{
    if (!reply.isSuccess()) {
        return {std::nullopt, reply.message.value_or(QString())};
    }
    if (!reply.data) {
        return {std::nullopt, u"no record"_s};
    }
    if (reply.data->id != id) {
        return {std::nullopt, u"a record of another id"_s};
    }
    return {reply.data, QString()};
}

template <typename T> ApiResponse<T> noRequest()
{
    return ApiResponse<T>::failure(-1, nimbrel::tr(u"sv_unknown_error_occurred"_s));
}

} // namespace

QCoro::Task<ApiResponse<RedPacketInfo>> WalletService::getRedPacket(QString id)
{
    const std::optional<QString> path = apiPath(u"/wallet/red-packet/%1"_s, {id});
    if (!path) {
        co_return noRequest<RedPacketInfo>();
    }
    auto getting =
        m_api->get<RedPacketInfo>(*path, {}, [](const Json &data) { return RedPacketInfo::fromJson(data); });
    co_return co_await getting;
}

QCoro::Task<ApiResponse<Json>> WalletService::claimRedPacket(QString id)
{
    auto posting = postAction(u"/wallet/red-packet/%1/claim"_s, std::move(id));
    co_return co_await posting;
}

QCoro::Task<ApiResponse<TransferInfo>> WalletService::getTransfer(QString id)
{
    const std::optional<QString> path = apiPath(u"/wallet/transfer/%1"_s, {id});
    if (!path) {
        co_return noRequest<TransferInfo>();
    }
    auto getting =
        m_api->get<TransferInfo>(*path, {}, [](const Json &data) { return TransferInfo::fromJson(data); });
    co_return co_await getting;
}

QCoro::Task<ApiResponse<Json>> WalletService::acceptTransfer(QString id)
{
    auto posting = postAction(u"/wallet/transfer/%1/accept"_s, std::move(id));
    co_return co_await posting;
}

QCoro::Task<ApiResponse<Json>> WalletService::rejectTransfer(QString id)
{
    auto posting = postAction(u"/wallet/transfer/%1/reject"_s, std::move(id));
    co_return co_await posting;
}

QCoro::Task<ApiResponse<Json>> WalletService::postAction(QString pattern, QString id)
{
    const std::optional<QString> path = apiPath(pattern, {id});
    if (!path) {
        co_return noRequest<Json>();
    }
    auto posting = m_api->post(*path);
    co_return co_await posting;
}

QCoro::Task<std::unique_ptr<ApiClient>> makeWalletApiClient()
{
    auto client = std::make_unique<ApiClient>();
    auto reading = TokenStorage::getToken();
    std::optional<QString> token = co_await reading;
    if (token) {
        client->setToken(std::move(token));
    }
    co_return client;
}

QCoro::Task<WalletRecordFetch<RedPacketInfo>> fetchRedPacket(QString id)
{
    auto making = makeWalletApiClient();
    const std::unique_ptr<ApiClient> api = co_await making;
    auto getting = WalletService(*api).getRedPacket(id);
    co_return recordOf(co_await getting, id);
}

QCoro::Task<WalletRecordFetch<TransferInfo>> fetchTransfer(QString id)
{
    auto making = makeWalletApiClient();
    const std::unique_ptr<ApiClient> api = co_await making;
    auto getting = WalletService(*api).getTransfer(id);
    co_return recordOf(co_await getting, id);
}

} // namespace nimbrel
