#include "features/wallet/models/red_packet_info.h"

#include "core/utils/json.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/models/wire_reader.h"
#include "core/utils/clock.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

Json timeOrNull(const std::optional<QDateTime> &time)
{
    return time ? Json(formatIsoTime(*time)) : Json(nullptr);
}

RedPacketStatus statusOf(const QString &name)
{
    if (name == u"finished") {
        return RedPacketStatus::Finished;
    }
    if (name == u"expired") {
        return RedPacketStatus::Expired;
    }
    return RedPacketStatus::Active;
}

} // namespace

QString redPacketStatusName(RedPacketStatus status)
{
    switch (status) {
    case RedPacketStatus::Finished:
        return u"finished"_s;
    case RedPacketStatus::Expired:
        return u"expired"_s;
    case RedPacketStatus::Active:
        break;
    }
    return u"active"_s;
}

std::optional<RedPacketInfo> RedPacketInfo::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, u"red packet"_s);
    RedPacketInfo info;
    info.id = r.idText("id");
    info.senderId = r.idText("sender_id");
    info.senderName = r.string("sender_name");
    info.senderAvatar = r.string("sender_avatar");
    info.chatId = r.idText("chat_id");
    info.type = r.string("type", u"normal"_s);
    info.totalAmount = r.decimal("total_amount");
    info.totalCount = r.integer("total_count", 1);
    info.remainingAmount = r.decimal("remaining_amount");
    info.remainingCount = r.integer("remaining_count", 0);
    info.message = r.optString("message").value_or(nimbrel::tr(u"wa_greeting_default"_s));
    info.status = statusOf(r.string("status", u"active"_s));
    info.isClaimed = r.boolean("is_claimed");
    info.claimedAmount = r.optDouble("claimed_amount");
    info.expiredAt = r.optTime("expired_at");
    info.createdAt = r.optTime("created_at").value_or(clock().now());
    return wire::finish(r, std::move(info), error);
}

Json RedPacketInfo::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["sender_id"] = senderId;
    out["sender_name"] = senderName;
    out["sender_avatar"] = senderAvatar;
    out["chat_id"] = chatId;
    out["type"] = type;
    out["total_amount"] = totalAmount;
    out["total_count"] = totalCount;
    out["remaining_amount"] = remainingAmount;
    out["remaining_count"] = remainingCount;
    out["message"] = message;
    out["status"] = redPacketStatusName(status);
    out["is_claimed"] = isClaimed;
    out["claimed_amount"] = claimedAmount ? Json(*claimedAmount) : Json(nullptr);
    out["expired_at"] = timeOrNull(expiredAt);
    out["created_at"] = formatIsoTime(createdAt);
    return out;
}

} // namespace nimbrel
