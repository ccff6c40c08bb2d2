#pragma once

#include "core/utils/json_fwd.h"

#include <QString>

#include <optional>

namespace nimbrel {

// A hot topic of the feed.
struct Topic {
    QString id; // any JSON value as text
    QString name;
    qint64 postCount = 0;
    bool isHot = false;

    static std::optional<Topic> fromJson(const Json &object, QString *error = nullptr);

    bool operator==(const Topic &) const = default;
};

} // namespace nimbrel
