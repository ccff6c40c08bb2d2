#pragma once

// The shared-media lists of a conversation ("/message/media") and their counts
// ("/message/media/count"). Items keep the message's content as the raw JSON object; the getters
// pick addresses, names, sizes and durations out of it, trying the nested attachment ("media",
// "file", "voice") first and the content's own keys after it. Read only.

#include "core/utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace nimbrel::wire {

// The kinds of shared items, as the "type" query of ChatService::getChatMedia names them.
namespace ChatMediaKind {
inline const QString kMedia = QStringLiteral("media"); // photos and videos
inline const QString kFile = QStringLiteral("file");
inline const QString kLink = QStringLiteral("link");
inline const QString kVoice = QStringLiteral("voice");
} // namespace ChatMediaKind

struct ChatMediaCounts {
    qint64 media = 0;
    qint64 file = 0;
    qint64 link = 0;
    qint64 voice = 0;

    static std::optional<ChatMediaCounts> fromJson(const Json &object, QString *error = nullptr);
    bool operator==(const ChatMediaCounts &) const = default;
};

// Each getter is computed from `content` on every call. A value of an unexpected JSON type (a
// "media" that is not an object, a "url" that is not a text) gives none rather than failing.
struct ChatMediaItem {
    QString id{};
    std::optional<QString> senderName{};
    qint64 type = 1;               // a WireMessageType code
    Json content = Json::object(); // as received; an empty object when not sent
    QDateTime createdAt{};         // the moment of reading when the server sent none

    static std::optional<ChatMediaItem> fromJson(const Json &object, QString *error = nullptr);

    // Absolute addresses on the API host.
    std::optional<QString> mediaUrl() const;
    std::optional<QString> thumbnailUrl() const;
    std::optional<QString> fileUrl() const;
    std::optional<QString> voiceUrl() const;

    std::optional<QString> fileName() const;
    std::optional<qint64> fileSize() const; // bytes
    std::optional<qint64> duration() const; // milliseconds
    std::optional<QString> text() const;

    bool operator==(const ChatMediaItem &) const = default;
};

struct ChatMediaResult {
    QList<ChatMediaItem> list{};
    qint64 total = 0; // all items of that kind

    static std::optional<ChatMediaResult> fromJson(const Json &object, QString *error = nullptr);
    bool operator==(const ChatMediaResult &) const = default;
};

} // namespace nimbrel::wire
