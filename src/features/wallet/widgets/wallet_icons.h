#pragma once

// The line icons of the wallet's screens, drawn with the painter in any colour and size:
//
//   paintWalletIcon(painter, WalletIcon::Receipt, QRectF(0, 0, 24, 24), Qt::white);

#include <QColor>
#include <QRectF>

class QPainter;

namespace nimbrel {

enum class WalletIcon {
    Eye,
    EyeOff,
    Plus,
    ArrowUp,
    Receipt,
    Megaphone,
    Clock,
    CheckCircleFilled,
    CheckCircle,
    CrossCircle,
    Lock,
    Info,
    Chevron,
    PlusCircle,
    MinusCircle,
    ArrowUpRight,
    ArrowDownLeft,
    Gift,
    Replay,
    Delete,
    Wallet,
    QrCode,
    Bank,
    Card,
    ChatBubble,
    AddPhoto,
    BrokenPicture,
    Note,
    ChevronDown,
    Cross,
};

// Draws the icon centred in `box` (a square gives the intended proportions).
void paintWalletIcon(QPainter &painter, WalletIcon icon, const QRectF &box, const QColor &color);

} // namespace nimbrel
