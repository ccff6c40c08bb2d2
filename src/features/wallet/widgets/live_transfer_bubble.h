#pragma once

// The live card of a transfer message (see LiveWalletBubble): the wallet's card face for the record
// shown, and the detail sheet on a tap.
//
//   auto *card = LiveTransferBubble::forMessage(item);   // the record in the message, or a fallback

#include "features/wallet/models/transfer_info.h"
#include "features/wallet/widgets/live_wallet_bubble.h"

namespace nimbrel {

class MessageItem;
class TransferBubble;

class LiveTransferBubble : public LiveWalletBubble {
    Q_OBJECT
public:
    LiveTransferBubble(const TransferInfo &parsed, bool isMe, QWidget *parent = nullptr);

    static LiveTransferBubble *forMessage(const MessageItem &item, QWidget *parent = nullptr);
    // The record a transfer message carries: its JSON text when it reads as one, else a fallback (a
    // pending transfer of 0 under the message's id and sender).
    static TransferInfo recordOf(const MessageItem &item);

    TransferInfo shownRecord() const;
    TransferBubble *cardFace() const;

protected:
    void showRecord(const QString &json) override;
    ModalRoute *openSheet() override;
};

} // namespace nimbrel
