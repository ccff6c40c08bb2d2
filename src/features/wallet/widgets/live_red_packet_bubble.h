#pragma once

// The live card of a red-packet message (see LiveWalletBubble): the wallet's card face for the
// record shown, and the detail sheet on a tap.
//
//   auto *card = LiveRedPacketBubble::forMessage(item);   // the record in the message, or a fallback

#include "features/wallet/models/red_packet_info.h"
#include "features/wallet/widgets/live_wallet_bubble.h"

#include <optional>

namespace nimbrel {

class MessageItem;
class RedPacketBubble;

class LiveRedPacketBubble : public LiveWalletBubble {
    Q_OBJECT
public:
    LiveRedPacketBubble(const RedPacketInfo &parsed, bool isMe, std::optional<QString> senderAvatar,
                        QWidget *parent = nullptr);

    static LiveRedPacketBubble *forMessage(const MessageItem &item, QWidget *parent = nullptr);
    // The record a red-packet message carries: its JSON text when it reads as one, else a fallback
    // (an active packet of 0 with the default greeting, under the message's id and sender).
    static RedPacketInfo recordOf(const MessageItem &item);

    RedPacketInfo shownRecord() const;
    RedPacketBubble *cardFace() const;

protected:
    void showRecord(const QString &json) override;
    ModalRoute *openSheet() override;

private:
    std::optional<QString> m_senderAvatar;
};

} // namespace nimbrel
