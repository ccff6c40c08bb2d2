#pragma once

// The floating menu of one message: over a blurred and dimmed picture of the window it shows, at the
// pointer, a row of quick reactions with a "more" button and the list of entries that apply. It knows
// nothing of the conversation: it gets the message, whether it is pinned, the pointer and one action
// per entry (an entry whose action is absent is left out, or does nothing, as entriesFor() says).
//
//   MessageMenuArgs args{.message = item, .isPinned = pinned, .position = pointerInWindow};
//   args.actions.onReaction = [this, item](const QString &emoji) { react(item, emoji); };
//   args.actions.onReply = [this, item] { reply(item); };
//   co_await showMessageContextMenu(this, std::move(args));    // completes when it has closed
//
// A reaction runs at once and the menu closes behind it; an entry runs once the menu has closed.

#include <QCoroTask>

#include "core/widgets/blurred_image.h"
#include "core/widgets/modal_route.h"
#include "features/chat/providers/message_item.h"

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

namespace nimbrel {

class AnimationController;
class EmojiPicker;

struct MessageMenuActions {
    std::function<void(const QString &emoji)> onReaction;
    std::function<void()> onReply;
    std::function<void()> onCopy;
    std::function<void()> onForward;
    std::function<void()> onEdit;
    std::function<void()> onDelete;
    std::function<void()> onSelect;
    std::function<void()> onTogglePin;
    std::function<void()> onRecall;
    std::function<void()> onSaveAs;
    std::function<void()> onShowInFolder;
    std::function<void()> onOpenFile;
};

struct MessageMenuArgs {
    MessageItem message;
    bool isPinned = false;
    QPoint position; // the pointer, in window coordinates
    MessageMenuActions actions;
};

enum class MenuEntry {
    Reply,
    Copy,
    Forward,
    Pin,
    Unpin,
    SaveAs,
    ShowInFolder,
    OpenWith,
    Edit,
    Select,
    Recall,
    Delete
};

struct MenuEntryItem {
    MenuEntry entry;
    QString labelKey;
    bool destructive = false;
    std::function<void()> action; // may be empty: the entry then does nothing
};

class MessageContextMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kOpenDuration = std::chrono::milliseconds{250};
    static constexpr auto kPanelDuration = std::chrono::milliseconds{300};
    static constexpr double kStartScale = 0.8;
    static constexpr double kMaxBlur = 15; // sigma
    static constexpr double kMaxDim = 0.3; // black opacity
    static constexpr int kCell = 32;       // px, one reaction
    static constexpr int kEmojiPx = 24;
    static constexpr int kGap = 6; // px between the reaction bar and the list
    static constexpr int kRadius = 8;
    static constexpr int kEntryHeight = 40; // px
    static constexpr int kIconPx = 18;
    static constexpr int kLabelPx = 14;
    static constexpr int kPanelWidth = 320;  // px, the more-reactions panel
    static constexpr int kPanelHeight = 300; // px

    // The quick reactions, in order.
    static const QStringList &quickReactions();
    // The entries the menu shows for these values, in order.
    static QList<MenuEntryItem> entriesFor(const MessageMenuArgs &args);

    MessageContextMenu(MessageMenuArgs args, QPixmap snapshot, std::function<void()> onDismiss,
                       QWidget *parent = nullptr);
    ~MessageContextMenu() override;

    const QList<MenuEntryItem> &entries() const { return m_entries; }
    // Where things are at rest, in the menu's coordinates (tests click there).
    QPoint origin() const;
    QRect reactionBarRect() const;
    QRect reactionRect(int index) const;
    QRect moreButtonRect() const;
    QRect actionListRect() const;
    QRect entryRect(int index) const;
    int hoveredEntry() const { return m_hovered; }

    bool emojiPanelOpen() const { return m_emojiPanelOpen; }
    EmojiPicker *emojiPanel() const;
    AnimationController *animation() const { return m_anim; }

    // Runs the reaction, then closes.
    void handleReaction(const QString &emoji);
    // Closes, then runs the action; nothing at all for an empty action.
    void handleAction(const std::function<void()> &action);
    // Plays the closing and then closes the route.
    void dismiss();
    void toggleEmojiPanel();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintReactionBar(QPainter &p, bool dark);
    void paintActionList(QPainter &p, bool dark);
    void placePanel();
    void finishDismiss();
    int entryAt(QPoint pos) const;

    MessageMenuArgs m_args;
    QList<MenuEntryItem> m_entries;
    QPixmap m_snapshot;
    QImage m_blurred;
    std::function<void()> m_onDismiss;
    std::function<void()> m_pending;
    AnimationController *m_anim;
    AnimationController *m_panelAnim;
    QPointer<EmojiPicker> m_panel;
    bool m_emojiPanelOpen = false;
    bool m_dismissing = false;
    int m_hovered = -1;
};

// Opens the menu over the window of `context`; completes when it has closed.
QCoro::Task<> showMessageContextMenu(QWidget *context, MessageMenuArgs args);

// A route over the whole window that draws its own backdrop (a picture of the window) and closes
// itself: no barrier of its own, no transition, Escape closes it without an answer.
ModalOptions snapshotRouteOptions();

} // namespace nimbrel
