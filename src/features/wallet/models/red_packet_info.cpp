/*
 * Converts a red packet between its JSON form and RedPacketInfo, in both directions. The type and
 * status words go through the same small pairs of functions for reading and writing, so a new enum
 * value needs its word added to both halves of its pair. Reading is tolerant of words it does not
 * know, while writing produces a fixed set of keys.
 */
#include "features/wallet/models/red_packet_info.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/models/wire_reader.h"
#include "core/utils/json.h"
#include "core/utils/json_decimal.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

QString redPacketTypeName(RedPacketType type)
{
    return type == RedPacketType::Lucky ? u"lucky"_s : u"normal"_s;
}

RedPacketType redPacketTypeFromString(QStringView word)
{
    // The comparison is exact and case-sensitive; any other word, an empty one included, counts as
    // Normal.
    return word == u"lucky" ? RedPacketType::Lucky : RedPacketType::Normal;
}

QString redPacketStatusName(RedPacketStatus status)
{
    switch (status) {
    case RedPacketStatus::Finished:
        return u"finished"_s;
    case RedPacketStatus::Expired:
        return u"expired"_s;
    case RedPacketStatus::Active:
        // Leaves the switch for the shared return below, which also gives the function a result
        // for a value outside the enum.
        break;
    }
    return u"active"_s;
}

RedPacketStatus redPacketStatusFromString(QStringView word)
{
    if (word == u"finished") {
        return RedPacketStatus::Finished;
    }
    if (word == u"expired") {
        return RedPacketStatus::Expired;
    }
    // An unknown word is taken as Active, so a status added by the server later would read as a
    // packet still open.
    return RedPacketStatus::Active;
}

std::optional<RedPacketInfo> RedPacketInfo::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, u"red packet"_s);
    RedPacketInfo info;
    info.id = r.idText("id");
    info.senderId = r.string("sender_id");
    info.senderName = r.string("sender_name");
    info.senderAvatar = r.optString("sender_avatar");
    info.chatId = r.string("chat_id");
    info.type = redPacketTypeFromString(r.string("type"));
    info.totalAmount = readExactDecimal(r, object, "total_amount");
    // The fallback is one share in total, against none remaining for the count below.
    info.totalCount = r.integer("total_count", 1);
    info.remainingAmount = readExactDecimal(r, object, "remaining_amount");
    info.remainingCount = r.integer("remaining_count", 0);
    if (std::optional<QString> greeting = r.optString("message")) {
        info.message = std::move(*greeting);
    } else {
        // The greeting is translated while parsing, so it stays in the language of that moment,
        // and toJson writes it out like a message from the sender.
        info.message = nimbrel::tr(u"wa_greeting_default"_s);
    }
    info.status = redPacketStatusFromString(r.string("status"));
    info.isClaimed = r.boolean("is_claimed");
    info.claimedAmount = readOptExactDecimal(r, object, "claimed_amount");
    info.expiredAt = readWalletTime(r, "expired_at");
    info.createdAt = readWalletTimeOrNow(r, "created_at");
    return wire::finish(r, std::move(info), error);
}

Json RedPacketInfo::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["sender_id"] = senderId;
    out["sender_name"] = senderName;
    // An absent optional is written as an explicit null, so the key is there either way.
    out["sender_avatar"] = senderAvatar ? Json(*senderAvatar) : Json(nullptr);
    out["chat_id"] = chatId;
    out["type"] = redPacketTypeName(type);
    out["total_amount"] = jsonNumber(totalAmount);
    out["total_count"] = totalCount;
    out["remaining_amount"] = jsonNumber(remainingAmount);
    out["remaining_count"] = remainingCount;
    out["message"] = message;
    out["status"] = redPacketStatusName(status);
    out["is_claimed"] = isClaimed;
    out["claimed_amount"] = claimedAmount ? jsonNumber(*claimedAmount) : Json(nullptr);
    out["expired_at"] = walletTimeOrNull(expiredAt);
    out["created_at"] = createdAt.toIsoString();
    return out;
}

} // namespace nimbrel
