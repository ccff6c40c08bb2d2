#pragma once

// A red packet for the conversation that is open: one packet for the peer of a one-to-one
// conversation, or, in a group, a number of packets of random or fixed shares. The amount is the
// packet's total and comes from the keypad sheet; the greeting holds up to 20 characters. Sending
// asks for the pay password (or first offers to set one) and closes the page with the packet the
// server made:
//
//   auto *page = new SendRedPacketPage(chatId, peerName, peerAvatar, false);
//   ... when the page has left the stack: page->result()

#include "features/wallet/models/red_packet_info.h"
#include "features/wallet/pages/wallet_payment_page.h"

#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace nimbrel {

class SendRedPacketPage : public WalletPaymentPage {
    Q_OBJECT
public:
    static constexpr int kGreetingLimit = 20;

    SendRedPacketPage(QString chatId, QString name, std::optional<QString> avatar, bool isGroup,
                      QWidget *parent = nullptr);

    const QString &chatId() const { return m_chatId; }
    const QString &name() const { return m_name; }
    const std::optional<QString> &avatar() const { return m_avatar; }
    bool isGroup() const { return m_isGroup; }
    bool isLucky() const { return m_lucky; }
    void setLucky(bool lucky);
    // The number of packets: the count typed, 1 when it does not read.
    qint64 count() const;
    // The packet sent, once the page closes after a successful send.
    const std::optional<RedPacketInfo> &result() const { return m_result; }

protected:
    std::optional<QString> ownRefusal() const override;
    QString sheetTitle() const override;
    QString sheetSubtitle() const override;
    QString buttonText() const override;
    QCoro::Task<bool> pay(QString pin) override;
    QString failureKey() const override;
    QString failureWithErrorKey() const override;

private:
    QString m_chatId;
    QString m_name;
    std::optional<QString> m_avatar;
    bool m_isGroup;
    bool m_lucky = true;
    std::optional<RedPacketInfo> m_result;
    QLineEdit *m_count = nullptr;
    QPushButton *m_luckyChip = nullptr;
    QPushButton *m_normalChip = nullptr;
    QLineEdit *m_greeting;
};

} // namespace nimbrel
