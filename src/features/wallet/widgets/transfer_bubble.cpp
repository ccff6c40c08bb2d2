/*
 * Draws a transfer as a wallet card and reports taps on it. The stored record and the viewer's
 * side together choose the wording and the arrow, while the status alone chooses the colours and
 * the footer icon. Each paint builds a new WalletCardFace from them, so setInfo() needs no more
 * than a repaint. The viewer's side is set once in the constructor and stays the same when the
 * record changes.
 */
#include "features/wallet/widgets/transfer_bubble.h"

#include "core/i18n/app_localizations.h"
#include "core/services/alert_feedback.h"
#include "features/wallet/widgets/wallet_card_face.h"
#include "features/wallet/widgets/wallet_colors.h"
#include "features/wallet/widgets/wallet_icons.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

} // namespace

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

// The same status reads differently on each side: a pending transfer tells the sender that the
// other side has yet to act, and asks the recipient to accept. A rejected one has a single wording
// for both. Pending leaves the switch and is answered by the last line.
QString TransferBubble::statusText() const
{
    switch (m_info.status) {
    case TransferStatus::Accepted:
        return nimbrel::tr(m_isMe ? u"wa_tf_accepted_by_peer"_s : u"wa_tf_received"_s);
    case TransferStatus::Rejected:
        return nimbrel::tr(u"wa_tf_refunded"_s);
    case TransferStatus::Expired:
        return nimbrel::tr(m_isMe ? u"wa_tf_expired_refunded"_s : u"wa_expired"_s);
    case TransferStatus::Pending:
        break;
    }
    return nimbrel::tr(m_isMe ? u"wa_tf_pending_peer"_s : u"wa_tf_please_accept"_s);
}

QSize TransferBubble::sizeHint() const
{
    return QSize(int(WalletCardFace::kWidth), int(WalletCardFace::kHeight));
}

void TransferBubble::paintEvent(QPaintEvent *)
{
    const bool expired = m_info.status == TransferStatus::Expired;
    const QColor main =
        QColor::fromRgb(expired ? wallet_colors::kExpiredGrey : wallet_colors::kTransferOrange);
    // The gradient ends in the same colour at 85% opacity, so grey and orange cards fade alike
    // without a second colour constant.
    QColor end = main;
    end.setAlphaF(0.85f);
    // The clock stands for both pending and expired; just the two settled states replace it.
    WalletIcon footerIcon = WalletIcon::Clock;
    if (m_info.status == TransferStatus::Accepted) {
        footerIcon = WalletIcon::CheckCircle;
    } else if (m_info.status == TransferStatus::Rejected) {
        footerIcon = WalletIcon::CrossCircle;
    }
    const WalletIcon arrow = m_isMe ? WalletIcon::ArrowUpRight : WalletIcon::ArrowDownLeft;
    QPainter painter(this);
    WalletCardFace{
        .main = main,
        .gradientEnd = end,
        .shadowOpacity = 0.15,
        .iconBoxOpacity = 0.2,
        .picture = transferPicture(),
        .paintFallback =
            [arrow](QPainter &p, const QRectF &box) {
                paintWalletIcon(p, arrow, box.adjusted(9, 9, -9, -9), Qt::white);
            },
        .mainLine = formatYuan(m_info.amount),
        .mainSize = 18,
        .mainWeight = 600,
        .statusLine = statusText(),
        .statusGap = 2,
        .statusOpacity = 0.8,
        .footer =
            QColor::fromRgb(expired ? wallet_colors::kExpiredGreyEnd : wallet_colors::kTransferOrangeEnd),
        .paintFooterIcon =
            [footerIcon](QPainter &p, const QRectF &box) { paintWalletIcon(p, footerIcon, box, Qt::white); },
        .footerLabel = nimbrel::tr(u"wa_transfer"_s),
        .footerRight = m_info.remark.value_or(QString()),
        .footerRightOpacity = 0.7,
        .footerRightWeight = 400}
        .paint(painter, QRectF(rect()));
}

void TransferBubble::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must be on the card, so dragging off it cancels the tap. The test of m_onTap
    // keeps an empty function from being called, and no haptic is given then.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        alertFeedback().haptic(HapticKind::Light);
        m_onTap();
    }
}

} // namespace nimbrel
