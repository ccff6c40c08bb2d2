#pragma once

// Line icons of the search and announcement screens, drawn with the painter in the theme's colours,
// in the manner of the kit's glyphs (shared/widgets/glyph_icon.h), which covers back, copy, forward
// and lock.

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace nimbrel {

enum class ChatPageIcon {
    Search,
    Clear,    // a filled circle with a cross
    EmptyBox, // the picture of the start and no-result views
    Megaphone,
    Clock,
    Eye,
    Inbox,
    ChevronUp,
    Info,
    BrokenImage,
};

// Draws the icon centred in `box` (a square gives the intended proportions).
void paintChatPageIcon(QPainter &painter, ChatPageIcon icon, const QRectF &box, const QColor &color);

// One icon as a widget of a fixed side.
class ChatPageIconView : public QWidget {
    Q_OBJECT
public:
    ChatPageIconView(ChatPageIcon icon, int side, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    ChatPageIcon icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChatPageIcon m_icon;
    QColor m_color;
};

} // namespace nimbrel
