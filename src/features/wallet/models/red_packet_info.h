#pragma once

// A red packet as the server and the red-packet messages carry it. Amounts stay decimals (8.88 is
// written back as 8.88, 10 as 10.0), and the JSON is written in the server's key order, so two
// records compare equal exactly when their JSON texts do:
//
//   const std::optional<RedPacketInfo> info = RedPacketInfo::fromJson(json, &why);
//   if (info && info->isFinal()) { ... }
//   const QString text = dumpJsonText(info->toJson());

#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace nimbrel {

enum class RedPacketStatus { Active, Finished, Expired };

struct RedPacketInfo {
    QString id{};
    QString senderId{};
    QString senderName{};
    QString senderAvatar{};
    QString chatId{};
    QString type = QStringLiteral("normal");
    double totalAmount = 0;
    qint64 totalCount = 1;
    double remainingAmount = 0;
    qint64 remainingCount = 0;
    QString message{}; // the greeting
    RedPacketStatus status = RedPacketStatus::Active;
    bool isClaimed = false; // by the signed-in user
    std::optional<double> claimedAmount{};
    std::optional<QDateTime> expiredAt{};
    QDateTime createdAt{};

    // Missing values take their defaults (the default greeting, created now); none when a present
    // value has the wrong JSON type or the value is not an object.
    static std::optional<RedPacketInfo> fromJson(const Json &object, QString *error = nullptr);
    // "id", "sender_id", "sender_name", "sender_avatar", "chat_id", "type", "total_amount",
    // "total_count", "remaining_amount", "remaining_count", "message", "status", "is_claimed",
    // "claimed_amount", "expired_at", "created_at", in this order.
    Json toJson() const;

    // Nobody can claim it any more: all claimed or expired.
    bool isFinal() const { return status != RedPacketStatus::Active; }

    bool operator==(const RedPacketInfo &) const = default;
};

QString redPacketStatusName(RedPacketStatus status);

} // namespace nimbrel
