#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace nimbrel {

// Stored by position: text 0, image 1, video 2, file 3, voice 4.
enum class OfflineMessageType { Text = 0, Image = 1, Video = 2, File = 3, Voice = 4 };

// One message of the offline send queue. Its JSON form is also its stored form: the keys below in
// this order, absent values written as null.
struct OfflineMessage {
    QString id; // the local echo's id, sent as the client message id; also the queue key
    QString chatId;
    OfflineMessageType type = OfflineMessageType::Text;
    std::optional<QString> content;
    std::optional<QString> localPath;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> duration;
    std::optional<QString> fileName;
    QDateTime createdAt;            // local time of queueing
    std::optional<QString> ownerId; // the uuid of the user who sent it
    std::optional<Json> replyTo;    // the reply reference, kept unchanged
    int retryCount = 0;

    Json toJson() const;
    // Needs "id", "chatId" and "createdAt" as text and "type" as an integer from 0 to 4; the other
    // keys must have their types when present. None when anything fails.
    static std::optional<OfflineMessage> fromJson(const Json &json);

    bool operator==(const OfflineMessage &) const = default;
};

} // namespace nimbrel
