/*
 * Decodes a transfer message into a record, hands it to the base class as JSON and shows it in a
 * TransferBubble. A tap on the face runs the base's tap, which calls back into openSheet here; a
 * newer record arrives through showRecord. Both read the base's current text, not the record given
 * at construction.
 */
#include "features/wallet/widgets/live_transfer_bubble.h"

#include "core/utils/json.h"
#include "core/utils/log.h"
#include "features/chat/providers/message_item.h"
#include "features/wallet/widgets/transfer_bubble.h"
#include "features/wallet/widgets/transfer_detail_sheet.h"
#include "features/wallet/widgets/wallet_sheet_kit.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

LiveTransferBubble::LiveTransferBubble(const TransferInfo &parsed, bool isMe, QWidget *parent)
    : LiveWalletBubble(WalletRecordKind::Transfer, dumpJsonText(parsed.toJson()), parsed.id, isMe, parent)
{
    auto *card = new TransferBubble(parsed, isMe, [this] { tap(); });
    setFace(card);
    // Comes last because the start can call showRecord before it returns, and that needs the face.
    begin();
}

LiveTransferBubble *LiveTransferBubble::forMessage(const MessageItem &item, QWidget *parent)
{
    return new LiveTransferBubble(recordOf(item), item->isMe, parent);
}

TransferInfo LiveTransferBubble::recordOf(const MessageItem &item)
{
    QString why = u"not a JSON object"_s;
    if (item->content.startsWith(u'{')) {
        if (const std::optional<Json> json = parseJson(item->content.toUtf8())) {
            if (std::optional<TransferInfo> info = TransferInfo::fromJson(*json, &why)) {
                return *info;
            }
        }
    }
    log(u"Transfer", u"Parse error: "_s + why);
    TransferInfo fallback;
    fallback.id = item->id;
    fallback.senderId = item->senderId;
    fallback.createdAt = WalletTime::fromDateTime(item->createdAt);
    return fallback;
}

TransferInfo LiveTransferBubble::shownRecord() const
{
    const std::optional<Json> json = parseJson(shownJson().toUtf8());
    std::optional<TransferInfo> info = json ? TransferInfo::fromJson(*json) : std::nullopt;
    // Text that does not decode gives a default record, so callers need no empty case.
    return info.value_or(TransferInfo{});
}

TransferBubble *LiveTransferBubble::cardFace() const
{
    return static_cast<TransferBubble *>(face());
}

void LiveTransferBubble::showRecord(const QString &)
{
    // The argument goes unused: the base stores the text before it calls this, so shownRecord
    // already decodes the new one.
    cardFace()->setInfo(shownRecord());
}

ModalRoute *LiveTransferBubble::openSheet()
{
    return pushWalletSheet(this, new TransferDetailSheet(shownRecord(), isMe()));
}

} // namespace nimbrel
