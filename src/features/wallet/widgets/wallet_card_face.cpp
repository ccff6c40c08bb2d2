/*
 * Draws the wallet's message cards from the values set in a WalletCardFace, and supplies the two
 * stock pictures and the text for an amount. Painting goes from back to front: shadow, clipped
 * background, picture box, the two text lines, footer. The footer's height follows from its font
 * and the upper part takes the rest of the fixed card height, so the positions after that depend
 * on this split.
 */
#include "features/wallet/widgets/wallet_card_face.h"

#include "core/theme/text_style.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr double kWalletCardFaceRadius = 8;
constexpr double kWalletCardFacePadX = 12;
constexpr double kWalletCardFaceIconBox = 40;
constexpr double kWalletCardFaceIconBoxRadius = 8;
constexpr double kWalletCardFacePicture = 28;
constexpr double kFooterPadX = 12;
constexpr double kFooterPadY = 6;
constexpr double kWalletCardFaceFooterSize = 10;
constexpr double kFooterIcon = 12;
constexpr double kWalletCardFaceStatusSize = 11;
constexpr double kWalletCardFaceShadowOffset = 2;
// The widest shadow ring reaches half of this, 4, past the card, and the offset adds 2. Together
// they make the 6 of kShadowBelow, so change the three together.
constexpr double kWalletCardFaceShadowBlur = 8;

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

// Loaded on the first call and kept until the program ends. A failed load stays null, which sends
// paint() to `paintFallback`.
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

// Takes only the position and width from `box`; the height is always kCardHeight, with the shadow
// falling below it.
void WalletCardFace::paint(QPainter &painter, const QRectF &box) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card(box.left(), box.top(), box.width(), kCardHeight);

    // The shadow: a few widening, fading outlines under the card, moved down.
    for (int i = 4; i >= 1; --i) {
        // Runs 4, 3, 2, 1 as i counts down. The rings overlap, so the shade is strongest next to
        // the card: at the default opacity of 0.2 each adds 0.05.
        const double spread = kWalletCardFaceShadowBlur * i / 8.0;
        QColor shade = main;
        shade.setAlphaF(float(shadowOpacity / 4.0));
        QPainterPath ring;
        ring.addRoundedRect(
            card.translated(0, kWalletCardFaceShadowOffset).adjusted(-spread / 2, 0, spread / 2, spread),
            kWalletCardFaceRadius + spread / 2, kWalletCardFaceRadius + spread / 2);
        painter.fillPath(ring, shade);
    }

    QPainterPath shape;
    shape.addRoundedRect(card, kWalletCardFaceRadius, kWalletCardFaceRadius);
    // Set after the shadow, which lies outside the card. The two fills below are plain rectangles
    // and get their round corners from this clip, which lasts until restore().
    painter.setClipPath(shape);
    const QFont footerFont = pixelFont(kWalletCardFaceFooterSize);
    // With a font 14 high the strip is 14 + 12 = 26, leaving 66 of the 92 for the upper part.
    const double footerHeight = QFontMetricsF(footerFont).height() + 2 * kFooterPadY;
    const QRectF upper(card.left(), card.top(), card.width(), card.height() - footerHeight);
    QLinearGradient gradient(upper.topLeft(), upper.bottomRight());
    gradient.setColorAt(0, main);
    gradient.setColorAt(1, gradientEnd);
    painter.fillRect(upper, gradient);
    const QRectF footerBox(card.left(), upper.bottom(), card.width(), footerHeight);
    painter.fillRect(footerBox, footer);

    const QRectF iconBox(upper.left() + kWalletCardFacePadX, upper.center().y() - kWalletCardFaceIconBox / 2,
                         kWalletCardFaceIconBox, kWalletCardFaceIconBox);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(iconBoxOpacity));
    painter.drawRoundedRect(iconBox, kWalletCardFaceIconBoxRadius, kWalletCardFaceIconBoxRadius);
    if (!picture.isNull()) {
        // The target is a square, so a picture of another shape is stretched to fit it.
        painter.drawImage(QRectF(iconBox.center().x() - kWalletCardFacePicture / 2,
                                 iconBox.center().y() - kWalletCardFacePicture / 2, kWalletCardFacePicture,
                                 kWalletCardFacePicture),
                          picture);
    } else if (paintFallback) {
        // The painter arrives with no pen and the box's translucent white brush, so the callback
        // has to set its own. Changes to opacity or transform would carry over into the texts
        // below.
        paintFallback(painter, iconBox);
    }

    const double textLeft = iconBox.right() + kWalletCardFacePadX;
    // On a card 230 wide the text starts at 12 + 40 + 12 = 64 and ends at 218, which leaves 154
    // before it is elided.
    const double textWidth = upper.right() - kWalletCardFacePadX - textLeft;
    const QFont mainFont = pixelFont(mainSize, mainWeight);
    const QFont statusFont = pixelFont(kWalletCardFaceStatusSize);
    const QFontMetricsF mainMetrics(mainFont);
    const QFontMetricsF statusMetrics(statusFont);
    const double block = mainMetrics.height() + statusGap + statusMetrics.height();
    double y = upper.top() + (upper.height() - block) / 2;
    painter.setFont(mainFont);
    painter.setPen(Qt::white);
    // Drawing at a point places the baseline there, hence the ascent added to the line's top.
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
        // The label's pen already carries 0.8; without this reset it would be dimmed twice, to
        // 0.64.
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
        const QFont rightFont = pixelFont(kWalletCardFaceFooterSize, footerRightWeight);
        // The label is drawn in full first; the right-hand text gets what is left after a gap of 8
        // and is elided to that.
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
