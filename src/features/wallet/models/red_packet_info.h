#pragma once

// A red packet as the server and the red-packet messages carry it. Amounts are exact decimals
// (8.88 is written back as 8.88, 10 as 10.0), times keep their zone and microseconds, and the JSON
// is written in the server's key order, so two records compare equal exactly when their JSON texts
// do:
//
//   const std::optional<RedPacketInfo> info = RedPacketInfo::fromJson(json, &why);
//   if (info && info->isFinal()) { ... }
//   const QString text = dumpJsonText(info->toJson());

#include "core/utils/decimal.h"
#include "core/utils/json_fwd.h"
#include "features/wallet/models/wallet_time.h"

#include <QString>

#include <optional>

namespace nimbrel {

enum class RedPacketType { Normal, Lucky };
enum class RedPacketStatus { Active, Finished, Expired };

struct RedPacketInfo {
    QString id{};
    QString senderId{};
    QString senderName{};
    std::optional<QString> senderAvatar{};
    QString chatId{};
    RedPacketType type = RedPacketType::Normal;
    Decimal totalAmount{};
    qint64 totalCount = 1;
    Decimal remainingAmount{};
    qint64 remainingCount = 0;
    QString message{}; // the greeting
    RedPacketStatus status = RedPacketStatus::Active;
    bool isClaimed = false; // by the signed-in user
    std::optional<Decimal> claimedAmount{};
    std::optional<WalletTime> expiredAt{};
    WalletTime createdAt{};

    // Missing and null values take their defaults (the default greeting, created now). None when a
    // present value has the wrong JSON type, a time does not read or the value is not an object;
    // only "id" takes a number too, as its text (42 -> "42").
    static std::optional<RedPacketInfo> fromJson(const Json &object, QString *error = nullptr);
    // "id", "sender_id", "sender_name", "sender_avatar", "chat_id", "type", "total_amount",
    // "total_count", "remaining_amount", "remaining_count", "message", "status", "is_claimed",
    // "claimed_amount", "expired_at", "created_at", in this order; none written as null.
    Json toJson() const;

    // Nobody can claim it any more: all claimed or expired.
    bool isFinal() const { return status != RedPacketStatus::Active; }

    bool operator==(const RedPacketInfo &) const = default;
};

// "normal" and "lucky"; reading, only "lucky" gives lucky.
QString redPacketTypeName(RedPacketType type);
RedPacketType redPacketTypeFromString(QStringView word);
// "active", "finished", "expired"; reading, any other word gives active.
QString redPacketStatusName(RedPacketStatus status);
RedPacketStatus redPacketStatusFromString(QStringView word);

} // namespace nimbrel
