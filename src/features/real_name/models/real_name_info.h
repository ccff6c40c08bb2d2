#pragma once

#include "core/utils/json_fwd.h"

#include <QString>

#include <optional>

namespace nimbrel {

// The user's identity verification as the server reports it ("/user/real-name"). Only ever read
// from the server; the client never makes one up.
struct RealNameInfo {
    // Verification states of "status".
    static constexpr int kNotSubmitted = -1;
    static constexpr int kPending = 0;
    static constexpr int kApproved = 1;
    static constexpr int kRejected = 2;

    bool required = false;
    int status = kNotSubmitted;
    QString idType = QStringLiteral("id_card"); // "id_card" or "passport"
    QString realName;
    QString idNumber;
    QString rejectReason;

    bool operator==(const RealNameInfo &) const = default;

    // "required" counts only as the JSON boolean true (a text "true" is false); a numeric "status"
    // is truncated to an integer. A present value of another type makes the record unreadable.
    static std::optional<RealNameInfo> fromJson(const Json &json);
};

} // namespace nimbrel
