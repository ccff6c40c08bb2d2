#pragma once

// The kind of a message, as every screen and state holder names it, and one table that says, per
// kind, what the server and the local store call it and how the screens show it:
//
//   const MessageKindInfo &info = messageKindInfo(item->type);
//   info.bubble;                       // what draws it in a conversation
//   info.listPreview.key;              // the conversation list's label ("ch_preview_photo"), or none
//
//   f.type = messageKindFromWire(message.type);          // a server message
//   const auto code = wireCodeOf(MessageItemType::Image); // what the send call names it
//
// The server and the store keep their own numeric codes (the store's bytes and the wire never
// change); they meet the kind only here. A new kind is a row of the table, the codes its readers
// know it by, and what its bubble draws.

#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace nimbrel {

namespace storage {
enum class MsgType : quint8;
enum class MessageType : quint8;
} // namespace storage

// The kinds of message, in this order (the first 15 positions are those of the store's kinds).
enum class MessageItemType : quint8 {
    Text,
    Image,
    Video,
    Audio,
    Voice,
    File,
    Sticker,
    Gif,
    Location,
    Contact,
    Poll,
    System,
    Call,
    RedPacket,
    Transfer,
    Album,
};
inline constexpr int kMessageItemTypeCount = int(MessageItemType::Album) + 1;

// What the conversation's bubble draws for a message. Emoji is a text bubble whose text holds
// emoji only (decided by the text, never by the kind); an album whose items do not read is drawn
// as a picture.
enum class BubbleKind : quint8 {
    Text,
    Emoji,
    Contact,
    Call,
    Sticker,
    Image,
    Wallet,
    Video,
    Album,
    Voice,
    File
};

// What names a message in a quote or the pinned bar, after the kind's own label.
enum class NamedBy : quint8 {
    Label,       // the label alone
    Content,     // the trimmed text, else the label
    FileName,    // the file's name, else the label
    ContactName, // the card's name, else the label
};

struct KindLabel {
    const char16_t *key = nullptr; // a translation key; with `verbatim`, the text itself
    NamedBy namedBy = NamedBy::Label;
    const char16_t *icon = nullptr; // drawn before the label, followed by a space; none when null
    bool verbatim = false;
};

// Which address of a quoted message its thumbnail shows.
enum class QuoteThumb : quint8 {
    None,
    Picture, // the local copy, else the thumbnail, else the picture
    Poster,  // the thumbnail only (a video's poster)
    Sticker, // the thumbnail, else the local copy, else the sticker; never an animated one
};

struct MessageKindInfo {
    MessageItemType kind;
    BubbleKind bubble;
    KindLabel listPreview; // the conversation list's row of a last message; no key: its text alone
    KindLabel quote;       // a reply's quote
    KindLabel pinned;      // the pinned-message bar
    QuoteThumb quoteThumb;
    // The proposed name of a saved copy: prefix, time in milliseconds, extension. A kind that saves
    // under its file name uses it when it has one.
    const char16_t *savePrefix;
    const char16_t *saveExtension;
    bool savesUnderFileName;
};

const MessageKindInfo &messageKindInfo(MessageItemType kind);

// The words of a label for one message, in the interface language: the icon and a space when the
// label has one, then the message's name (see NamedBy) or the label.
QString labelText(const KindLabel &label, const QString &content, const std::optional<QString> &fileName = {},
                  const std::optional<QString> &contactName = {});

// Wire codes (the server's messages and the send call). Codes no kind claims are text.
MessageItemType messageKindFromWire(qint64 code);
// None for kinds that never travel (they come from stored records of an older client only).
std::optional<qint64> wireCodeOf(MessageItemType kind);
// The conversation list's reading of a last message's code: as a message, except that the old
// location codes (6 and 7), which a message shows as its text, still name a location.
MessageItemType lastMessageKindFromWire(qint64 code);

// The message record's kind. An album is stored as a picture whose text is the album; the store's
// reader turns it back (messageModelToItem).
MessageItemType messageKindFromStore(storage::MsgType code);
storage::MsgType storedMsgTypeOf(MessageItemType kind);

// The conversation row's kind of its last message. The row's codes cover fewer kinds; the others
// are stored as text.
MessageItemType lastMessageKindFromStore(storage::MessageType code);
storage::MessageType storedLastMessageTypeOf(MessageItemType kind);

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::MessageItemType)
Q_DECLARE_METATYPE(nimbrel::BubbleKind)
