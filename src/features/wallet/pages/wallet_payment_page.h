#pragma once

// What the red-packet and transfer pages have in common: the coloured bar, the header with the
// other party and the balance, the amount taken on the keypad sheet, the send button, and the
// steps of a payment (amount, the page's own checks, balance, a pay password that exists, the pay
// sheet, the wallet state holder). A page adds its rows and says how it pays:
//
//   class TransferPage : public WalletPaymentPage {
//       QCoro::Task<bool> pay(QString pin) override;   // true: the page closes with its record
//   };

#include "core/state/watch.h"
#include "core/utils/decimal.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace nimbrel {

class ProgressSpinner;
class WalletAmountRow;
class WalletNotifier;

class WalletPaymentPage : public QWidget {
    Q_OBJECT
public:
    ~WalletPaymentPage() override;

    // The confirmed amount as typed, and its value (0 when it does not read).
    const QString &amountText() const { return m_amountText; }
    Decimal amount() const;
    bool isLoading() const { return m_loading; }
    bool canSend() const;

    // Opens the amount sheet; confirming it sets the amount.
    void editAmount();
    // What confirming the amount sheet does.
    void setAmountText(const QString &text);
    // What the send button does.
    void send();

protected:
    struct Setup {
        QString objectName;
        QColor accent;
        QString titleKey;
        QString partyLabelKey;
        QString partyName;
        std::optional<QString> avatar;
        QString avatarId;
        int avatarSize = 44;
        QString amountLabelKey;
        QString promptKey; // why a pay password is needed
    };

    WalletPaymentPage(Setup setup, QWidget *parent);

    // The rows below the amount, each under a thin divider.
    void addRow(QWidget *row);
    // Labels and texts that follow the page's fields.
    void refresh();
    // Called once by the page at the end of its constructor: the theme and the texts from now on.
    void finishSetup();

    // A refusal of the page's own before the balance is looked at.
    virtual std::optional<QString> ownRefusal() const { return std::nullopt; }
    virtual QString sheetTitle() const = 0;
    virtual QString sheetSubtitle() const = 0;
    virtual QString buttonText() const = 0;
    // The state holder's call: true when it made the record (kept by the page).
    virtual QCoro::Task<bool> pay(QString pin) = 0;
    // The message when the holder failed without a text, and the one for a call that threw.
    virtual QString failureKey() const = 0;
    virtual QString failureWithErrorKey() const = 0;

    void showEvent(QShowEvent *event) override;

    WalletNotifier *wallet() const;
    // Whether the page still stands in its navigator's stack (a popped page waits to be deleted).
    bool isStillShown() const;

private:
    QCoro::Task<> runSend();
    QCoro::Task<> runEditAmount();
    void close();
    void applyTheme();

    Setup m_setup;
    Watch<WalletNotifier> m_wallet;
    QString m_amountText;
    bool m_loading = false;
    bool m_started = false;
    QWidget *m_bar;
    QLabel *m_barTitle;
    QLabel *m_balanceChip;
    QVBoxLayout *m_rows;
    WalletAmountRow *m_amountRow;
    QPushButton *m_sendButton;
    ProgressSpinner *m_sendSpinner;
};

} // namespace nimbrel
