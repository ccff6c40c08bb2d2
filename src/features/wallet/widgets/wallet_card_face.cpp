#include "features/wallet/widgets/wallet_card_face.h"

#include "core/theme/text_style.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr double kRadius = 8;
constexpr double kPadX = 12;
constexpr double kIconBox = 40;
constexpr double kIconBoxRadius = 8;
constexpr double kPicture = 28;
constexpr double kFooterPadX = 12;
constexpr double kFooterPadY = 6;
constexpr double kFooterSize = 10;
constexpr double kFooterIcon = 12;
constexpr double kStatusSize = 11;
constexpr double kShadowOffset = 2;
constexpr double kShadowBlur = 8;

QColor white(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

QString formatYuan(const Decimal &amount)
{
    return u"¥"_s + amount.toFixed(2);
}

const QImage &redPacketPicture()
{
    static const QImage picture(u":/assets/stickers/hongbao.png"_s);
    return picture;
}

const QImage &transferPicture()
{
    static const QImage picture(u":/assets/stickers/zhuanzhang.png"_s);
    return picture;
}

void WalletCardFace::paint(QPainter &painter, const QRectF &box) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card(box.left(), box.top(), box.width(), kCardHeight);

    // The shadow: a few widening, fading outlines under the card, moved down.
    for (int i = 4; i >= 1; --i) {
        const double spread = kShadowBlur * i / 8.0;
        QColor shade = main;
        shade.setAlphaF(float(shadowOpacity / 4.0));
        QPainterPath ring;
        ring.addRoundedRect(card.translated(0, kShadowOffset).adjusted(-spread / 2, 0, spread / 2, spread),
                            kRadius + spread / 2, kRadius + spread / 2);
        painter.fillPath(ring, shade);
    }

    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    painter.setClipPath(shape);
    const QFont footerFont = pixelFont(kFooterSize);
    const double footerHeight = QFontMetricsF(footerFont).height() + 2 * kFooterPadY;
    const QRectF upper(card.left(), card.top(), card.width(), card.height() - footerHeight);
    QLinearGradient gradient(upper.topLeft(), upper.bottomRight());
    gradient.setColorAt(0, main);
    gradient.setColorAt(1, gradientEnd);
    painter.fillRect(upper, gradient);
    const QRectF footerBox(card.left(), upper.bottom(), card.width(), footerHeight);
    painter.fillRect(footerBox, footer);

    const QRectF iconBox(upper.left() + kPadX, upper.center().y() - kIconBox / 2, kIconBox, kIconBox);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(iconBoxOpacity));
    painter.drawRoundedRect(iconBox, kIconBoxRadius, kIconBoxRadius);
    if (!picture.isNull()) {
        painter.drawImage(QRectF(iconBox.center().x() - kPicture / 2, iconBox.center().y() - kPicture / 2,
                                 kPicture, kPicture),
                          picture);
    } else if (paintFallback) {
        paintFallback(painter, iconBox);
    }

    const double textLeft = iconBox.right() + kPadX;
    const double textWidth = upper.right() - kPadX - textLeft;
    const QFont mainFont = pixelFont(mainSize, mainWeight);
    const QFont statusFont = pixelFont(kStatusSize);
    const QFontMetricsF mainMetrics(mainFont);
    const QFontMetricsF statusMetrics(statusFont);
    const double block = mainMetrics.height() + statusGap + statusMetrics.height();
    double y = upper.top() + (upper.height() - block) / 2;
    painter.setFont(mainFont);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(textLeft, y + mainMetrics.ascent()),
                     mainMetrics.elidedText(mainLine, Qt::ElideRight, textWidth));
    y += mainMetrics.height() + statusGap;
    painter.setFont(statusFont);
    painter.setPen(white(statusOpacity));
    painter.drawText(QPointF(textLeft, y + statusMetrics.ascent()),
                     statusMetrics.elidedText(statusLine, Qt::ElideRight, textWidth));

    const QRectF footerText = footerBox.adjusted(kFooterPadX, 0, -kFooterPadX, 0);
    double left = footerText.left();
    if (paintFooterIcon) {
        painter.setOpacity(0.8);
        paintFooterIcon(painter,
                        QRectF(left, footerText.center().y() - kFooterIcon / 2, kFooterIcon, kFooterIcon));
        painter.setOpacity(1.0);
        left += kFooterIcon + 4;
    }
    painter.setFont(footerFont);
    painter.setPen(white(0.8));
    const QFontMetricsF footerMetrics(footerFont);
    const double labelWidth = footerMetrics.horizontalAdvance(footerLabel);
    painter.drawText(QRectF(left, footerText.top(), labelWidth + 1, footerText.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, footerLabel);
    if (!footerRight.isEmpty()) {
        const QFont rightFont = pixelFont(kFooterSize, footerRightWeight);
        const double room = footerText.right() - (left + labelWidth + 8);
        painter.setFont(rightFont);
        painter.setPen(white(footerRightOpacity));
        painter.drawText(QRectF(footerText.right() - room, footerText.top(), room, footerText.height()),
                         Qt::AlignVCenter | Qt::AlignRight,
                         QFontMetricsF(rightFont).elidedText(footerRight, Qt::ElideRight, room));
    }
    painter.restore();
}

} // namespace nimbrel
