#pragma once

// The sheet a transfer card opens: the amount, who sent it to whom, its state, remark, time and id,
// and for the recipient of a pending transfer the buttons that return or accept it. It fetches the
// transfer when it opens, and again when an accept is refused as already settled ("已..."). A
// successful accept or return drops the transfer from WalletStatusCache and raises the wallet
// refresh signal. Replies that come after the sheet was closed change nothing.
//
//   pushWalletSheet(card, new TransferDetailSheet(record, message->isMe));

#include "features/wallet/models/transfer_info.h"

#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;

namespace nimbrel {

class SheetCloseButton;
class SheetDivider;
class SheetPillButton;

class TransferDetailSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeightShare = 0.65;
    static constexpr qsizetype kShownIdLength = 16;

    TransferDetailSheet(TransferInfo info, bool isMe, QWidget *parent = nullptr);

    bool isAccepted() const { return m_accepted; }
    bool isReturned() const { return m_returned; }
    bool isBusy() const { return m_busy; }
    // Neither accepted nor returned, and the record shown is pending.
    bool canAct() const;
    const std::optional<QString> &errorText() const { return m_error; }
    const std::optional<TransferInfo> &fetched() const { return m_fetched; }
    QString statusText() const;
    QColor statusColor() const;

    // An id as the sheet shows it: longer than 16 characters, its first 16 and "...".
    static QString shownId(const QString &id);

    void accept();
    void reject();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Action { Accept, Reject };

    QCoro::Task<> fetchDetail();
    QCoro::Task<> act(Action action);
    void refresh();
    const TransferInfo &current() const { return m_fetched ? *m_fetched : m_info; }

    TransferInfo m_info;
    bool m_isMe;
    bool m_accepted;
    bool m_returned;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<TransferInfo> m_fetched;

    QWidget *m_header;
    SheetCloseButton *m_close;
    QLabel *m_amount;
    QLabel *m_parties;
    QList<QLabel *> m_rowLabels;
    QList<SheetDivider *> m_dividers;
    QLabel *m_status;
    QWidget *m_remarkRow;
    QLabel *m_remark;
    QLabel *m_time;
    QLabel *m_id;
    QLabel *m_errorLabel;
    QWidget *m_actions;
    SheetPillButton *m_returnButton;
    SheetPillButton *m_acceptButton;
    QWidget *m_receivedStrip;
    QLabel *m_receivedText;
};

} // namespace nimbrel
