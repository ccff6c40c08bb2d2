#pragma once

// The card face of a red packet: the greeting, what became of the packet for this user, and a tap
// action. It draws the record it is given and keeps no other state.
//
//   auto *face = new RedPacketBubble(info, [this] { openDetails(); });
//   face->setInfo(newer);

#include "features/wallet/models/red_packet_info.h"

#include <QWidget>

#include <functional>

namespace nimbrel {

class RedPacketBubble : public QWidget {
    Q_OBJECT
public:
    RedPacketBubble(RedPacketInfo info, std::function<void()> onTap, QWidget *parent = nullptr);

    const RedPacketInfo &info() const { return m_info; }
    void setInfo(RedPacketInfo info);
    // The line under the greeting.
    QString statusText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    RedPacketInfo m_info;
    std::function<void()> m_onTap;
};

} // namespace nimbrel
