#pragma once

// The look of the wallet's message cards: 230 wide, an upper part on a diagonal gradient with a
// picture box, the main line and the status line, and a footer strip; a soft shadow in the card's
// colour. Every text on the card is white.

#include "core/utils/decimal.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace nimbrel {

struct WalletCardFace {
    static constexpr double kWidth = 230;
    static constexpr double kCardHeight = 92;
    static constexpr double kShadowBelow = 6; // room under the card for its shadow
    static constexpr double kHeight = kCardHeight + kShadowBelow;

    QColor main;
    QColor gradientEnd;
    double shadowOpacity = 0.2;
    double iconBoxOpacity = 0.15;
    // The card's picture; when null, `paintFallback` draws into the box.
    QImage picture;
    std::function<void(QPainter &, const QRectF &)> paintFallback;
    QString mainLine;
    double mainSize = 14;
    int mainWeight = 400;
    QString statusLine;
    double statusGap = 4;
    double statusOpacity = 0.75;
    QColor footer;
    // An optional 12-point glyph before the footer's label.
    std::function<void(QPainter &, const QRectF &)> paintFooterIcon;
    QString footerLabel;
    QString footerRight;
    double footerRightOpacity = 0.8;
    int footerRightWeight = 400;

    void paint(QPainter &painter, const QRectF &box) const;
};

// The pictures of the two kinds, from the application's resources (null when missing).
const QImage &redPacketPicture();
const QImage &transferPicture();

// "¥" and the amount with two decimals.
QString formatYuan(const Decimal &amount);

} // namespace nimbrel
