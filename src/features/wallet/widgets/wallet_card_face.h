#pragma once

// The common look of the wallet's message cards: an orange card with a picture on the left, a title
// and a line under it, and a footer naming the kind. A card whose record can no longer be acted on
// is drawn faded.

#include "core/utils/decimal.h"

#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace nimbrel {

struct WalletCardFace {
    static constexpr double kWidth = 240;
    static constexpr double kHeight = 96;

    enum class Look { Live, Faded };

    QString title;
    QString subtitle;
    QString footer;
    Look look = Look::Live;
    // Draws the picture into its square.
    std::function<void(QPainter &, const QRectF &)> paintIcon;

    void paint(QPainter &painter, const QRectF &box) const;
};

// The pictures of the two kinds.
void paintRedPacketIcon(QPainter &painter, const QRectF &box);
void paintTransferIcon(QPainter &painter, const QRectF &box);

// "¥" and the amount with two decimals.
QString formatYuan(const Decimal &amount);

} // namespace nimbrel
