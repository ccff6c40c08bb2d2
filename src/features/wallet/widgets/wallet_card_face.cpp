#include "features/wallet/widgets/wallet_card_face.h"

#include "core/theme/text_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QRgb kLiveOrange = 0xFFFA9D3B;
constexpr QRgb kFadedOrange = 0xFFEFB26A; // still readable under white text
constexpr QRgb kEnvelopeRed = 0xFFF25542;
constexpr QRgb kSealGold = 0xFFFFD36B;
constexpr double kRadius = 10;
constexpr double kPad = 12;
constexpr double kIconSide = 40;
constexpr double kFooterHeight = 24;
constexpr double kTitleSize = 15;
constexpr double kSubtitleSize = 12;
constexpr double kFooterSize = 11;
constexpr double kTextGap = 4;

QFont fontOf(double size, int weight = 400)
{
    return TextStyle{.size = size, .weight = weight}.font();
}

} // namespace

QString formatYuan(const Decimal &amount)
{
    return u"¥"_s + amount.toFixed(2);
}

void WalletCardFace::paint(QPainter &painter, const QRectF &box) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(shape, QColor::fromRgb(look == Look::Live ? kLiveOrange : kFadedOrange));

    const double upperHeight = box.height() - kFooterHeight;
    const QRectF icon(box.left() + kPad, box.top() + (upperHeight - kIconSide) / 2, kIconSide, kIconSide);
    if (paintIcon) {
        painter.setOpacity(look == Look::Live ? 1.0 : 0.75);
        paintIcon(painter, icon);
        painter.setOpacity(1.0);
    }

    const double textLeft = icon.right() + kPad;
    const double textWidth = box.right() - kPad - textLeft;
    const QFont titleFont = fontOf(kTitleSize, 500);
    const QFont subtitleFont = fontOf(kSubtitleSize);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const double blockHeight =
        titleMetrics.height() + (subtitle.isEmpty() ? 0 : kTextGap + subtitleMetrics.height());
    double y = box.top() + (upperHeight - blockHeight) / 2;
    painter.setPen(Qt::white);
    painter.setFont(titleFont);
    painter.drawText(QPointF(textLeft, y + titleMetrics.ascent()),
                     titleMetrics.elidedText(title, Qt::ElideRight, textWidth));
    if (!subtitle.isEmpty()) {
        y += titleMetrics.height() + kTextGap;
        painter.setFont(subtitleFont);
        painter.setPen(QColor(255, 255, 255, 217));
        painter.drawText(QPointF(textLeft, y + subtitleMetrics.ascent()),
                         subtitleMetrics.elidedText(subtitle, Qt::ElideRight, textWidth));
    }

    const double footerTop = box.bottom() - kFooterHeight;
    painter.setPen(QPen(QColor(255, 255, 255, 77), 0.5));
    painter.drawLine(QPointF(box.left() + kPad, footerTop), QPointF(box.right() - kPad, footerTop));
    const QFont footerFont = fontOf(kFooterSize);
    painter.setFont(footerFont);
    painter.setPen(QColor(255, 255, 255, 179));
    painter.drawText(QRectF(box.left() + kPad, footerTop, box.width() - 2 * kPad, kFooterHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, footer);
    painter.restore();
}

void paintRedPacketIcon(QPainter &painter, const QRectF &box)
{
    const QRectF envelope = box.adjusted(box.width() * 0.15, 0, -box.width() * 0.15, 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(kEnvelopeRed));
    painter.drawRoundedRect(envelope, 4, 4);
    QPainterPath flap;
    flap.moveTo(envelope.topLeft());
    flap.lineTo(envelope.topRight());
    flap.lineTo(envelope.right(), envelope.top() + envelope.height() * 0.3);
    flap.quadTo(envelope.center().x(), envelope.top() + envelope.height() * 0.55, envelope.left(),
                envelope.top() + envelope.height() * 0.3);
    flap.closeSubpath();
    painter.setBrush(QColor(0, 0, 0, 30));
    painter.drawPath(flap);
    const double seal = envelope.width() * 0.42;
    painter.setBrush(QColor::fromRgb(kSealGold));
    painter.drawEllipse(
        QRectF(envelope.center().x() - seal / 2, envelope.top() + envelope.height() * 0.38, seal, seal));
}

void paintTransferIcon(QPainter &painter, const QRectF &box)
{
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box.adjusted(2, 2, -2, -2));
    // Two arrows, one each way.
    const double l = box.left() + box.width() * 0.28;
    const double r = box.right() - box.width() * 0.28;
    const double upper = box.top() + box.height() * 0.40;
    const double lower = box.top() + box.height() * 0.60;
    const double head = box.width() * 0.09;
    painter.drawLine(QPointF(l, upper), QPointF(r, upper));
    painter.drawLine(QPointF(r, upper), QPointF(r - head, upper - head));
    painter.drawLine(QPointF(l, lower), QPointF(r, lower));
    painter.drawLine(QPointF(l, lower), QPointF(l + head, lower + head));
}

} // namespace nimbrel
