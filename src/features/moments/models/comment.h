#pragma once

#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace nimbrel {

// One comment on a moment.
struct Comment {
    QString id;
    QString userId;
    QString userName;
    std::optional<QString> userAvatar; // absolute when not empty
    QString content;
    qint64 likeCount = 0;
    QDateTime createdAt; // local time; now when the server sent none

    // Read as a moment is (moment_json.h): a present value of the wrong type fails the record.
    static std::optional<Comment> fromJson(const Json &object, QString *error = nullptr);
    // As a moment's, without weeks.
    QString timeAgo() const;

    bool operator==(const Comment &) const = default;
};

} // namespace nimbrel
