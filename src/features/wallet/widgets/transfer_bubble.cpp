#include "features/wallet/widgets/transfer_bubble.h"

#include "core/i18n/app_localizations.h"
#include "features/wallet/widgets/wallet_card_face.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace nimbrel {

TransferBubble::TransferBubble(TransferInfo info, bool isMe, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_info(std::move(info))
    , m_isMe(isMe)
    , m_onTap(std::move(onTap))
{
    setObjectName(u"transferBubble"_s);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void TransferBubble::setInfo(TransferInfo info)
{
    m_info = std::move(info);
    update();
}

QString TransferBubble::statusText() const
{
    switch (m_info.status) {
    case TransferStatus::Accepted:
        return nimbrel::tr(m_isMe ? u"wa_tf_accepted_by_peer"_s : u"wa_tf_received"_s);
    case TransferStatus::Rejected:
        return nimbrel::tr(u"wa_tf_refunded"_s);
    case TransferStatus::Expired:
        return nimbrel::tr(u"wa_tf_expired_refunded"_s);
    case TransferStatus::Pending:
        break;
    }
    const QString remark = m_info.remark.value_or(QString()).trimmed();
    if (!remark.isEmpty()) {
        return remark;
    }
    return nimbrel::tr(m_isMe ? u"wa_tf_pending_peer"_s : u"wa_tf_please_accept"_s);
}

QSize TransferBubble::sizeHint() const
{
    return QSize(int(WalletCardFace::kWidth), int(WalletCardFace::kHeight));
}

void TransferBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    WalletCardFace{.title = formatYuan(m_info.amount),
                   .subtitle = statusText(),
                   .footer = nimbrel::tr(u"wa_transfer"_s),
                   .look = m_info.isFinal() ? WalletCardFace::Look::Faded : WalletCardFace::Look::Live,
                   .paintIcon = paintTransferIcon}
        .paint(painter, QRectF(rect()));
}

void TransferBubble::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        m_onTap();
    }
}

} // namespace nimbrel
