#pragma once

// A transfer between two users as the server and the transfer messages carry it. The amount stays a
// decimal and the JSON is written in the server's key order (see RedPacketInfo).

#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace nimbrel {

enum class TransferStatus { Pending, Accepted, Rejected, Expired };

struct TransferInfo {
    QString id{};
    QString senderId{};
    QString senderName{};
    QString senderAvatar{};
    QString receiverId{};
    QString receiverName{};
    QString receiverAvatar{};
    double amount = 0;
    std::optional<QString> remark{};
    TransferStatus status = TransferStatus::Pending;
    std::optional<QDateTime> expiredAt{};
    QDateTime createdAt{};

    // Missing values take their defaults (pending, created now); none when a present value has the
    // wrong JSON type or the value is not an object.
    static std::optional<TransferInfo> fromJson(const Json &object, QString *error = nullptr);
    // "id", "sender_id", "sender_name", "sender_avatar", "receiver_id", "receiver_name",
    // "receiver_avatar", "amount", "remark", "status", "expired_at", "created_at", in this order.
    Json toJson() const;

    // Accepted, returned or expired: it can no longer change.
    bool isFinal() const { return status != TransferStatus::Pending; }

    bool operator==(const TransferInfo &) const = default;
};

QString transferStatusName(TransferStatus status);

} // namespace nimbrel
