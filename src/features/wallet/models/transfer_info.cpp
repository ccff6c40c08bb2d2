#include "features/wallet/models/transfer_info.h"

#include "core/utils/json.h"

#include "core/services/api/models/wire_reader.h"
#include "core/utils/clock.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

TransferStatus statusOf(const QString &name)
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
    return TransferStatus::Pending;
}

} // namespace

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
    info.senderId = r.idText("sender_id");
    info.senderName = r.string("sender_name");
    info.senderAvatar = r.string("sender_avatar");
    info.receiverId = r.idText("receiver_id");
    info.receiverName = r.string("receiver_name");
    info.receiverAvatar = r.string("receiver_avatar");
    info.amount = r.decimal("amount");
    info.remark = r.optString("remark");
    info.status = statusOf(r.string("status", u"pending"_s));
    info.expiredAt = r.optTime("expired_at");
    info.createdAt = r.optTime("created_at").value_or(clock().now());
    return wire::finish(r, std::move(info), error);
}

Json TransferInfo::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["sender_id"] = senderId;
    out["sender_name"] = senderName;
    out["sender_avatar"] = senderAvatar;
    out["receiver_id"] = receiverId;
    out["receiver_name"] = receiverName;
    out["receiver_avatar"] = receiverAvatar;
    out["amount"] = amount;
    out["remark"] = remark ? Json(*remark) : Json(nullptr);
    out["status"] = transferStatusName(status);
    out["expired_at"] = expiredAt ? Json(formatIsoTime(*expiredAt)) : Json(nullptr);
    out["created_at"] = formatIsoTime(createdAt);
    return out;
}

} // namespace nimbrel
