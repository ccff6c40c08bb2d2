#pragma once

// The row widgets of the conversation's message list and the delegate that makes and binds them on
// the lazy list. A row is a column: the date divider when the message opens a local day, then the
// message itself, as one of
//   - Bubble: the message's MessageBubble with the list's inputs (the host makes them);
//   - Notice: a centred pill, a system notice or a recall notice (with "re-edit" for own texts);
//   - Selectable: in selection mode, the check mark and a bubble that ignores the pointer.
// Row 0 and the last row are spaces (the bottom inset, and the top inset).
//
// A bound row follows its own message (messageByIdProvider), so a reaction or an edit redraws that
// row alone; it plays the entry animation when the host says so, and the highlight flash when the
// host's highlight names its message.

#include "core/state/watch.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/paint_cache.h"
#include "features/chat/providers/message_item.h"
#include "features/messages/widgets/message_bubble/message_bubble.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;

namespace nimbrel {

class AnimationController;
class MessageByIdNotifier;
class MessageRowsModel;

// What the rows need of the screen that shows them.
class MessageRowHost {
public:
    virtual ~MessageRowHost() = default;
    virtual const MessageRowsModel &rowsModel() const = 0;
    virtual const QString &conversationId() const = 0;
    virtual bool selectionMode() const = 0;
    virtual bool isSelected(const QString &messageId) const = 0;
    // The inputs of a message's bubble (run flags given); callbacks left out when `interactive` is
    // false (selection mode).
    virtual MessageBubble::Inputs bubbleInputs(const MessageItem &item, bool isFirstInGroup,
                                               bool isLastInGroup, bool interactive) = 0;
    // Whether a row binding the message at this index animates in; records the message as shown.
    virtual bool takeEntryAnimation(int index, const MessageItem &item) = 0;
    // The highlighted message and the serial of its highlight.
    virtual std::optional<std::pair<QString, int>> highlight() const = 0;
    virtual void reEdit(const MessageItem &item) = 0;
    virtual void toggleSelection(const QString &messageId) = 0;
};

class MessageRow : public QWidget {
    Q_OBJECT
public:
    enum class Type { Space = 0, Bubble = 1, Notice = 2, Selectable = 3 };

    static constexpr int kSidePadding = 8;        // px, left and right of the list
    static constexpr int kDividerGap = 16;        // px above and below the date pill
    static constexpr int kDividerPillHeight = 26; // px
    static constexpr int kNoticeGap = 8;          // px above and below a notice pill
    static constexpr int kNoticePillHeight = 28;  // px
    static constexpr int kCheckColumn = 48;       // px taken by the check mark in selection mode
    static constexpr auto kEntryDuration = std::chrono::milliseconds{220};
    static constexpr auto kFlashDuration = std::chrono::milliseconds{1200};
    static constexpr auto kCheckDuration = std::chrono::milliseconds{200};
    static constexpr double kFlashOpacity = 0.28;

    MessageRow(Type type, MessageRowHost *host, QWidget *parent = nullptr);
    ~MessageRow() override;

    Type type() const { return m_type; }
    // Shows the model row (a space row reads the inset from the model).
    void bind(int modelRow);
    void unbind();
    // The host's highlight changed: flash when it names this row's message anew.
    void refreshHighlight();
    // Draws the row into its caches ahead of being scrolled into sight.
    void prepare();

    int messageIndex() const { return m_index; }
    const MessageItem &message() const { return m_item; }
    bool hasDateDivider() const { return m_divider; }
    QString dateDividerText() const { return m_dividerText; }
    QString noticeText() const { return m_noticeText; }
    // Where "re-edit" is drawn (empty when the notice offers none).
    QRectF reEditRect() const;
    MessageBubble *bubble() const { return m_bubble; }
    bool isEntryAnimating() const;
    double flashValue() const;
    // How far the check mark has turned to "selected" (0 to 1).
    double checkValue() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int fullHeight(int width) const;
    int contentTop() const;
    QRectF noticePill() const;
    QRectF dividerPill() const;
    // The date and notice pills, kept as a picture; none on a plain bubble row.
    QRect pillsArea() const;
    void paintPills(QPainter &p) const;
    void follow(const MessageItem &item);
    void show(const MessageItem &item);
    void placeBubble();
    void startEntry();

    Type m_type;
    MessageRowHost *m_host;
    MessageItem m_item;
    int m_index = -1;
    int m_spaceHeight = 0;
    bool m_first = true;
    bool m_last = true;
    bool m_divider = false;
    QString m_dividerText;
    QString m_noticeText;
    bool m_reEdit = false;
    MessageBubble *m_bubble = nullptr;
    Watch<MessageByIdNotifier> m_watch;
    AnimationController *m_entry = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
    AnimationController *m_flash = nullptr;
    int m_flashSerial = 0;
    AnimationController *m_check = nullptr; // selectable rows: 0 not selected .. 1 selected
    PaintCache m_pills;
};

class MessageListDelegate : public LazyListDelegate {
public:
    explicit MessageListDelegate(MessageRowHost *host);

    int rowType(const QModelIndex &index) const override;
    QWidget *createRow(int type, QWidget *parent) override;
    void bindRow(QWidget *row, const QModelIndex &index) override;
    void unbindRow(QWidget *row) override;
    void prepareRow(QWidget *row) override;
    int estimatedHeight(const QModelIndex &index, int width) const override;

private:
    MessageRowHost *m_host;
};

} // namespace nimbrel
