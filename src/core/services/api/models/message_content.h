#pragma once

// The body of a message as it travels to and from the server, with its attachments. Senders build
// these directly from their fields; fromJson reads them back (see wire_reader.h for the rules) and
// toJson writes the keys in the order the server expects.

#include "core/utils/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace nimbrel::wire {

// One image or video.
struct MediaInfo {
    QString url{};                      // the stored file's address as the upload returned it
    std::optional<QString> thumbnail{}; // a video's poster image
    std::optional<qint64> width{};      // pixels
    std::optional<qint64> height{};     // pixels
    std::optional<qint64> duration{};   // milliseconds (videos)
    qint64 size = 0;                    // bytes
    QString mimeType{};

    static std::optional<MediaInfo> fromJson(const Json &object, QString *error = nullptr);
    Json toJson() const;
    bool operator==(const MediaInfo &) const = default;
};

struct FileInfo {
    QString url{};
    QString name{};
    qint64 size = 0; // bytes
    QString mimeType{};

    static std::optional<FileInfo> fromJson(const Json &object, QString *error = nullptr);
    Json toJson() const;
    bool operator==(const FileInfo &) const = default;
};

struct VoiceInfo {
    QString url{};
    qint64 duration = 0; // milliseconds
    qint64 size = 0;     // bytes

    static std::optional<VoiceInfo> fromJson(const Json &object, QString *error = nullptr);
    Json toJson() const;
    bool operator==(const VoiceInfo &) const = default;
};

// The catalogue's numeric pack and sticker ids travel as their decimal texts.
struct StickerContent {
    QString packId{};
    QString stickerId{};
    QString url{};
    QString emoji{};
    QString name{};
    QString format{};

    static std::optional<StickerContent> fromJson(const Json &object, QString *error = nullptr);
    Json toJson() const;
    bool operator==(const StickerContent &) const = default;
};

// A user's card.
struct ContactCardInfo {
    QString userId{};
    QString nickname{};
    std::optional<QString> username{};
    std::optional<QString> avatar{}; // kept as sent
    std::optional<QString> bio{};
    std::optional<QString> nicknameColor{};
    std::optional<QString> emojiAvatar{};

    static std::optional<ContactCardInfo> fromJson(const Json &object, QString *error = nullptr);
    Json toJson() const;
    bool operator==(const ContactCardInfo &) const = default;
};

// Which fields are set depends on the message type (see WireMessageType).
struct MessageContent {
    std::optional<QString> text{};
    std::optional<MediaInfo> media{};
    std::optional<QList<MediaInfo>> medias{}; // an album, in order
    std::optional<VoiceInfo> voice{};
    std::optional<FileInfo> file{};
    std::optional<ContactCardInfo> contact{};
    std::optional<StickerContent> sticker{};

    // A "sticker" that is not an object is ignored rather than failing the content: older senders
    // put other values there.
    static std::optional<MessageContent> fromJson(const Json &object, QString *error = nullptr);
    // Only the fields that are set; an empty text counts as set.
    Json toJson() const;
    bool operator==(const MessageContent &) const = default;
};

} // namespace nimbrel::wire
