/*
 * Ties each message kind to its display data, its wire code and its two stored codes in one
 * compile-time table that all the lookups read. From kind to code the kind's value is the row
 * index; from code to kind the rows are scanned and the first match wins, so row order matters
 * twice. Unclaimed codes and out-of-range kinds come out as text. Turning a label into words is
 * separate: it works on a label taken from a row and the message's own fields.
 */
#include "features/chat/utils/message_kind.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/models/message.h"
#include "core/services/storage/models/chat_model.h"
#include "core/services/storage/models/message_model.h"

#include <array>

namespace nimbrel {
namespace {

namespace Wire = wire::WireMessageType;
using storage::MessageType;
using storage::MsgType;
using K = MessageItemType;
using B = BubbleKind;
using N = NamedBy;
using T = QuoteThumb;

// The codes that the conversation list still reads as a location; a message with them is text.
constexpr qint64 kOldLocationCodes[] = {6, 7};

// Codes need not be unique within a column. Where rows share one, the way back from code to kind
// yields the earlier row, so storing a kind can lose it.
struct Row {
    MessageKindInfo info;
    std::optional<qint64> wire; // none: never on the wire
    MsgType stored;             // the message record's code
    MessageType storedLast;     // the conversation row's code of its last message
};

// For kinds without a quote label of their own: the trimmed text, or the translated "message" when
// that is blank.
constexpr KindLabel kQuoteDefault{u"message", N::Content};
constexpr KindLabel kPinDefault{u"message", N::Content};

// One row per kind, in the kinds' order:
//   {{kind, bubble, list preview, quote, pinned bar, quote thumbnail, save prefix, save extension,
//     saves under its file name}, wire code, message record code, conversation row code}
// clang-format off
constexpr std::array<Row, kMessageItemTypeCount> kRows{{
    {{K::Text, B::Text, {nullptr, N::Content}, kQuoteDefault, kPinDefault, T::None, u"file_", u"", false},
     Wire::kText, MsgType::Text, MessageType::Text},
    {{K::Image, B::Image, {u"ch_preview_photo"}, {u"photo", N::Content}, {u"photo", N::Label, u"📷"},
      T::Picture, u"image_", u".jpg", false},
     Wire::kImage, MsgType::Image, MessageType::Image},
    {{K::Video, B::Video, {u"ch_preview_video"}, {u"video", N::Content}, {u"video", N::Label, u"🎬"},
      T::Poster, u"video_", u".mp4", false},
     Wire::kVideo, MsgType::Video, MessageType::Video},
    {{K::Audio, B::Text, {nullptr, N::Content}, {u"cd_voice_message", N::Label}, {u"voice", N::Label, u"🎤"},
      T::None, u"file_", u"", false},
     std::nullopt, MsgType::Audio, MessageType::Audio},
    {{K::Voice, B::Voice, {u"ch_preview_voice"}, {u"cd_voice_message", N::Label}, {u"voice", N::Label, u"🎤"},
      T::None, u"voice_", u".m4a", false},
     Wire::kVoice, MsgType::Voice, MessageType::Voice},
    {{K::File, B::File, {u"ch_preview_file"}, {u"file", N::FileName}, {u"file", N::FileName, u"📎"},
      T::None, u"file_", u"", true},
     Wire::kFile, MsgType::File, MessageType::File},
    {{K::Sticker, B::Sticker, {u"ch_preview_sticker"}, {u"sticker", N::Content}, {u"sticker", N::Label},
      T::Sticker, u"file_", u"", false},
     Wire::kSticker, MsgType::Sticker, MessageType::Sticker},
    {{K::Gif, B::Text, {nullptr, N::Content}, {u"GIF", N::Label, nullptr, true}, {u"sticker", N::Label},
      T::Picture, u"file_", u"", false},
     std::nullopt, MsgType::Gif, MessageType::Text},
    {{K::Location, B::Text, {u"ch_preview_location"}, {u"cd_location", N::Label}, {u"cd_location", N::Label, u"📍"},
      T::None, u"file_", u"", false},
     std::nullopt, MsgType::Location, MessageType::Location},
    {{K::Contact, B::Contact, {u"ch_preview_contact_card"}, {u"cd_contact_card", N::Content},
      {u"cd_contact_card", N::ContactName, u"👤"}, T::None, u"file_", u"", false},
     Wire::kContactCard, MsgType::Contact, MessageType::Contact},
    {{K::Poll, B::Text, {nullptr, N::Content}, kQuoteDefault, kPinDefault, T::None, u"file_", u"", false},
     std::nullopt, MsgType::Poll, MessageType::Text},
    {{K::System, B::Text, {nullptr, N::Content}, kQuoteDefault, kPinDefault, T::None, u"file_", u"", false},
     Wire::kSystem, MsgType::System, MessageType::System},
    {{K::Call, B::Call, {u"ch_preview_call", N::Content}, kQuoteDefault, {u"call", N::Label, u"📞"},
      T::None, u"file_", u"", false},
     Wire::kCallRecord, MsgType::Call, MessageType::Call},
    {{K::RedPacket, B::Wallet, {u"ch_preview_red_packet"}, kQuoteDefault, {u"cd_red_packet", N::Label, u"🧧"},
      T::None, u"file_", u"", false},
     Wire::kRedPacket, MsgType::RedPacket, MessageType::Text},
    {{K::Transfer, B::Wallet, {u"ch_preview_transfer"}, kQuoteDefault, {u"cd_transfer", N::Label, u"💸"},
      T::None, u"file_", u"", false},
     Wire::kTransfer, MsgType::Transfer, MessageType::Text},
    {{K::Album, B::Album, {nullptr, N::Content}, {u"album", N::Label}, {u"album", N::Label, u"🖼"},
      T::None, u"file_", u"", false},
     Wire::kAlbum, MsgType::Image, MessageType::Text},
}};
// clang-format on

constexpr bool rowsInKindOrder()
{
    // Row lookups index by the kind's value, so two swapped rows would silently give each kind the
    // other's codes and labels. A forgotten row is caught too: the array's tail is zero-filled,
    // its kind reads as Text, and 0 does not match position 15.
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (std::size_t(kRows[i].info.kind) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInKindOrder(), "one row per kind, in the kinds' order");

// The first kind whose column holds the code; text when none does.
template <class Code, class Column> MessageItemType kindWith(Column Row::*column, const Code &code)
{
    for (const Row &row : kRows) {
        // On the wire column this compares an optional with a number, and an empty optional equals
        // no number, so kinds without a wire code are never found. On the message record column,
        // MsgType::Image stops at Image in position 1 and never reaches Album in position 15.
        if (row.*column == code) {
            return row.info.kind;
        }
    }
    return MessageItemType::Text;
}

const Row &messageKindRowOf(MessageItemType kind)
{
    const auto index = std::size_t(kind);
    // A value past the table, such as 16 cast to the enum, gets row 0, which is Text, instead of
    // reading out of bounds.
    return kRows[index < kRows.size() ? index : 0];
}

} // namespace

// The reference points into the constant table, so it stays valid for the whole run and may be
// kept.
const MessageKindInfo &messageKindInfo(MessageItemType kind)
{
    return messageKindRowOf(kind).info;
}

QString labelText(const KindLabel &label, const QString &content, const std::optional<QString> &fileName,
                  const std::optional<QString> &contactName)
{
    // The label is looked up only when the message supplies no name. A verbatim key, such as
    // "GIF", skips translation.
    const auto orLabel = [&label](const QString &name) {
        if (!name.isEmpty()) {
            return name;
        }
        const QString key = QString::fromUtf16(label.key);
        return label.verbatim ? key : nimbrel::tr(key);
    };
    QString words;
    switch (label.namedBy) {
    case NamedBy::Label:
        // The empty name forces the label, whatever text the message carries.
        words = orLabel({});
        break;
    case NamedBy::Content:
        // Trimmed first, so a text of spaces counts as none: for an image's quote " beach " gives
        // "beach" and "  " gives the translated "photo". File and contact names are taken as they
        // are.
        words = orLabel(content.trimmed());
        break;
    case NamedBy::FileName:
        // No name and an empty name are treated alike.
        words = orLabel(fileName.value_or(QString()));
        break;
    case NamedBy::ContactName:
        words = orLabel(contactName.value_or(QString()));
        break;
    }
    // The icon goes before a message's own name as well as before the label: a pinned file gives
    // "📎 report.pdf", or "📎" and the translated "file" when it has no name.
    return label.icon ? QString::fromUtf16(label.icon) + u' ' + words : words;
}

MessageItemType messageKindFromWire(qint64 code)
{
    return kindWith(&Row::wire, code);
}

std::optional<qint64> wireCodeOf(MessageItemType kind)
{
    // Empty for Audio, Gif, Location and Poll, so callers must handle a kind that has no code to
    // send.
    return messageKindRowOf(kind).wire;
}

MessageItemType lastMessageKindFromWire(qint64 code)
{
    // Tried before the table, because Location's row has no wire code and the table could never
    // answer with it. Code 6 returns Location here; a code outside the list is read as for a
    // message.
    for (const qint64 old : kOldLocationCodes) {
        if (code == old) {
            return MessageItemType::Location;
        }
    }
    return messageKindFromWire(code);
}

MessageItemType messageKindFromStore(storage::MsgType code)
{
    return kindWith(&Row::stored, code);
}

storage::MsgType storedMsgTypeOf(MessageItemType kind)
{
    // Image and Album both give MsgType::Image, so the code alone does not tell them apart later.
    return messageKindRowOf(kind).stored;
}

MessageItemType lastMessageKindFromStore(storage::MessageType code)
{
    // Gif, Poll, RedPacket, Transfer and Album share Text's code in this column, and Text's row
    // comes first, so each of them reads back as Text.
    return kindWith(&Row::storedLast, code);
}

storage::MessageType storedLastMessageTypeOf(MessageItemType kind)
{
    // Lossy for those five kinds: do not expect the reverse lookup to return the kind passed in.
    return messageKindRowOf(kind).storedLast;
}

} // namespace nimbrel
