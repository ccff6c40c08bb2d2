#pragma once

// The hits of the search inside one conversation ("/chat/<id>/search"): a lighter shape than
// Message that keeps the content as the raw JSON object. Read only.

#include "core/utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace nimbrel::wire {

struct SearchMessageItem {
    QString id{};
    QString senderId{};
    std::optional<QString> senderName{};
    std::optional<QString> senderAvatar{}; // kept as sent
    Json content = Json::object();         // as received; an empty object when not sent
    QDateTime createdAt{};                 // the moment of reading when the server sent none

    static std::optional<SearchMessageItem> fromJson(const Json &object, QString *error = nullptr);

    // The content's "text"; empty when it has none.
    QString text() const;

    bool operator==(const SearchMessageItem &) const = default;
};

struct SearchMessageResult {
    QList<SearchMessageItem> list{};

    static std::optional<SearchMessageResult> fromJson(const Json &object, QString *error = nullptr);
    bool operator==(const SearchMessageResult &) const = default;
};

} // namespace nimbrel::wire
