#pragma once

// Where everything of one message row lies for a width: the bubble column, the bubble, the avatar,
// the sender line, the quote, the text, the time, the emoji squares, the contact card's and call
// record's parts, the sticker, the picture and its caption, and the reaction chips. A value, worked
// out without a widget or a painter; the row paints from it and reads taps against its rectangles:
//
//   BubbleLayoutInputs in;
//   in.message = item;
//   in.kind = bubbleKindOf(item);
//   in.palette = BubblePalette::of(outgoing, incoming, item->isMe);
//   in.measureView = [view](double maxWidth) { return view->layoutFor(maxWidth); }; // media kinds
//   const BubbleLayout layout = layoutBubble(in, rowWidth);
//   if (layout.quote.contains(pos)) ...
//
// Videos, albums, voice notes, files and wallet cards lay themselves out in views of their own;
// their bubble takes the size `measureView` gives for the column's width.

#include "features/chat/providers/message_item.h"
#include "features/chat/utils/message_kind.h"
#include "features/messages/widgets/album_bubble/media_caption.h"
#include "features/messages/widgets/message_bubble/bubble_content.h"
#include "features/messages/widgets/message_bubble/bubble_meta.h"
#include "features/messages/widgets/message_bubble/bubble_palette.h"
#include "features/messages/widgets/message_bubble/bubble_text_layout.h"
#include "features/messages/widgets/message_bubble/media_source.h"
#include "features/messages/widgets/reply_preview/reply_preview.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace nimbrel {

// What a message draws as: its kind's bubble, an emoji-only text as emoji, an album that does not
// decode as a picture.
BubbleKind bubbleKindOf(const MessageItem &item);

struct BubbleLayoutInputs {
    MessageItem message;
    BubbleKind kind = BubbleKind::Text; // bubbleKindOf(message)
    BubblePalette palette;
    bool isFirstInGroup = true;
    bool isLastInGroup = true;
    bool showSenderInfo = false;

    // The quoted message, when it is loaded in the list.
    std::optional<MessageItemType> replyType;
    MediaSource replyThumbnail;
    std::optional<QString> replyFileName;
    std::optional<QString> replyContent;
    std::optional<QString> replySenderName;

    // The size of a bubble drawn by a view of its own, for the column's width (none: empty).
    std::function<QSizeF(double maxWidth)> measureView;
};

// A line of text placed on its baseline, already cut to the room it has.
struct BubbleLabel {
    QString text;
    QPointF baseline; // the left end of the baseline
    QFont font;
};

// One chip of the reactions row.
struct BubbleReactionChip {
    QRectF box;
    QRectF emojiBox;
    QString emoji;
    QRectF countBox; // null without a count
    QString count;
};

struct BubbleLayout {
    // Sizes the row's children are made at.
    static constexpr double kAvatarSize = 32;
    static constexpr double kSenderStatusSize = 14;
    static constexpr double kCardAvatarSize = 48;
    static constexpr double kCardStatusSize = 18;
    static constexpr double kStickerSize = 160;

    int width = -1;
    int height = 0;
    QRectF column; // the bubble and the reactions under it
    QRectF bubble;
    QRectF avatar; // null without an avatar

    // The sender line of others' text and emoji bubbles (first of a run): the name and its status.
    QRectF senderLine;
    BubbleLabel senderName;
    QRectF senderStatus;

    // Text bubble
    ReplyPreviewContent quoteContent;
    QRectF quote; // null without a quote
    BubbleTextLayout text;
    QPointF textPos;
    BubbleMeta meta;
    QPointF metaAnchor; // the bottom-right corner of the meta row (text bubble and contact card)

    // Emoji-only text
    QList<QRectF> emojiSquares;
    QStringList emoji;
    QFont emojiFont;

    // Time chip under an emoji text or a sticker (null: none)
    QRectF timeChip;
    QPointF timeChipAnchor;

    // Contact card
    QRectF contactAvatar;
    QRectF contactStatus;
    BubbleLabel contactName;
    BubbleLabel contactUsername; // "@name"; empty without a username
    QRectF contactChevron;
    double contactDividerY = 0;
    QRectF contactFooterIcon;
    BubbleLabel contactFooter;

    // Call record
    CallRecordInfo call;
    bool videoCall = false;
    BubbleLabel callLabel;
    QRectF callIcon;
    BubbleLabel callTime;
    QRectF callButton;

    // Sticker
    QRectF sticker;
    std::optional<qint64> stickerPack;

    // Picture; its caption under it, or the time on a shaded band over its bottom
    QRectF picture;
    std::unique_ptr<MediaCaption> caption;
    QRectF captionBox;
    QRectF pictureBand;
    QPointF pictureBandAnchor;

    // Reactions
    QList<BubbleReactionChip> chips;
    QFont chipEmojiFont;
    QFont chipCountFont;

    QList<QRectF> chipRects() const;
};

BubbleLayout layoutBubble(const BubbleLayoutInputs &in, int width);

} // namespace nimbrel
