#pragma once

// One message of a conversation as a row: the sender's avatar (others' messages in groups), the
// bubble of the message's kind and the reactions under it. The bubble keeps no state of its own:
// everything it shows comes from its inputs, and every gesture that acts on the message is handed
// to the host's callbacks:
//
//   MessageBubble::Inputs in;
//   in.message = item;
//   in.isFirstInGroup = first;                     // the run of one sender (the list decides)
//   in.isLastInGroup = last;
//   in.showSenderInfo = isGroup && !item->isMe;
//   in.outgoingColor = colors.outgoing;            // the user's bubble colours
//   in.incomingColor = colors.incoming;
//   in.onSecondaryTapDown = [this, id](QPoint global) { showMenu(id, global); };
//   in.onReplyTap = [this, quoted] { jumpTo(quoted); };
//   auto *bubble = new MessageBubble(std::move(in));
//   bubble->setInputs(next);                       // a recycled row
//
//   auto *preview = MessageBubble::readOnly(item, outgoing, incoming);  // ignores the pointer
//
// Text, emoji-only texts, contact cards, call records and stickers are drawn here; pictures through
// the image bubble, with the picture painted inside the outline (ChatPicture); videos and albums by
// their own views (VideoBubbleView, AlbumBubbleView), placed over the bubble's box; voice notes and
// files by VoiceBubbleView and FileBubbleView on a card the bubble paints. The bubble is painted;
// only the avatar, emoji statuses, stickers and the media views are child widgets.
// Red packets and transfers are live cards (LiveWalletBubble), child widgets that follow their record.

#include "core/theme/bubble_colors.h"
#include "core/widgets/paint_cache.h"
#include "features/chat/providers/message_item.h"
#include "features/messages/widgets/message_bubble/bubble_palette.h"
#include "features/messages/widgets/message_bubble/image_viewer_request.h"
#include "features/messages/widgets/message_bubble/media_source.h"

#include <QColor>
#include <QPoint>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace nimbrel {

class AlbumBubbleView;
class AvatarWidget;
struct BubbleLayout;
struct BubbleMeta;
class ChatPicture;
class EmojiStatusWidget;
class LiveWalletBubble;
class StickerView;
class Timer;
class VideoBubbleView;
class VoiceBubbleView;
class FileBubbleView;

class MessageBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kDefaultOutgoing = BubbleColors::kDefaultOutgoing;
    static constexpr QRgb kDefaultIncoming = BubbleColors::kDefaultIncoming;

    struct Inputs {
        MessageItem message;
        bool isFirstInGroup = true;
        bool isLastInGroup = true;
        bool showSenderInfo = false; // the avatar column and the sender line (others' group messages)
        bool canOpenProfile = false; // taps on the avatar and the sender line open the profile
        QColor outgoingColor = QColor::fromRgb(kDefaultOutgoing);
        QColor incomingColor = QColor::fromRgb(kDefaultIncoming);

        std::function<void(QPoint globalPos)> onLongPressStart;
        std::function<void(QPoint globalPos)> onSecondaryTapDown;
        std::function<void()> onDoubleTap;
        std::function<void()> onReplyTap;
        std::function<void(const QString &senderId, const QString &senderName)> onAvatarLongPress;
        std::function<void(bool isVideo)> onCallTap;

        // The quoted message, when it is loaded in the list.
        std::optional<MessageItemType> replyType;
        MediaSource replyThumbnail; // ReplyPreview::thumbForMessage(quoted)
        std::optional<QString> replyFileName;
        std::optional<QString> replyContent;
        std::optional<QString> replySenderName;
    };

    explicit MessageBubble(Inputs inputs, QWidget *parent = nullptr);
    ~MessageBubble() override;

    // The conversation list's preview: both group flags set, no callbacks, deaf to the pointer.
    static MessageBubble *readOnly(const MessageItem &message, const QColor &outgoingColor,
                                   const QColor &incomingColor, QWidget *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_in; }
    const MessageItem &message() const { return m_in.message; }
    // What it draws for its message: its kind's bubble (messageKindInfo), read with the message.
    BubbleKind kind() const { return m_kind; }
    const BubblePalette &colors() const { return m_palette; }

    // Where things lie at the current width (tests drive gestures through them).
    QRectF bubbleRect() const;
    QRectF columnRect() const;
    QRectF quoteRect() const;
    QRectF callButtonRect() const;
    QRectF senderLineRect() const;
    QRectF pictureRect() const;
    QList<QRectF> reactionChipRects() const;
    // The emoji-only glyph squares.
    QList<QRectF> emojiSquares() const;
    AvatarWidget *avatar() const { return m_avatar; }
    StickerView *sticker() const { return m_sticker; }
    ChatPicture *picture() const { return m_picture; }
    LiveWalletBubble *walletCard() const { return m_walletCard; }
    VideoBubbleView *video() const { return m_video; }
    AlbumBubbleView *album() const { return m_album; }
    VoiceBubbleView *voice() const { return m_voice; }
    FileBubbleView *file() const { return m_file; }
    // The link under a point of the widget; empty when there is none.
    QString linkAt(QPointF pos) const;
    // The time shown (empty while the message is not confirmed).
    QString timeText() const;

    // Draws the bubble into its cache ahead of being scrolled into sight.
    void preparePaint();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // The picture was tapped; the viewer is asked to open it.
    void imageViewerRequested(const nimbrel::ImageViewerRequest &request);
    // A link was clicked; it is being opened.
    void linkActivated(const QString &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void rebuildChildren();
    const BubbleLayout &layoutFor(int width) const;
    void placeChildren();
    void refreshPicture();
    void rebuildWalletCard();
    void updateSpinner();
    void openSenderProfile();
    void paintContent(QPainter &painter);
    void paintSenderLine(QPainter &painter, const BubbleLayout &l) const;
    void paintText(QPainter &painter, const BubbleLayout &l) const;
    void paintEmoji(QPainter &painter, const BubbleLayout &l) const;
    void paintContactCard(QPainter &painter, const BubbleLayout &l) const;
    void paintCallRecord(QPainter &painter, const BubbleLayout &l) const;
    void paintPicture(QPainter &painter, BubbleLayout &l) const;
    void paintReactions(QPainter &painter, const BubbleLayout &l) const;
    // Whether something drawn is moving (then the bubble is painted directly, not kept).
    bool paintsLive() const;
    // What the bubble itself draws, in its own coordinates.
    QRect paintedArea(const BubbleLayout &layout) const;
    quint64 paintKey() const;
    // Something the bubble draws changed: paint it again.
    void repaintContent();
    void paintCard(QPainter &painter, const QRectF &box) const;
    void paintTimeChip(QPainter &painter, const BubbleLayout &l, bool withEdited) const;
    void handleTap(QPointF pos);
    void startLongPress(QPoint globalPos);
    void cancelLongPress();

    Inputs m_in;
    BubbleKind m_kind = BubbleKind::Text;
    BubblePalette m_palette;
    bool m_readOnly = false;
    mutable std::unique_ptr<BubbleLayout> m_layout;
    mutable quint64 m_layoutSerial = 0;
    PaintCache m_paintCache;

    AvatarWidget *m_avatar = nullptr;
    AvatarWidget *m_contactAvatar = nullptr;
    StickerView *m_sticker = nullptr;
    EmojiStatusWidget *m_senderStatus = nullptr;
    EmojiStatusWidget *m_contactStatus = nullptr;
    ChatPicture *m_picture = nullptr;
    ChatPicture *m_quoteThumb = nullptr;
    LiveWalletBubble *m_walletCard = nullptr;
    QString m_walletSource; // what the card was made from
    VideoBubbleView *m_video = nullptr;
    AlbumBubbleView *m_album = nullptr;
    // Kept while the row shows the same message: a note playing or a file downloading goes on.
    VoiceBubbleView *m_voice = nullptr;
    FileBubbleView *m_file = nullptr;

    Timer *m_longPress;
    Timer *m_spinner;
    int m_spinnerAngle = 0;
    QPoint m_pressGlobal;
    QPointF m_pressPos;
    bool m_pressed = false;
    bool m_longPressFired = false;
};

} // namespace nimbrel
