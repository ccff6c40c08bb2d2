/*
 * Draws a red packet as a wallet card and reports taps on it. Every paint builds a fresh
 * WalletCardFace from the stored record, so setInfo() has only to swap the record and ask for a
 * repaint. Expiry picks the grey colours, while statusText() lets the user's own claim outrank the
 * state of the packet. The size is fixed in the constructor, so a new record does not move the
 * surrounding layout.
 */
#include "features/wallet/widgets/red_packet_bubble.h"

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

// The claim is tested before the status because the two are independent: a packet this user
// claimed that has since expired reads as claimed, although paintEvent() still greys it. An
// unclaimed active packet leaves the switch and gets the invitation to claim.
QString RedPacketBubble::statusText() const
{
    if (m_info.isClaimed) {
        return nimbrel::tr(u"wa_rp_claimed"_s);
    }
    switch (m_info.status) {
    case RedPacketStatus::Expired:
        return nimbrel::tr(u"wa_expired"_s);
    case RedPacketStatus::Finished:
        return nimbrel::tr(u"wa_rp_all_claimed"_s);
    case RedPacketStatus::Active:
        break;
    }
    return nimbrel::tr(u"wa_rp_claim"_s);
}

QSize RedPacketBubble::sizeHint() const
{
    return QSize(int(WalletCardFace::kWidth), int(WalletCardFace::kHeight));
}

void RedPacketBubble::paintEvent(QPaintEvent *)
{
    const bool expired = m_info.status == RedPacketStatus::Expired;
    const bool live = m_info.status == RedPacketStatus::Active;
    // Both parts are needed, as the footer dereferences claimedAmount. A claimed record without an
    // amount leaves the right side of the footer empty.
    const bool showAmount = m_info.isClaimed && m_info.claimedAmount;
    QPainter painter(this);
    WalletCardFace{
        .main = QColor::fromRgb(expired ? wallet_colors::kExpiredGrey : wallet_colors::kPacketRed),
        .gradientEnd =
            QColor::fromRgb(expired ? wallet_colors::kExpiredGreyEnd : wallet_colors::kPacketRedEnd),
        .shadowOpacity = 0.2,
        .iconBoxOpacity = 0.15,
        .picture = redPacketPicture(),
        .paintFallback =
            [](QPainter &p, const QRectF &box) {
                paintWalletIcon(p, WalletIcon::Gift, box.adjusted(8, 8, -8, -8), Qt::white);
            },
        .mainLine = m_info.message,
        .mainSize = 14,
        .mainWeight = 400,
        .statusLine = statusText(),
        .statusGap = 4,
        .statusOpacity = 0.75,
        .footer = QColor::fromRgb(live ? wallet_colors::kPacketFooter : wallet_colors::kOpenedFooter),
        .paintFooterIcon = nullptr,
        .footerLabel = nimbrel::tr(u"wa_red_packet"_s),
        .footerRight = showAmount ? formatYuan(*m_info.claimedAmount) : QString(),
        .footerRightOpacity = 0.8,
        .footerRightWeight = 500}
        .paint(painter, QRectF(rect()));
}

void RedPacketBubble::mouseReleaseEvent(QMouseEvent *event)
{
    // A release after dragging off the card does nothing. An empty m_onTap is skipped too, since
    // calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        alertFeedback().haptic(HapticKind::Light);
        m_onTap();
    }
}

} // namespace nimbrel
