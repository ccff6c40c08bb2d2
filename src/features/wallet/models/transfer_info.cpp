/*
 * Converts transfers between their JSON form and TransferInfo, in both directions. The status
 * passes through a pair of functions that must agree on the four words, and toJson() writes the
 * same keys that fromJson() reads. Optional members are written as null when empty and read back
 * as empty, so the distinction between no remark and an empty remark survives the trip.
 */
#include "features/wallet/models/transfer_info.h"

#include "core/services/api/models/wire_reader.h"
#include "core/utils/json.h"
#include "core/utils/json_decimal.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

TransferStatus transferStatusFromString(QStringView name)
{
    if (name == u"accepted") {
        return TransferStatus::Accepted;
    }
    if (name == u"rejected") {
        return TransferStatus::Rejected;
    }
    if (name == u"expired") {
        return TransferStatus::Expired;
    }
    // A word outside the three above, the empty one included, counts as pending, so isFinal()
    // stays false for a status this code doesn't know.
    return TransferStatus::Pending;
}

QString transferStatusName(TransferStatus status)
{
    switch (status) {
    case TransferStatus::Accepted:
        return u"accepted"_s;
    case TransferStatus::Rejected:
        return u"rejected"_s;
    case TransferStatus::Expired:
        return u"expired"_s;
    case TransferStatus::Pending:
        break;
    }
    return u"pending"_s;
}

std::optional<TransferInfo> TransferInfo::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, u"transfer"_s);
    TransferInfo info;
    info.id = r.idText("id");
    info.senderId = r.string("sender_id");
    info.senderName = r.string("sender_name");
    info.senderAvatar = r.optString("sender_avatar");
    info.receiverId = r.string("receiver_id");
    info.receiverName = r.string("receiver_name");
    info.receiverAvatar = r.optString("receiver_avatar");
    info.amount = readExactDecimal(r, object, "amount");
    info.remark = r.optString("remark");
    info.status = transferStatusFromString(r.string("status"));
    // A transfer without an expiry stays without one, whereas a missing creation time is filled
    // with the present clock on the next line.
    info.expiredAt = readWalletTime(r, "expired_at");
    info.createdAt = readWalletTimeOrNow(r, "created_at");
    return wire::finish(r, std::move(info), error);
}

Json TransferInfo::toJson() const
{
    Json out = Json::object();
    // The assignments follow the server's key order, which the header promises; moving a line
    // changes the text that is produced.
    out["id"] = id;
    out["sender_id"] = senderId;
    out["sender_name"] = senderName;
    out["sender_avatar"] = senderAvatar ? Json(*senderAvatar) : Json(nullptr);
    out["receiver_id"] = receiverId;
    out["receiver_name"] = receiverName;
    out["receiver_avatar"] = receiverAvatar ? Json(*receiverAvatar) : Json(nullptr);
    out["amount"] = jsonNumber(amount);
    out["remark"] = remark ? Json(*remark) : Json(nullptr);
    out["status"] = transferStatusName(status);
    out["expired_at"] = walletTimeOrNull(expiredAt);
    out["created_at"] = createdAt.toIsoString();
    return out;
}

} // namespace nimbrel
