#pragma once

// One request to join a group or channel, as the review list of "/chat/<id>/join-requests" gives
// it. Read only.

#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace nimbrel::wire {

struct JoinRequest {
    QString id{};
    QString userId{};
    QString nickname{};
    std::optional<QString> username{};
    std::optional<QString> avatar{}; // kept as sent
    QDateTime createdAt{};           // the moment of reading when the server sent none

    static std::optional<JoinRequest> fromJson(const Json &object, QString *error = nullptr);
    bool operator==(const JoinRequest &) const = default;
};

} // namespace nimbrel::wire
