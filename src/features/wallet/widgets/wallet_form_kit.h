#pragma once

// Pieces the top-up and withdraw pages share: the white cards of their forms, text filters, the
// coloured method tile, the method picker sheet, the success dialog, network pictures and the
// full-window picture preview.
//
//   field->setValidator(new TextFilterValidator(&leadingAmountText, field));
//   const int picked = co_await showWalletPicker(this, u"rechargeMethodPicker"_s, title, rows);
//   co_await showWalletSuccess(this, u"rechargeSuccess"_s, tr(u"wa_recharge_submitted"_s), text);

#include "features/wallet/widgets/wallet_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QString>
#include <QValidator>

#include <QCoroTask>

#include <functional>

class QLabel;
class QPainter;
class QPushButton;

namespace nimbrel {

// Keeps of every edit (typed or pasted) what `filter` keeps of the whole text.
class TextFilterValidator : public QValidator {
    Q_OBJECT
public:
    TextFilterValidator(std::function<QString(const QString &)> filter, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;

private:
    std::function<QString(const QString &)> m_filter;
};

// A rounded card in the theme's card colour; restyle() after a theme change.
class WalletFormCard : public QFrame {
    Q_OBJECT
public:
    explicit WalletFormCard(const QString &objectName, QWidget *parent = nullptr);
    void restyle();
};

// The full-width blue button of a form, paler while disabled.
void styleWalletSubmitButton(QPushButton *button);

// A small grey caption above a card.
QLabel *walletSectionLabel(const QString &objectName, QWidget *parent = nullptr);

// A white icon on a coloured rounded square (a tile of `box`).
void paintMethodTile(QPainter &painter, const QRectF &box, WalletIcon icon, const QColor &color);

struct WalletPickerRow {
    WalletIcon icon = WalletIcon::Card;
    QColor tile{}; // a coloured tile; invalid: the icon in the accent on a pale tint
    QString name{};
    QString detail{}; // a second line when not empty
    bool selected = false;
};

// A row of a method: its icon (a tile or a tinted square), name, second line and a trailing mark
// (a check when selected in a picker, an arrow on a selector). setRow() replaces what it shows.
class WalletChoiceRow : public QAbstractButton {
    Q_OBJECT
public:
    enum class Trailing { CheckWhenSelected, Chevron, ChevronDown };

    WalletChoiceRow(Trailing trailing, QWidget *parent = nullptr);
    void setRow(WalletPickerRow row);
    // A placeholder line in the secondary colour instead of a name (no method chosen).
    void setPlaceholder(WalletIcon icon, const QString &text);
    const WalletPickerRow &row() const { return m_row; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Trailing m_trailing;
    WalletPickerRow m_row;
    bool m_placeholder = false;
};

// A bottom sheet with a handle, the title and one row per entry; a tap gives a light haptic and
// closes it. The index tapped; -1 when it was dismissed.
QCoro::Task<int> showWalletPicker(QWidget *context, QString objectName, QString title,
                                  QList<WalletPickerRow> rows);

// The dialog after a submitted request: a green check, the title, a line of text and "done". A
// click outside leaves it open; returns when "done" closed it.
QCoro::Task<> showWalletSuccess(QWidget *context, QString objectName, QString title, QString text);

// A picture of the server, through the chat picture cache, scaled to fit `maxSide`; null when it
// cannot be fetched or read.
QCoro::Task<QImage> loadWalletPicture(QString url, int maxSide);

// The picture fitted over the window on black at 87 %; the wheel zooms it (down to half size), a
// click anywhere closes it.
void previewWalletPicture(QWidget *context, const QImage &picture);

} // namespace nimbrel
