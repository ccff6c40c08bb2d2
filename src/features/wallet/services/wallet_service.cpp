/*
 * Sends the wallet's requests through the API client and turns the JSON replies into typed
 * results. A method builds its body or query and, where the data matters, passes a reader that
 * yields none when the data has the wrong shape. Ids that belong in a path go through apiPath
 * first; when that gives no path, the method answers with a local failure and sends nothing. The
 * free functions at the end find the service in the provider container, and the two fetches reduce
 * a reply to either a record or the reason there is none.
 */
#include "features/wallet/services/wallet_service.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_path.h"
#include "core/services/api/models/wire_reader.h"
#include "core/state/provider_container.h"
#include "core/state/ref.h"
#include "core/utils/check.h"
#include "core/utils/json.h"
#include "core/utils/json_decimal.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// The checks run from the outside in: the reply failed, it came without data, or its record is not
// the one asked for. Test the record, not the text, for success: a failed reply without a message
// also leaves the text empty.
template <typename Info> WalletRecordFetch<Info> recordOf(const ApiResponse<Info> &reply, const QString &id)
{
    if (!reply.isSuccess()) {
        return {std::nullopt, reply.message.value_or(QString())};
    }
    if (!reply.data) {
        return {std::nullopt, u"no record"_s};
    }
    // Asked for "7" and answered with record "8", the caller gets no record, so it cannot show or
    // store one packet's state under another's id.
    if (reply.data->id != id) {
        return {std::nullopt, u"a record of another id"_s};
    }
    return {reply.data, QString()};
}

// The stand-alone failure for cases where no server reply can be used: code -1 and a translated
// general text, in the same type a real reply has, so callers need no extra branch.
template <typename T> ApiResponse<T> noRequest()
{
    return ApiResponse<T>::failure(-1, nimbrel::tr(u"sv_unknown_error_occurred"_s));
}

template <typename T> std::optional<T> readRecord(const Json &data)
{
    return T::fromJson(data);
}

// The data itself must be a list of objects of T.
template <typename T> std::optional<QList<T>> readArray(const Json &data)
{
    return wire::readList<T>(data);
}

// Recharge orders are handed on as they came, but each must be an object.
std::optional<QList<Json>> readOrders(const Json &data)
{
    if (!data.is_array()) {
        return std::nullopt;
    }
    QList<Json> out;
    out.reserve(qsizetype(data.size()));
    for (const Json &order : data) {
        // One entry that is not an object rejects the whole list: [{}, 5] gives none, not a list
        // of one. An empty array is a valid, empty list.
        if (!order.is_object()) {
            return std::nullopt;
        }
        out.append(order);
    }
    return out;
}

// The ledger page: the data's "list" (none or null: no entries), or the data when it is a list.
std::optional<QList<Transaction>> readTransactions(const Json &data)
{
    // {"list": null} and {} both mean an empty page, not a failure. A "list" that is present but
    // not null goes through the same reading as a bare list.
    if (data.is_object()) {
        const auto list = data.find("list");
        if (list == data.end() || list->is_null()) {
            return QList<Transaction>{};
        }
        return wire::readList<Transaction>(*list);
    }
    return wire::readList<Transaction>(data);
}

// An array, a string, a number or null is refused, so a caller that receives data can look up keys
// in it.
std::optional<Json> readObject(const Json &data)
{
    return data.is_object() ? std::optional<Json>(data) : std::nullopt;
}

// For actions where only the outcome counts: the caller learns whether it succeeded, and whatever
// the server sent along is not handed on.
ApiResponse<Json> withoutData(const ApiResponse<Json> &reply)
{
    return reply.withoutData<Json>();
}

} // namespace

const Provider<WalletService> walletServiceProvider(
    [](Ref &ref) { return std::make_unique<WalletService>(ref.watch(apiClientProvider)); }, "walletService");

QCoro::Task<ApiResponse<WalletInfo>> WalletService::getWallet()
{
    auto getting = m_api->get<WalletInfo>(u"/wallet"_s, {}, &readRecord<WalletInfo>);
    co_return co_await getting;
}

QCoro::Task<ApiResponse<Json>> WalletService::setPayPassword(QString password,
                                                             std::optional<QString> oldPassword)
{
    Json body = Json::object();
    body["password"] = password;
    // Without an old password the key is left out altogether, not sent as null. An empty string
    // that was given is still sent.
    if (oldPassword) {
        body["old_password"] = *oldPassword;
    }
    auto posting = m_api->post(u"/wallet/pay-password"_s, std::move(body));
    co_return withoutData(co_await posting);
}

QCoro::Task<PayPasswordCheck> WalletService::verifyPayPassword(QString password)
{
    Json body = Json::object();
    body["password"] = password;
    auto posting = m_api->post(u"/wallet/verify-password"_s, std::move(body));
    const ApiResponse<Json> raw = co_await posting;
    // Starts from the server's code and message with the answer set to false, so the early return
    // below cannot be taken for a right password.
    PayPasswordCheck out{{raw.code, raw.message, false}, std::nullopt};
    if (!raw.isSuccess() || !raw.data) {
        co_return out;
    }
    const Json &data = *raw.data;
    // For data that is not an object, end() only fills the variable; the next condition tests
    // is_object() first and so leaves before the iterator is used.
    const auto valid = data.is_object() ? data.find("valid") : data.end();
    // A missing or null "valid" passes this check and later counts as false. Another type, such as
    // {"valid": 1}, is a malformed reply and is reported as a failure, not as a wrong password.
    if (!data.is_object() || (valid != data.end() && !valid->is_null() && !valid->is_boolean())) {
        out.failure = u"the reply's \"valid\" is not a flag"_s;
        // Replaces the whole reply, since the one received carries a success code that would hide
        // the failure.
        out.reply = noRequest<bool>();
        co_return out;
    }
    // Only a boolean true gives true: {"valid": true} does, while {"valid": false}, {"valid":
    // null} and {} give false.
    out.reply.data = valid != data.end() && valid->is_boolean() && valid->get<bool>();
    co_return out;
}

QCoro::Task<ApiResponse<Json>> WalletService::recharge(Decimal amount)
{
    Json body = Json::object();
    body["amount"] = jsonNumber(amount);
    auto posting = m_api->post<Json>(u"/wallet/recharge"_s, std::move(body), &readObject);
    co_return co_await posting;
}

QCoro::Task<ApiResponse<Json>> WalletService::createRechargeOrder(qint64 methodId,
                                                                  std::optional<QString> proofImage,
                                                                  QString remark, Decimal amount)
{
    Json body = Json::object();
    body["method_id"] = methodId;
    body["amount"] = jsonNumber(amount);
    // The two optional fields follow different rules: the proof image is left out only when not
    // given, the remark whenever it is empty.
    if (proofImage) {
        body["proof_image"] = *proofImage;
    }
    if (!remark.isEmpty()) {
        body["remark"] = remark;
    }
    auto posting = m_api->post<Json>(u"/wallet/recharge-order"_s, std::move(body), &readObject);
    co_return co_await posting;
}

QCoro::Task<ApiResponse<QList<Json>>> WalletService::getRechargeOrders()
{
    auto getting = m_api->get<QList<Json>>(u"/wallet/recharge-orders"_s, {}, &readOrders);
    co_return co_await getting;
}

QCoro::Task<ApiResponse<QList<RechargeMethod>>> WalletService::getRechargeMethods()
{
    auto getting =
        m_api->get<QList<RechargeMethod>>(u"/wallet/recharge-methods"_s, {}, &readArray<RechargeMethod>);
    co_return co_await getting;
}

QCoro::Task<ApiResponse<WalletSettings>> WalletService::getWalletSettings()
{
    auto getting = m_api->get<WalletSettings>(u"/wallet/settings"_s, {}, &readRecord<WalletSettings>);
    co_return co_await getting;
}

// The amount is the total for the whole packet, not the share of one receiver: 8.88 with a count
// of 3 is sent as a total_amount of 8.88 and a total_count of 3. How it is split is not decided
// here.
QCoro::Task<ApiResponse<RedPacketInfo>> WalletService::sendRedPacket(QString chatId, QString message,
                                                                     QString payPassword, qint64 count,
                                                                     RedPacketType type, Decimal amount)
{
    Json body = Json::object();
    body["chat_id"] = chatId;
    body["type"] = redPacketTypeName(type);
    body["total_amount"] = jsonNumber(amount);
    body["total_count"] = count;
    body["message"] = message;
    body["pay_password"] = payPassword;
    auto posting =
        m_api->post<RedPacketInfo>(u"/wallet/red-packet/send"_s, std::move(body), &readRecord<RedPacketInfo>);
    co_return co_await posting;
}

// The page size is the same constant in each request. Whether a page was full, and so whether
// another may follow, can only be judged against that same number.
QCoro::Task<ApiResponse<QList<Transaction>>> WalletService::getTransactions(qint64 page)
{
    auto getting = m_api->get<QList<Transaction>>(
        u"/wallet/transactions"_s, {{u"page"_s, page}, {u"page_size"_s, kTransactionsPageSize}},
        &readTransactions);
    co_return co_await getting;
}

QCoro::Task<ApiResponse<TransferInfo>> WalletService::transfer(QString payPassword, QString receiverId,
                                                               std::optional<QString> remark, Decimal amount)
{
    Json body = Json::object();
    body["receiver_id"] = receiverId;
    body["amount"] = jsonNumber(amount);
    // Unlike in createRechargeOrder, a remark that is given but empty is still sent; only an
    // absent one leaves the key out.
    if (remark) {
        body["remark"] = *remark;
    }
    body["pay_password"] = payPassword;
    auto posting =
        m_api->post<TransferInfo>(u"/wallet/transfer/send"_s, std::move(body), &readRecord<TransferInfo>);
    co_return co_await posting;
}

QCoro::Task<ApiResponse<Json>> WalletService::createWithdrawRequest(QString formData, qint64 methodId,
                                                                    QString payPassword, Decimal amount)
{
    Json body = Json::object();
    body["method_id"] = methodId;
    body["amount"] = jsonNumber(amount);
    // The form goes out as the text received; it is neither parsed nor checked here, so the caller
    // must have it ready.
    body["form_data"] = formData;
    body["pay_password"] = payPassword;
    auto posting = m_api->post<Json>(u"/wallet/withdraw"_s, std::move(body), &readObject);
    co_return co_await posting;
}

QCoro::Task<ApiResponse<QList<WithdrawMethod>>> WalletService::getWithdrawMethods()
{
    auto getting =
        m_api->get<QList<WithdrawMethod>>(u"/wallet/withdraw/methods"_s, {}, &readArray<WithdrawMethod>);
    co_return co_await getting;
}

// The reply's id is not compared with the one asked for here; fetchRedPacket does that, so direct
// callers must check it themselves if it matters.
QCoro::Task<ApiResponse<RedPacketInfo>> WalletService::getRedPacket(QString id)
{
    const std::optional<QString> path = apiPath(u"/wallet/red-packet/%1"_s, {id});
    if (!path) {
        co_return noRequest<RedPacketInfo>();
    }
    auto getting = m_api->get<RedPacketInfo>(*path, {}, &readRecord<RedPacketInfo>);
    co_return co_await getting;
}

// Keeps the reply's data, while acceptTransfer and rejectTransfer drop theirs.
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
    auto getting = m_api->get<TransferInfo>(*path, {}, &readRecord<TransferInfo>);
    co_return co_await getting;
}

QCoro::Task<ApiResponse<Json>> WalletService::acceptTransfer(QString id)
{
    auto posting = postAction(u"/wallet/transfer/%1/accept"_s, std::move(id));
    co_return withoutData(co_await posting);
}

QCoro::Task<ApiResponse<Json>> WalletService::rejectTransfer(QString id)
{
    auto posting = postAction(u"/wallet/transfer/%1/reject"_s, std::move(id));
    co_return withoutData(co_await posting);
}

// The shared path of claim, accept and reject: the id takes the place of %1, so "42" in the claim
// pattern gives /wallet/red-packet/42/claim. The post has no body, as the path already says what
// to do. Both strings are taken by value, so they live in the coroutine's own frame while it is
// suspended.
QCoro::Task<ApiResponse<Json>> WalletService::postAction(QString pattern, QString id)
{
    const std::optional<QString> path = apiPath(pattern, {id});
    if (!path) {
        co_return noRequest<Json>();
    }
    auto posting = m_api->post(*path);
    co_return co_await posting;
}

// Returns null when there is no provider container, so the result must be checked before use. The
// container keeps ownership; the caller must not delete the service.
WalletService *sharedWalletService()
{
    NIMBREL_CHECK(hasProviderContainer(), return nullptr);
    return &providerContainer().read(walletServiceProvider);
}

// Gives the same failure as a request that was never sent, as a task, so it can be awaited in
// place of a real call.
QCoro::Task<ApiResponse<Json>> noWalletService()
{
    co_return noRequest<Json>();
}

QCoro::Task<WalletRecordFetch<RedPacketInfo>> fetchRedPacket(QString id)
{
    WalletService *wallet = sharedWalletService();
    if (!wallet) {
        co_return WalletRecordFetch<RedPacketInfo>{std::nullopt, u"no session"_s};
    }
    // The id is copied, not moved, into the request, because recordOf needs it afterwards to
    // compare with the record that came back.
    auto getting = wallet->getRedPacket(id);
    co_return recordOf(co_await getting, id);
}

// Follows the same steps as fetchRedPacket. "no session" means that no service was found and
// nothing was sent; the other reasons come from a reply or from an id that gave no path.
QCoro::Task<WalletRecordFetch<TransferInfo>> fetchTransfer(QString id)
{
    WalletService *wallet = sharedWalletService();
    if (!wallet) {
        co_return WalletRecordFetch<TransferInfo>{std::nullopt, u"no session"_s};
    }
    auto getting = wallet->getTransfer(id);
    co_return recordOf(co_await getting, id);
}

} // namespace nimbrel
