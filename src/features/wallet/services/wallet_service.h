#pragma once

// The wallet calls the conversation uses, over a REST client the caller gives:
//
//   std::unique_ptr<ApiClient> api = co_await makeWalletApiClient();   // one client per request
//   const ApiResponse<RedPacketInfo> packet = co_await WalletService(*api).getRedPacket(id);
//   if (packet.isSuccess() && packet.data) { ... }
//
// Every id is one percent-encoded path segment; an empty id sends nothing and answers code -1.

#include "core/services/api/api_response.h"
#include "features/wallet/models/red_packet_info.h"
#include "features/wallet/models/transfer_info.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace nimbrel {

class ApiClient;

class WalletService {
public:
    explicit WalletService(ApiClient &api)
        : m_api(&api)
    {
    }

    // GET "/wallet/red-packet/<id>".
    QCoro::Task<ApiResponse<RedPacketInfo>> getRedPacket(QString id);
    // POST "/wallet/red-packet/<id>/claim" without a body; data holds "amount".
    QCoro::Task<ApiResponse<Json>> claimRedPacket(QString id);
    // GET "/wallet/transfer/<id>".
    QCoro::Task<ApiResponse<TransferInfo>> getTransfer(QString id);
    // POST "/wallet/transfer/<id>/accept" and ".../reject".
    QCoro::Task<ApiResponse<Json>> acceptTransfer(QString id);
    QCoro::Task<ApiResponse<Json>> rejectTransfer(QString id);

private:
    QCoro::Task<ApiResponse<Json>> postAction(QString pattern, QString id);

    ApiClient *m_api;
};

// The server's record of one id, asked through a REST client of its own (makeWalletApiClient):
// none with the reason for a failure, a reply without a record and a record of another id.
template <typename Info> struct WalletRecordFetch {
    std::optional<Info> record;
    QString error;
};
QCoro::Task<WalletRecordFetch<RedPacketInfo>> fetchRedPacket(QString id);
QCoro::Task<WalletRecordFetch<TransferInfo>> fetchTransfer(QString id);

// A REST client of its own with the application's standard configuration, carrying the stored
// sign-in token when there is one. The wallet cards and sheets make one for each request, so a
// request outlives the view that started it without touching the shared client.
QCoro::Task<std::unique_ptr<ApiClient>> makeWalletApiClient();

} // namespace nimbrel
