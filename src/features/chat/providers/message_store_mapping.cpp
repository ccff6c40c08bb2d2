/*
 * Translates list items into store records and back, repairing on the way back what the store's
 * narrower set of kinds cannot express. Writing copies field by field, while reading starts from
 * the item's own conversion and then corrects its type and status. The two corrections are
 * independent, so one record can receive both. Whether an item may be stored is a separate
 * question that the writing function does not ask, so callers have to check it first.
 */
#include "features/chat/providers/message_store_mapping.h"

#include "core/services/storage/models/message_model.h"
#include "core/utils/json.h"
#include "features/chat/utils/album_content.h"

#include <array>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

using storage::MessageModel;
using storage::MsgStatus;

// The store's states are the first positions of the items' own.
static_assert(int(MsgStatus::Failed) == int(MessageStatus::Failed) &&
              storage::kMsgStatusCount == int(MessageStatus::Failed) + 1);

// Ids of the wallet entries the user's own red-packet and transfer sends make. Only these may turn
// from stored text into a wallet card: a peer's text that happens to be JSON stays text.
constexpr std::array kOwnWalletIdPrefixes = {u"rp:", u"tf:", u"local_rp_", u"local_tf_"};

// Looks at the id alone; whether the content really is a wallet record is decided in walletKindOf.
bool isOwnWalletEntry(const QString &id)
{
    return std::any_of(kOwnWalletIdPrefixes.begin(), kOwnWalletIdPrefixes.end(),
                       [&id](const char16_t *prefix) { return id.startsWith(QStringView(prefix)); });
}

// No reactions are stored as no value, not as an empty JSON array.
std::optional<QString> reactionsText(const MessageItem &item)
{
    const MessageItem::Reactions &reactions = item.reactionList();
    if (reactions.isEmpty()) {
        return std::nullopt;
    }
    Json list = Json::array();
    for (const MessageReaction &reaction : reactions) {
        list.push_back(reaction.toJson());
    }
    return dumpJsonText(list);
}

// The wallet kind of an own entry stored as text, if its content says so.
std::optional<MessageItemType> walletKindOf(const MessageItem &item)
{
    if (!isOwnWalletEntry(item->id) || !item->content.startsWith(u'{')) {
        return std::nullopt;
    }
    const std::optional<Json> json = parseJson(item->content.toUtf8());
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    // The red packet is tested first, so a record with both "total_amount" and the two transfer
    // keys counts as a red packet. An object that fits neither stays text.
    if (json->contains("total_amount") || json->contains("red_packet_id")) {
        return MessageItemType::RedPacket;
    }
    if (json->contains("receiver_id") && json->contains("amount")) {
        return MessageItemType::Transfer;
    }
    return std::nullopt;
}

// An album that decodes but has no items is not accepted, so such a record stays a picture.
bool isAlbumText(const QString &content)
{
    if (!content.startsWith(u'{')) {
        return false;
    }
    const std::optional<AlbumContent> album = AlbumContent::tryDecode(content);
    return album && !album->items.isEmpty();
}

} // namespace

// An album that is still sending or has failed is kept out; items of other types pass in any
// state.
bool isStorable(const MessageItem &item)
{
    if (item->type != MessageItemType::Album) {
        return true;
    }
    const MessageStatus status = item->status;
    return status == MessageStatus::Sent || status == MessageStatus::Delivered ||
           status == MessageStatus::Read;
}

MessageModel buildMessageModel(const MessageItem &item)
{
    const MessageItem::Fields &f = *item;
    // The record starts uninitialised, so each field has to be assigned below, including those
    // without a value. A field added to the record needs a line here, or it may hold garbage.
    MessageModel m(Qt::Uninitialized);
    m.id = f.id;
    m.clientMsgId = f.clientMsgId;
    m.chatId = f.chatId;
    m.senderId = f.senderId;
    m.senderName = f.senderName;
    m.senderAvatar = f.senderAvatar;
    m.senderNicknameColor = f.senderNicknameColor;
    m.senderEmojiAvatar = f.senderEmojiAvatar;
    m.type = storedMsgTypeOf(f.type);
    m.content = f.content;
    m.seq = f.seq;
    m.localPath = f.localPath;
    m.remoteUrl = f.mediaUrl;
    m.thumbnail = f.thumbnail;
    m.mediaWidth = f.width;
    m.mediaHeight = f.height;
    m.mediaSize = f.mediaSize;
    m.mediaDuration = f.duration;
    m.fileName = f.fileName;
    m.isOutgoing = f.isMe;
    // Converts by position, which is right only while the two enums agree as asserted at the top
    // of the file.
    m.status = MsgStatus(quint8(f.status));
    m.isRead = f.isRead;
    if (f.replyTo) {
        m.replyToId = f.replyTo->msgId;
        m.replyToPreview = f.replyTo->content;
    } else {
        m.replyToId = std::nullopt;
        m.replyToPreview = std::nullopt;
    }
    m.forwardFrom = std::nullopt;
    m.reactions = reactionsText(item);
    m.contactUserId = f.contactUserId;
    m.contactName = f.contactName;
    m.contactAvatar = f.contactAvatar;
    m.contactUsername = f.contactUsername;
    m.createdAt = f.createdAt;
    m.editedAt = f.editedAt;
    m.isDeleted = f.isDeleted;
    return m;
}

MessageItem messageModelToItem(const MessageModel &model)
{
    MessageItem item = MessageItem::fromMessageModel(model);
    MessageItem::Changes corrections;
    bool corrected = false;
    if (item->type == MessageItemType::Text) {
        // For example, a text with id "tf:42" and content {"receiver_id":"u7","amount":5} becomes
        // a transfer; the same content under another kind of id stays text.
        if (const std::optional<MessageItemType> wallet = walletKindOf(item)) {
            corrections.type = wallet;
            corrected = true;
        }
    } else if (item->type == MessageItemType::Image && isAlbumText(item->content)) {
        // Undoes the storing of albums as pictures. An ordinary picture fails the album test and
        // keeps its type.
        corrections.type = MessageItemType::Album;
        corrected = true;
    }
    if (item->status == MessageStatus::Sending) {
        corrections.status = MessageStatus::Failed;
        corrected = true;
    }
    // A copy is made only when something was corrected.
    return corrected ? item.copyWith(std::move(corrections)) : item;
}

} // namespace nimbrel
