#pragma once

// What the red-packet and transfer pages share: their messages, the refusal text of the wallet
// state holder, the question before a first pay password, the amount row, the balance chip and the
// visible-character limit of their text fields.
//
//   showWalletMessage(this, walletFailureText(wallet.state().error, tr(u"wa_transfer_failed"_s)));
//   co_await promptSetPayPassword(this, u"wa_set_pay_password_before_transfer"_s);

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <QCoroTask>

#include <optional>

class QLineEdit;

namespace nimbrel {

// A floating snack bar with a corner radius of 10 over the page's window.
void showWalletMessage(QWidget *page, const QString &text);

// The state holder's failure text, or `fallback` when it holds none (or an empty one).
QString walletFailureText(const std::optional<QString> &error, const QString &fallback);

// Asks to set a pay password first (`messageKey` says why); on yes, opens the set page, waits
// until it closes and loads the wallet again (visibly). Returns at once on no.
QCoro::Task<> promptSetPayPassword(QWidget *page, QString messageKey);

// Characters as the user sees them (a flag or a family emoji is one).
int visibleCharacterCount(const QString &text);
// Refuses an edit of `field` that would take it past `limit` visible characters.
void limitVisibleCharacters(QLineEdit *field, int limit);

// The tappable amount: "¥" in the accent and the confirmed text as typed, or a muted "0.00".
class WalletAmountRow : public QAbstractButton {
    Q_OBJECT
public:
    WalletAmountRow(QColor accent, QWidget *parent = nullptr);
    void setAmountText(const QString &text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_accent;
    QString m_text;
};

} // namespace nimbrel
