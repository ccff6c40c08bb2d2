/*
 * Lays a transparent layer over a window and keeps the emoji picker on it in a panel placed by
 * panelRect, both at construction and when the parent window resizes. A press outside the panel is
 * handed through to what lies beneath and then announced with dismissed(). The overlay neither
 * hides nor deletes itself here, so closing it is left to whoever listens.
 */
#include "features/conversation/widgets/composer/emoji_overlay.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

QRect EmojiOverlay::panelRect(QPoint buttonCorner, int buttonWidth, QSize window)
{
    // The panel ends 20 px to the right of the button: a 36 px wide button at x = 500 gives 500 -
    // 380 + 36 + 20 = 176, so the panel spans 176 to 556.
    int left = buttonCorner.x() - kPanelWidth + buttonWidth + kRightOverhang;
    if (left < kMargin) {
        left = kMargin;
    }
    // The right-hand clamp runs last and wins in a window narrower than 400 px: at 390 px left
    // becomes 0, not kMargin.
    if (left + kPanelWidth > window.width() - kMargin) {
        left = window.width() - kPanelWidth - kMargin;
    }
    // The panel's bottom edge sits 10 px above the button.
    const int bottom = buttonCorner.y() - kMargin;
    return {left, bottom - kPanelHeight, kPanelWidth, kPanelHeight};
}

EmojiOverlay::EmojiOverlay(QPoint buttonCorner, QSize buttonSize, QWidget *window,
                           EmojiPicker::OnEmoji onEmoji, EmojiPicker::OnSticker onSticker)
    : QWidget(window)
    , m_buttonCorner(buttonCorner)
    , m_buttonSize(buttonSize)
{
    setObjectName(u"emojiOverlay"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    m_panel = new QWidget(this);
    m_panel->setObjectName(u"emojiPanel"_s);
    auto *shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 60));
    m_panel->setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    m_picker = new EmojiPicker(std::move(onEmoji), std::move(onSticker), kPanelHeight, m_panel);
    column->addWidget(m_picker);
    setGeometry(window->rect());
    m_panel->setGeometry(panelRect(m_buttonCorner, m_buttonSize.width(), size()));
    // A child widget does not follow its parent's size without a layout, so the overlay watches
    // the window's resizes through eventFilter.
    window->installEventFilter(this);
    raise();
    show();
}

void EmojiOverlay::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        // The press also reaches what it was aimed at, before the panel goes.
        m_through.press(this, event);
        Q_EMIT dismissed();
    }
}

void EmojiOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    m_through.release(event);
}

bool EmojiOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        m_panel->setGeometry(panelRect(m_buttonCorner, m_buttonSize.width(), size()));
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace nimbrel
