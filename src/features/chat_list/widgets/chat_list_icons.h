#pragma once

// The line icons of the conversation list (header, search box, rows and the row menu), drawn with the
// painter in any colour and size, so they follow the theme without image files.
//
//   paintChatListIcon(painter, ChatListIcon::Pin, QRectF(x, y, 14, 14), theme.secondaryText);
//   action->setIcon(chatListIcon(ChatListIcon::Bin, AppTheme::current().colors.error, 20));

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace nimbrel {

enum class ChatListIcon {
    Search,
    PlusCircle,
    Compose,
    Pin,        // filled
    PinOutline, // outlined
    BellOff,    // a bell crossed out
    BellRing,   // a ringing bell
    Bin,        // outlined
    ChatUnread, // a chat bubble with an unread dot
    ChatRead,   // a chat bubble with a check mark
};

// Draws the icon centred in `box` (a square gives the intended proportions).
void paintChatListIcon(QPainter &painter, ChatListIcon icon, const QRectF &box, const QColor &color);

// The icon as a QIcon of `side` pixels (menus).
QIcon chatListIcon(ChatListIcon icon, const QColor &color, int side);

} // namespace nimbrel
