#include "features/wallet/widgets/red_packet_bubble.h"

#include "core/i18n/app_localizations.h"
#include "features/wallet/widgets/wallet_card_face.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace nimbrel {

RedPacketBubble::RedPacketBubble(RedPacketInfo info, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_info(std::move(info))
    , m_onTap(std::move(onTap))
{
    setObjectName(u"redPacketBubble"_s);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void RedPacketBubble::setInfo(RedPacketInfo info)
{
    m_info = std::move(info);
    update();
}

QString RedPacketBubble::statusText() const
{
    switch (m_info.status) {
    case RedPacketStatus::Finished:
        return m_info.isClaimed ? nimbrel::tr(u"wa_rp_claimed"_s) : nimbrel::tr(u"wa_rp_all_claimed"_s);
    case RedPacketStatus::Expired:
        return nimbrel::tr(u"wa_expired"_s);
    case RedPacketStatus::Active:
        break;
    }
    return m_info.isClaimed ? nimbrel::tr(u"wa_rp_claimed"_s) : nimbrel::tr(u"wa_rp_claim"_s);
}

QSize RedPacketBubble::sizeHint() const
{
    return QSize(int(WalletCardFace::kWidth), int(WalletCardFace::kHeight));
}

void RedPacketBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool live = m_info.status == RedPacketStatus::Active && !m_info.isClaimed;
    WalletCardFace{.title = m_info.message,
                   .subtitle = statusText(),
                   .footer = nimbrel::tr(u"wa_red_packet"_s),
                   .look = live ? WalletCardFace::Look::Live : WalletCardFace::Look::Faded,
                   .paintIcon = paintRedPacketIcon}
        .paint(painter, QRectF(rect()));
}

void RedPacketBubble::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        m_onTap();
    }
}

} // namespace nimbrel
