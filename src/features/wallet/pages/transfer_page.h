#pragma once

// Money to the peer of a one-to-one conversation. The amount comes from the keypad sheet, a
// remark of up to 50 characters is optional; sending asks for the pay password (or first offers to
// set one) and closes the page with the transfer the server made:
//
//   auto *page = new TransferPage(peerId, peerName, peerAvatar);
//   ... when the page has left the stack: page->result()

#include "features/wallet/models/transfer_info.h"
#include "features/wallet/pages/wallet_payment_page.h"

#include <QString>

#include <optional>

class QLineEdit;

namespace nimbrel {

class TransferPage : public WalletPaymentPage {
    Q_OBJECT
public:
    static constexpr int kRemarkLimit = 50;

    TransferPage(QString receiverId, QString name, std::optional<QString> avatar, QWidget *parent = nullptr);

    const QString &receiverId() const { return m_receiverId; }
    const QString &name() const { return m_name; }
    const std::optional<QString> &avatar() const { return m_avatar; }
    // The transfer made, once the page closes after a successful one.
    const std::optional<TransferInfo> &result() const { return m_result; }

protected:
    QString sheetTitle() const override;
    QString sheetSubtitle() const override;
    QString buttonText() const override;
    QCoro::Task<bool> pay(QString pin) override;
    QString failureKey() const override;
    QString failureWithErrorKey() const override;

private:
    QString m_receiverId;
    QString m_name;
    std::optional<QString> m_avatar;
    std::optional<TransferInfo> m_result;
    QLineEdit *m_remark;
};

} // namespace nimbrel
