#pragma once

// A transfer between two users as the server and the transfer messages carry it. The amount stays a
// decimal and the JSON is written in the server's key order (see RedPacketInfo).

#include "core/utils/decimal.h"
#include "core/utils/json_fwd.h"
#include "features/wallet/models/wallet_time.h"

#include <QString>

#include <optional>

namespace nimbrel {

enum class TransferStatus { Pending, Accepted, Rejected, Expired };

struct TransferInfo {
    QString id{};
    QString senderId{};
    QString senderName{};
    std::optional<QString> senderAvatar{};
    QString receiverId{};
    QString receiverName{};
    std::optional<QString> receiverAvatar{};
    Decimal amount{};
    std::optional<QString> remark{};
    TransferStatus status = TransferStatus::Pending;
    std::optional<WalletTime> expiredAt{};
    WalletTime createdAt{};

    // Missing and null values take their defaults (pending, created now). None when a present value
    // has the wrong JSON type, a time does not read or the value is not an object; only "id" takes a
    // number too, as its text.
    static std::optional<TransferInfo> fromJson(const Json &object, QString *error = nullptr);
    // "id", "sender_id", "sender_name", "sender_avatar", "receiver_id", "receiver_name",
    // "receiver_avatar", "amount", "remark", "status", "expired_at", "created_at", in this order.
    Json toJson() const;

    // Accepted, returned or expired: it can no longer change.
    bool isFinal() const { return status != TransferStatus::Pending; }

    bool operator==(const TransferInfo &) const = default;
};

// "pending", "accepted", "rejected", "expired"; reading, any other word gives pending.
QString transferStatusName(TransferStatus status);
TransferStatus transferStatusFromString(QStringView word);

} // namespace nimbrel
