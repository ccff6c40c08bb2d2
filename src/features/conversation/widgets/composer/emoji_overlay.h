#pragma once

// The composer's floating emoji panel: a transparent layer over the whole window, whose click
// closes it, and a 380 × 400 px panel above the emoji button holding the emoji picker.
//
//   auto *overlay = new EmojiOverlay(button->mapTo(window, QPoint()), button->size(), window,
//                                    onEmoji, onSticker);
//   connect(overlay, &EmojiOverlay::dismissed, ...);

#include "core/widgets/click_through.h"
#include "features/conversation/widgets/composer/emoji_picker.h"

#include <QWidget>

namespace nimbrel {

class EmojiOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 380;  // px
    static constexpr int kPanelHeight = 400; // px
    static constexpr int kMargin = 10;       // px from the window's edges and above the button
    static constexpr int kRightOverhang = 20;
    static constexpr int kRadius = 16;

    // `buttonCorner` is the emoji button's top-left corner in the window's coordinates.
    EmojiOverlay(QPoint buttonCorner, QSize buttonSize, QWidget *window, EmojiPicker::OnEmoji onEmoji,
                 EmojiPicker::OnSticker onSticker);

    // The panel's place for a button at (x, y) of width w in a window of size W × H.
    static QRect panelRect(QPoint buttonCorner, int buttonWidth, QSize window);

    QWidget *panel() const { return m_panel; }
    EmojiPicker *picker() const { return m_picker; }

Q_SIGNALS:
    void dismissed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ClickThrough m_through;
    QPoint m_buttonCorner;
    QSize m_buttonSize;
    QWidget *m_panel = nullptr;
    EmojiPicker *m_picker = nullptr;
};

} // namespace nimbrel
