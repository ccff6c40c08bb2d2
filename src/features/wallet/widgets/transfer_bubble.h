#pragma once

// The card face of a transfer: the amount, its state as seen by the sender or the recipient (or
// the remark while it waits), and a tap action.
//
//   auto *face = new TransferBubble(info, message->isMe, [this] { openDetails(); });

#include "features/wallet/models/transfer_info.h"

#include <QWidget>

#include <functional>

namespace nimbrel {

class TransferBubble : public QWidget {
    Q_OBJECT
public:
    TransferBubble(TransferInfo info, bool isMe, std::function<void()> onTap, QWidget *parent = nullptr);

    const TransferInfo &info() const { return m_info; }
    void setInfo(TransferInfo info);
    // The line under the amount.
    QString statusText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TransferInfo m_info;
    bool m_isMe;
    std::function<void()> m_onTap;
};

} // namespace nimbrel
