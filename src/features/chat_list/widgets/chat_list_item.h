#pragma once

// One conversation of the conversation list, as the desktop draws it: the avatar with its unread
// badge, the name line (name, kind tag, emoji status, official badge), the preview line with the
// sender label, and the time. It is painted over a layout kept until the conversation, the width,
// the theme or the language change.
//
//   auto *row = new ChatListItem;
//   row->bind(chatId, fallbackItem);          // follows chatByIdProvider(chatId) from now on
//   row->setOfficial(true);
//   row->setSelected(chatId == selectedId);
//   connect(row, &ChatListItem::tapped, ...);
//   connect(row, &ChatListItem::swipeAction, this, [](SwipeAction action) { ... });
//
// The row changes no conversation state itself: it reports a click and the chosen menu entry.

#include "core/state/subscription.h"
#include "features/chat/providers/chat_item.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace nimbrel {

class AvatarWidget;
class EmojiStatusWidget;

// What a row asks its host to do, in this order.
enum class SwipeAction { Pin, Mute, Read, Delete };

// The red mark over the avatar.
struct UnreadBadge {
    enum class Kind { None, Dot, Count };
    Kind kind = Kind::None;
    QString text; // the count, "99+" above 99; empty for None and Dot

    bool operator==(const UnreadBadge &) const = default;
};

// The preview line of a row, in its parts.
struct ChatRowPreview {
    QString label;      // the sender label; empty when none (always empty without a text)
    QString text;       // the message text with the sender prefix removed; empty when none
    bool alert = false; // a red packet or a transfer: the text is drawn in red
    // Without a text: the faded text of an empty conversation of the row's kind; else empty.
    QString emptyText;

    bool operator==(const ChatRowPreview &) const = default;
};

UnreadBadge unreadBadgeOf(const ChatItem &chat);
ChatRowPreview chatRowPreviewOf(const ChatItem &chat);
// Whether the time closes the name line (pinned or muted) rather than standing at the row's end.
bool timeOnNameLine(const ChatItem &chat);

class ChatListItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 72;
    static constexpr int kAvatarSize = 54;

    explicit ChatListItem(QWidget *parent = nullptr);
    ~ChatListItem() override;

    // Draws the conversation with this id and follows it through chatByIdProvider; while that gives
    // none (the conversation has just left the list), `fallback` is drawn.
    void bind(const QString &chatId, const ChatItem &fallback);
    // Draws this item and follows nothing (a row outside a state container).
    void setChat(const ChatItem &chat);
    void unbind();

    const ChatItem &chat() const { return m_chat; }
    const QString &chatId() const { return m_chat.id; }
    void setOfficial(bool official);
    bool isOfficial() const { return m_official; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    // How often the row took a changed conversation since it was made (tests count repaints by it).
    int changeCount() const { return m_changes; }
    AvatarWidget *avatar() const { return m_avatar; }
    // The open menu, while it is open.
    QMenu *menu() const { return m_menu; }
    // Opens the row menu at a point of the row, as a right click does.
    QMenu *openMenu(const QPoint &at);

    // Texts and colours are looked up again at the next paint.
    void relayout();

    QSize sizeHint() const override { return {320, kHeight}; }

Q_SIGNALS:
    void tapped();
    void swipeAction(nimbrel::SwipeAction action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Layout;
    class BadgeLayer;

    void take(const ChatItem &chat);
    void applyAvatar();
    void applyEmojiStatus();
    const Layout &layout() const;

    ChatItem m_chat;
    ChatItem m_fallback;
    Subscription m_follow;
    bool m_official = false;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_pressed = false;
    int m_changes = 0;
    AvatarWidget *m_avatar;
    BadgeLayer *m_badge;
    EmojiStatusWidget *m_stickerStatus = nullptr;
    QPointer<QMenu> m_menu;
    mutable std::unique_ptr<Layout> m_layout;
};

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::SwipeAction)
