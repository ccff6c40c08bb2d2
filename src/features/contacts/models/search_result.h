#pragma once

// One user, group or channel found by the new-contact search ("/user/search-all").

#include "core/utils/json_fwd.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace nimbrel {

struct SearchResult {
    QString id;
    QString name;
    std::optional<QString> username = std::nullopt;
    std::optional<QString> avatar = std::nullopt; // absolute address; "" for none
    std::optional<QString> bio = std::nullopt;
    QString type = QStringLiteral("user"); // "user", "group", "channel" (or a kind this client does not know)
    qint64 memberCount = 0;

    bool isUser() const { return type == u"user"; }
    bool isGroup() const { return type == u"group"; }
    bool isChannel() const { return type == u"channel"; }

    // A value of another type than the table's (an "id" that is a number) fails the whole result.
    static std::optional<SearchResult> fromJson(const Json &object, QString *error = nullptr);

    bool operator==(const SearchResult &) const = default;
};

} // namespace nimbrel
