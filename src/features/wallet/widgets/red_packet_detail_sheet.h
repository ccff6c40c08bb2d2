#pragma once

// The sheet a red-packet card opens: who sent it, the greeting and, in the middle, what the user can
// do or did: the amount claimed, the amount sent (the sender), "all claimed", "expired", or the
// button that claims it. It fetches the packet when it opens, and again when a claim is refused as
// already claimed or all taken. A successful claim drops the packet from WalletStatusCache and
// raises the wallet refresh signal, so every card asks anew. Replies that come after the sheet was
// closed change nothing.
//
//   pushWalletSheet(card, new RedPacketDetailSheet(record, message->isMe, message->senderAvatar));

#include "features/wallet/models/red_packet_info.h"

#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;

namespace nimbrel {

class AvatarWidget;
class SheetCloseButton;
class SheetDivider;

class RedPacketDetailSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeightShare = 0.70;

    RedPacketDetailSheet(RedPacketInfo info, bool isMe, std::optional<QString> senderAvatar,
                         QWidget *parent = nullptr);

    // What the middle of the sheet shows.
    enum class Middle { Claimed, SentOut, AllClaimed, Expired, OpenButton };
    Q_ENUM(Middle)

    Middle middle() const;
    bool isClaimed() const { return m_claimed; }
    bool isClaiming() const { return m_claiming; }
    Decimal claimedAmount() const { return m_claimedAmount; }
    const std::optional<QString> &errorText() const { return m_error; }
    const std::optional<RedPacketInfo> &fetched() const { return m_fetched; }
    // The amount line of the middle ("¥8.88"), empty when none is shown.
    QString amountText() const;

    // The open button's action.
    void claim();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class OpenButton;
    class DetailsPanel;

    QCoro::Task<> fetchDetail();
    QCoro::Task<> claimTask();
    void refresh();
    void restyle();
    const RedPacketInfo &current() const { return m_fetched ? *m_fetched : m_info; }

    RedPacketInfo m_info;
    bool m_isMe;
    std::optional<QString> m_senderAvatar;
    bool m_claimed = false;
    bool m_claiming = false;
    Decimal m_claimedAmount{};
    std::optional<QString> m_error;
    std::optional<RedPacketInfo> m_fetched;

    SheetCloseButton *m_close;
    AvatarWidget *m_avatar;
    QLabel *m_title;
    QLabel *m_greeting;
    QLabel *m_amount;
    QLabel *m_caption;
    QLabel *m_state;
    OpenButton *m_open;
    QLabel *m_errorLabel;
    DetailsPanel *m_details;
};

} // namespace nimbrel
