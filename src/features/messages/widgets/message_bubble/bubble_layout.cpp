/*
 * Computes where the parts of a message row go, so that painting and hit testing can read finished
 * rectangles and baselines. layoutBubble gathers the shared facts in RowFacts, then hands them to
 * the function for the bubble's kind, which places its parts relative to the bubble's own top left
 * corner and returns the bubble's size. The reactions are wrapped next, and only then is the
 * column's position known and the parts moved into row coordinates. Parts derived from already
 * moved rectangles, such as the card's footer or the picture's band, must come after that move.
 */
#include "features/messages/widgets/message_bubble/bubble_layout.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/text_style.h"
#include "features/chat/utils/album_content.h"
#include "features/messages/widgets/message_bubble/media_metrics.h"
#include "shared/utils/link_utils.h"
#include "shared/utils/sticker_url.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

// Row
constexpr double kBubbleLayoutRunGap = 8; // above the first and below the last message of a run
constexpr double kInRunGap = 2;           // between messages of one run
constexpr double kBubbleLayoutSidePad = 8;
constexpr double kBubbleLayoutAvatarGap = 8;
// A row 400 wide allows a column of 280 beside an avatar and 300 without one. kMinColumn takes
// over in very narrow rows.
constexpr double kColumnShareWithAvatar = 0.70;
constexpr double kColumnShare = 0.75;
constexpr double kMinColumn = 80;

// Text bubble
constexpr double kBubbleLayoutTextSize = 17;
constexpr double kBubbleLayoutTextLineHeight = 1.4;
constexpr double kTextLetterSpacing = -0.3;
constexpr double kVerticalInset = 8;
constexpr double kAwayInset = 12;
// The side facing the row's edge gets this inset and the other side gets kAwayInset. The two add
// up to 26 whoever sent the message, so the text wraps at the same width.
constexpr double kTailInset = 14;
constexpr double kMinTextWidth = 40;
constexpr double kSenderSize = 14;
constexpr double kEmojiSenderSize = 13;
constexpr double kSenderGap = 4;
constexpr double kQuoteGap = 5;
constexpr double kQuoteSecondaryOpacity = 0.65;
constexpr double kMetaRight = 8;
constexpr double kMetaBottom = 6;
// The four rooms are fixed widths picked by sender and edited state. Own messages get more because
// they carry a delivery status besides the time.
constexpr double kOwnTimeRoom = 54;
constexpr double kOwnEditedTimeRoom = 88;
constexpr double kOtherTimeRoom = 42;
constexpr double kOtherEditedTimeRoom = 66;

// Emoji-only
constexpr double kEmojiSquares[] = {100, 80, 64};
constexpr double kEmojiGlyphShare = 0.8;
constexpr double kEmojiFontShare = 0.75; // a glyph's height to its font's pixel size
constexpr double kEmojiMetaGap = 4;

// Contact card
constexpr double kCardMaxWidth = 260;
constexpr double kBubbleLayoutCardPad = 12;
constexpr double kCardNameSize = 16;
constexpr double kCardUsernameSize = 13;
constexpr double kCardNameGap = 2;
// layoutContact and placeContactFooter both build on this height, so the meta, the icon and the
// label stay on one middle line.
constexpr double kCardFooterHeight = 32;
constexpr double kCardFooterSize = 12;
constexpr double kCardIconSize = 14;
constexpr double kCardIconGap = 6;
constexpr double kBubbleLayoutChevronSize = 16;
constexpr double kChevronGap = 4;
constexpr double kMinCardText = 20;

// Call record
constexpr double kCallMaxWidth = 280;
constexpr double kCallTailInset = 16;
constexpr double kCallLabelSize = 16;
constexpr double kCallTimeSize = 12;
constexpr double kCallIconSize = 15;
constexpr double kCallIconGap = 4;
constexpr double kCallRowGap = 2;
constexpr double kCallButtonSize = 26;
constexpr double kCallButtonGap = 16;
constexpr double kMinCallText = 20;

// Sticker and the time chips
constexpr double kStickerChipGap = 2;
constexpr double kBubbleLayoutChipPadX = 6;
constexpr double kBubbleLayoutChipPadY = 2;

// Picture: the shaded band the time sits on
constexpr double kBandTop = 20;
constexpr double kBandRight = 8;
constexpr double kBandBottom = 6;

// Reactions
constexpr double kReactionGap = 4;
constexpr double kChipEmojiSize = 14;
constexpr double kChipCountSize = 12;
constexpr double kChipCountGap = 3;
constexpr double kBubbleLayoutChipHeight = 26;
constexpr double kChipPad = 8;

// The message text. A text wholly in the Latin letters below U+0300 skips the shaper (it loses only
// kerning and ligatures, which the tight letter spacing hides); anything else (combining marks, other
// scripts, emoji sequences) is shaped as always.
QFont bodyFont(const QString &text)
{
    QFont font = pixelFont(kBubbleLayoutTextSize, 400, kTextLetterSpacing);
    constexpr char16_t kFirstShapedCodeUnit = 0x0300;
    // Surrogate halves start at 0xD800, so an emoji outside the basic plane fails this test
    // without being decoded. An empty text passes it.
    const bool plainLatin =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < kFirstShapedCodeUnit; });
    if (plainLatin) {
        font.setStyleStrategy(QFont::PreferNoShaping);
    }
    return font;
}

QColor bubbleLayoutFaded(QColor color, double opacity)
{
    // Scales the alpha the colour already has: a colour at 0.5 faded by 0.65 ends at 0.325.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// Lets callers treat a missing value and an empty string alike with one isEmpty check.
QString bubbleLayoutOrEmpty(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// What the row reads of its inputs before placing anything.
struct RowFacts {
    // Both references point at the inputs given to layoutBubble, so the facts must not outlive
    // that call.
    const BubbleLayoutInputs &in;
    const MessageItem &item;
    bool isMe;
    bool avatarColumn;
    double maxColumn;
    QString time;
    // Set only for own messages; a message from someone else has no delivery status to show.
    std::optional<MessageStatus> status;
    bool senderLine;
    bool senderStatus;
    // Both sender sizes stay zero unless there is a sender line. layoutBubble fills them in before
    // it calls the function for the kind.
    double senderWidth = 0;
    double senderHeight = 0;
};

// Stacks the sender line, the quote and the text downwards with a running y, while contentWidth
// keeps the widest of them. The bubble thus shrinks to its content.
QSizeF bubbleLayoutLayoutText(BubbleLayout &l, const RowFacts &f)
{
    const BubbleLayoutInputs &in = f.in;
    // The insets come off first: a column of 300 leaves 274 for text and quote.
    const double innerMax = std::max(kMinTextWidth, f.maxColumn - kAwayInset - kTailInset);
    const double left = f.isMe ? kAwayInset : kTailInset;
    double y = kVerticalInset;
    double contentWidth = f.senderWidth;
    if (f.senderLine) {
        l.senderLine = QRectF(left, y, f.senderWidth, f.senderHeight);
        y += f.senderHeight + kSenderGap;
    }
    if (f.item->replyTo) {
        const ReplyInfo &reply = *f.item->replyTo;
        // An empty name from the inputs falls back to the one stored in the reply. The content and
        // type below fall back only when unset, so an empty replyContent is kept as it is.
        l.quoteContent.senderName =
            bubbleLayoutOrEmpty(in.replySenderName).isEmpty() ? reply.senderName : *in.replySenderName;
        l.quoteContent.content = in.replyContent.value_or(reply.content);
        l.quoteContent.type = in.replyType.value_or(MessageItemType::Text);
        l.quoteContent.fileName = in.replyFileName;
        l.quoteContent.thumb = in.replyThumbnail;
        l.quoteContent.accentColor = in.palette.quoteAccent;
        l.quoteContent.textColor = bubbleLayoutFaded(in.palette.textColor, kQuoteSecondaryOpacity);
        l.quoteContent.filled = true;
        // Measuring has to wait until the quote's content is complete, since the size is taken
        // from it.
        const QSizeF quote = ReplyPreview::measure(l.quoteContent, innerMax);
        l.quote = QRectF(QPointF(left, y), quote);
        y += quote.height() + kQuoteGap;
        contentWidth = std::max(contentWidth, quote.width());
    }
    const bool edited = f.item->isEdited;
    const double room = f.isMe ? (edited ? kOwnEditedTimeRoom : kOwnTimeRoom)
                               : (edited ? kOtherEditedTimeRoom : kOtherTimeRoom);
    const QString &content = f.item->content;
    // The line height is 17 * 1.4 = 23.8 pixels. The time's room goes in along with the text,
    // before layout wraps it.
    l.text.setText(content, bodyFont(content), kBubbleLayoutTextSize * kBubbleLayoutTextLineHeight,
                   LinkUtils::containsLink(content) ? BubbleTextLayout::Links::Marked
                                                    : BubbleTextLayout::Links::Plain,
                   in.palette.linkColor, room);
    const QSizeF text = l.text.layout(innerMax);
    l.textPos = QPointF(left, y);
    y += text.height();
    contentWidth = std::max(contentWidth, text.width());
    // Rounding up keeps fractional text widths from being cut: a content width of 100.2 gives a
    // bubble of 101 + 26 = 127.
    return QSizeF(std::ceil(contentWidth) + kAwayInset + kTailInset, std::ceil(y + kVerticalInset));
}

// Has no bubble padding: the sender line, the squares and the time chip are stacked from the
// origin, and the widest one sets the block's width.
QSizeF layoutEmoji(BubbleLayout &l, const RowFacts &f)
{
    const std::optional<EmojiOnly> emoji = detectPureEmoji(f.item->content);
    l.emoji = emoji ? emoji->clusters : QStringList();
    // The clamp keeps the index into kEmojiSquares valid even for an empty list. One emoji gets a
    // square of 100, two get 80 each (160 in all) and three get 64 each (192).
    const qsizetype count = std::clamp<qsizetype>(l.emoji.size(), 1, 3);
    const double side = kEmojiSquares[count - 1];
    // A square of 100 leads to a font of 100 * 0.8 * 0.75 = 60 pixels, so the glyph keeps a margin
    // inside its square.
    l.emojiFont = pixelFont(side * kEmojiGlyphShare * kEmojiFontShare);
    const double squaresWidth = side * double(l.emoji.size());
    // Reads l.meta, which layoutBubble must have filled by now.
    const double metaWidth = l.meta.width() + 2 * kBubbleLayoutChipPadX;
    const double blockWidth = std::max({squaresWidth, f.senderWidth, metaWidth});
    double y = 0;
    if (f.senderLine) {
        l.senderLine = QRectF(0, 0, f.senderWidth, f.senderHeight);
        y += f.senderHeight + kSenderGap;
    }
    // Own emoji sit against the right edge when the chip is wider than they are.
    const double squaresLeft = f.isMe ? blockWidth - squaresWidth : 0;
    for (qsizetype i = 0; i < l.emoji.size(); ++i) {
        l.emojiSquares.append(QRectF(squaresLeft + side * double(i), y, side, side));
    }
    y += side + kEmojiMetaGap;
    // Outside a bubble the time sits on a chip of its own, readable on any background.
    l.timeChip = QRectF(f.isMe ? blockWidth - metaWidth : 0, y, metaWidth,
                        BubbleMeta::kHeight + 2 * kBubbleLayoutChipPadY);
    return QSizeF(blockWidth, l.timeChip.bottom());
}

// Places the avatar, the name and the username of the card and reserves the footer's height. The
// chevron and the footer's parts are left to placeContactFooter.
QSizeF layoutContact(BubbleLayout &l, const RowFacts &f)
{
    const double w = std::min(kCardMaxWidth, f.maxColumn);
    l.contactAvatar = QRectF(kBubbleLayoutCardPad, kBubbleLayoutCardPad, BubbleLayout::kCardAvatarSize,
                             BubbleLayout::kCardAvatarSize);
    const double textLeft = kBubbleLayoutCardPad + BubbleLayout::kCardAvatarSize + kBubbleLayoutCardPad;
    // The right side keeps 12 + 16 + 4 = 32 free for the padding, the chevron and its gap. The
    // lower bound keeps the width positive on a narrow card.
    const double textWidth =
        std::max(kMinCardText, w - textLeft - kBubbleLayoutCardPad - kBubbleLayoutChevronSize - kChevronGap);
    const QString name =
        bubbleLayoutOrEmpty(f.item->contactName).isEmpty() ? nimbrel::tr(u"user"_s) : *f.item->contactName;
    const QString username = bubbleLayoutOrEmpty(f.item->contactUsername);
    l.contactName.font = pixelFont(kCardNameSize, 600);
    l.contactUsername.font = pixelFont(kCardUsernameSize);
    const QFontMetricsF nameMetrics(l.contactName.font);
    const QFontMetricsF userMetrics(l.contactUsername.font);
    // The gap and the second line count only when there is a username, so a name on its own is
    // centred against the avatar.
    const double textHeight =
        nameMetrics.height() + (username.isEmpty() ? 0 : kCardNameGap + userMetrics.height());
    const double textTop = kBubbleLayoutCardPad + (BubbleLayout::kCardAvatarSize - textHeight) / 2;
    const bool status = !bubbleLayoutOrEmpty(f.item->contactEmojiAvatar).isEmpty();
    // The status square is taken out of the name's room before eliding, so a long name shortens
    // instead of pushing the square into the chevron.
    const double nameRoom = textWidth - (status ? kSenderGap + BubbleLayout::kCardStatusSize : 0);
    l.contactName.text = nameMetrics.elidedText(name, Qt::ElideRight, nameRoom);
    l.contactName.baseline = QPointF(textLeft, textTop + nameMetrics.ascent());
    if (!username.isEmpty()) {
        l.contactUsername.text = userMetrics.elidedText(u"@"_s + username, Qt::ElideRight, textWidth);
    }
    l.contactUsername.baseline =
        QPointF(textLeft, textTop + nameMetrics.height() + kCardNameGap + userMetrics.ascent());
    if (status) {
        // A short name has the status right behind it; an elided one has it at the end of the
        // name's room.
        const double nameWidth = std::min(nameMetrics.horizontalAdvance(name), nameRoom);
        l.contactStatus = QRectF(textLeft + nameWidth + kSenderGap,
                                 textTop + (nameMetrics.height() - BubbleLayout::kCardStatusSize) / 2,
                                 BubbleLayout::kCardStatusSize, BubbleLayout::kCardStatusSize);
    }
    const double upper = kBubbleLayoutCardPad * 2 + BubbleLayout::kCardAvatarSize;
    // The anchor is the meta's bottom right corner. Half of the footer's height plus half of the
    // meta's puts the meta in the middle of the footer.
    l.metaAnchor = QPointF(w - kBubbleLayoutCardPad, upper + (kCardFooterHeight + BubbleMeta::kHeight) / 2);
    return QSizeF(w, upper + kCardFooterHeight);
}

// The card's chevron, divider and footer, placed once the card has its place.
void placeContactFooter(BubbleLayout &l)
{
    // Must equal the value of the same name in layoutContact, or the divider and footer drift away
    // from the meta and the card's height.
    const double upper = kBubbleLayoutCardPad * 2 + BubbleLayout::kCardAvatarSize;
    // Worked out from l.bubble in row coordinates, which is why this part is missing from the list
    // of rectangles layoutBubble shifts.
    l.contactChevron = QRectF(l.bubble.right() - kBubbleLayoutCardPad - kBubbleLayoutChevronSize,
                              l.bubble.top() + (upper - kBubbleLayoutChevronSize) / 2,
                              kBubbleLayoutChevronSize, kBubbleLayoutChevronSize);
    l.contactDividerY = l.bubble.top() + upper;
    const double footerMid = l.bubble.top() + upper + kCardFooterHeight / 2;
    l.contactFooterIcon = QRectF(l.bubble.left() + kBubbleLayoutCardPad, footerMid - kCardIconSize / 2,
                                 kCardIconSize, kCardIconSize);
    l.contactFooter.font = pixelFont(kCardFooterSize);
    const QFontMetricsF metrics(l.contactFooter.font);
    l.contactFooter.text = nimbrel::tr(u"cd_contact_card_label"_s);
    // Centres the text on the footer's middle: with an ascent of 11 and a descent of 3 the
    // baseline lies 4 below it, leaving 7 on either side.
    l.contactFooter.baseline = QPointF(l.bubble.left() + kBubbleLayoutCardPad + kCardIconSize + kCardIconGap,
                                       footerMid + (metrics.ascent() - metrics.descent()) / 2);
}

// Lays out a label above a row of icon and time, with the call button at the right. The text width
// is settled first, and the bubble's width is then built up around it.
QSizeF layoutCall(BubbleLayout &l, const RowFacts &f)
{
    const QString &content = f.item->content;
    l.call = parseCallContent(content, f.isMe);
    l.videoCall = isVideoCallText(content);
    l.callLabel.font = pixelFont(kCallLabelSize);
    l.callTime.font = pixelFont(kCallTimeSize);
    const QFontMetricsF labelMetrics(l.callLabel.font);
    const QFontMetricsF timeMetrics(l.callTime.font);
    // A call with a duration reads like "12:30 (01:05)"; one without shows only the time.
    const QString timeText =
        f.time + (l.call.durationText ? u" ("_s + *l.call.durationText + u')' : QString());
    const double rowWidth = kCallIconSize + kCallIconGap + timeMetrics.horizontalAdvance(timeText);
    const double left = f.isMe ? kAwayInset : kCallTailInset;
    const double right = f.isMe ? kCallTailInset : kAwayInset;
    // With a column of 300 the bubble is capped at 280, and taking off insets of 28, the gap of 16
    // and the button of 26 leaves 210 for text.
    const double maxText = std::max(kMinCallText, std::min(kCallMaxWidth, f.maxColumn) - left - right -
                                                      kCallButtonGap - kCallButtonSize);
    // The wider of label and row decides, rounded up, so a short record gives a narrow bubble and
    // a long one is elided at maxText.
    const double textWidth =
        std::min(maxText, std::ceil(std::max(labelMetrics.horizontalAdvance(l.call.label), rowWidth)));
    const double rowHeight = std::max(kCallIconSize, timeMetrics.height());
    const double h = kVerticalInset + labelMetrics.height() + kCallRowGap + rowHeight + kVerticalInset;
    const double w = left + textWidth + kCallButtonGap + kCallButtonSize + right;
    l.callLabel.text = labelMetrics.elidedText(l.call.label, Qt::ElideRight, textWidth);
    l.callLabel.baseline = QPointF(left, kVerticalInset + labelMetrics.ascent());
    const double rowTop = kVerticalInset + labelMetrics.height() + kCallRowGap;
    l.callIcon = QRectF(left, rowTop + (rowHeight - kCallIconSize) / 2, kCallIconSize, kCallIconSize);
    // The icon and its gap use 19 of the text width, so the time gets what remains.
    l.callTime.text =
        timeMetrics.elidedText(timeText, Qt::ElideRight, textWidth - kCallIconSize - kCallIconGap);
    l.callTime.baseline = QPointF(left + kCallIconSize + kCallIconGap,
                                  rowTop + (rowHeight + timeMetrics.ascent() - timeMetrics.descent()) / 2);
    l.callButton =
        QRectF(w - right - kCallButtonSize, (h - kCallButtonSize) / 2, kCallButtonSize, kCallButtonSize);
    return QSizeF(std::ceil(w), std::ceil(h));
}

QSizeF layoutSticker(BubbleLayout &l, const RowFacts &f)
{
    constexpr double kSize = BubbleLayout::kStickerSize;
    // The local path is used only when mediaUrl is unset.
    const QString url = f.item->mediaUrl.value_or(f.item->localPath.value_or(QString()));
    l.stickerPack = stickerPackIdFromUrl(url);
    // Own messages have a status even before the server confirms them, so they get a chip while
    // the time is still empty.
    const bool chip = !f.time.isEmpty() || f.status;
    // The chip under a sticker leaves the edited label out.
    const double chipWidth =
        chip ? l.meta.width() -
                   QFontMetricsF(pixelFont(BubbleMeta::kTimeSize)).horizontalAdvance(l.meta.editedLabel) +
                   2 * kBubbleLayoutChipPadX
             : 0;
    // The chip may be wider than the sticker. The sticker then keeps to the sender's side of the
    // block.
    const double w = std::max(kSize, chipWidth);
    l.sticker = QRectF(f.isMe ? w - kSize : 0, 0, kSize, kSize);
    double h = kSize;
    if (chip) {
        l.timeChip = QRectF(f.isMe ? w - chipWidth : 0, kSize + kStickerChipGap, chipWidth,
                            BubbleMeta::kHeight + 2 * kBubbleLayoutChipPadY);
        h = l.timeChip.bottom();
    }
    return QSizeF(w, h);
}

QSizeF layoutPicture(BubbleLayout &l, const RowFacts &f)
{
    const QSizeF picture = imageBubbleSize(f.item->width, f.item->height);
    l.picture = QRectF(QPointF(0, 0), picture);
    // A caption of nothing but spaces counts as none, and the time then goes onto the band over
    // the picture.
    const QString caption = f.item->content.trimmed();
    double h = picture.height();
    if (!caption.isEmpty()) {
        const BubblePalette &palette = f.in.palette;
        // The caption receives the time, status and edited label itself. Whether l.caption is set
        // later tells layoutBubble if the picture needs a band.
        l.caption = std::make_unique<MediaCaption>(MediaCaption::Inputs{
            caption, palette.textColor, palette.timeColor, f.time, f.status, palette.readMarkColor,
            f.item->isEdited ? std::optional<QString>(nimbrel::tr(u"cd_edited_label"_s)) : std::nullopt});
        const double captionHeight = l.caption->heightForWidth(picture.width());
        l.captionBox = QRectF(0, h, picture.width(), captionHeight);
        h += captionHeight;
    }
    return QSizeF(picture.width(), std::ceil(h));
}

// Places the chips at the origin, wrapped within the column's width; gives the size they take.
QSizeF layoutReactions(BubbleLayout &l, const MessageItem &item, double maxColumn)
{
    const QList<ReactionGroup> groups = groupReactions(item.reactionList());
    if (groups.isEmpty()) {
        return {};
    }
    l.chipEmojiFont = pixelFont(kChipEmojiSize);
    l.chipCountFont = pixelFont(kChipCountSize);
    const QFontMetricsF emojiMetrics(l.chipEmojiFont);
    const QFontMetricsF countMetrics(l.chipCountFont);
    double x = 0;
    double y = 0;
    double width = 0;
    for (const ReactionGroup &group : groups) {
        BubbleReactionChip chip;
        chip.emoji = group.emoji;
        const double emojiWidth = emojiMetrics.horizontalAdvance(group.emoji);
        double w = 2 * kChipPad + emojiWidth;
        // A count appears from two users on. An emoji 17 wide makes a chip of 33; a count 7 wide
        // raises that to 43.
        if (group.userNames.size() > 1) {
            chip.count = QString::number(group.userNames.size());
            w += kChipCountGap + countMetrics.horizontalAdvance(chip.count);
        }
        w = std::ceil(w);
        // The check on x keeps a chip wider than the column on its row instead of leaving an empty
        // row above it. With a column of 100 and chips of 43, the third would start at 94 and end
        // at 137, so it moves to x = 0, y = 30.
        if (x > 0 && x + w > maxColumn) {
            x = 0;
            y += kBubbleLayoutChipHeight + kReactionGap;
        }
        chip.box = QRectF(x, y, w, kBubbleLayoutChipHeight);
        chip.emojiBox = QRectF(x + kChipPad, y, emojiWidth, kBubbleLayoutChipHeight);
        if (!chip.count.isEmpty()) {
            const double countLeft = x + kChipPad + emojiWidth + kChipCountGap;
            chip.countBox = QRectF(countLeft, y, x + w - kChipPad - countLeft, kBubbleLayoutChipHeight);
        }
        l.chips.append(chip);
        x += w + kReactionGap;
        // Takes the trailing gap off again, so the reported width ends at the last chip's edge and
        // right alignment comes out exact.
        width = std::max(width, x - kReactionGap);
    }
    return QSizeF(width, y + kBubbleLayoutChipHeight);
}

} // namespace

// Refines the kind that the message's type stands for by looking at the content. layoutBubble does
// not call this; it goes by the kind in its inputs.
BubbleKind bubbleKindOf(const MessageItem &item)
{
    switch (const BubbleKind kind = messageKindInfo(item->type).bubble) {
    case BubbleKind::Text:
        return detectPureEmoji(item->content) ? BubbleKind::Emoji : BubbleKind::Text;
    case BubbleKind::Album: {
        const std::optional<AlbumContent> album = AlbumContent::tryDecode(item->content);
        // An album that cannot be decoded or has no items is shown as a single picture.
        return album && !album->items.isEmpty() ? BubbleKind::Album : BubbleKind::Image;
    }
    default:
        return kind;
    }
}

// Gives the chips' boxes in the order of chips, so an index into the result is also an index into
// chips.
QList<QRectF> BubbleLayout::chipRects() const
{
    QList<QRectF> rects;
    rects.reserve(chips.size());
    for (const BubbleReactionChip &chip : chips) {
        rects.append(chip.box);
    }
    return rects;
}

// Runs in fixed stages: facts and meta, sender line, the bubble by kind, reactions, column, shift
// to row coordinates, then the parts that depend on shifted ones. The stages read each other's
// results, so their order matters.
BubbleLayout layoutBubble(const BubbleLayoutInputs &in, int width)
{
    BubbleLayout l;
    l.width = width;
    const MessageItem &item = in.message;
    const bool isMe = item->isMe;
    // The column is reserved for all messages of a run, though only the last one shows the avatar,
    // so the bubbles line up.
    const bool avatarColumn = in.showSenderInfo && !isMe;
    const bool senderLine = in.showSenderInfo && in.isFirstInGroup && !isMe &&
                            (in.kind == BubbleKind::Text || in.kind == BubbleKind::Emoji);
    RowFacts f{
        .in = in,
        .item = item,
        .isMe = isMe,
        .avatarColumn = avatarColumn,
        .maxColumn = std::max(kMinColumn, width * (avatarColumn ? kColumnShareWithAvatar : kColumnShare)),
        .time = bubbleTime(item),
        .status = isMe ? std::optional<MessageStatus>(item->status) : std::nullopt,
        .senderLine = senderLine,
        .senderStatus = senderLine && !bubbleLayoutOrEmpty(item->senderEmojiAvatar).isEmpty(),
    };
    const double top = in.isFirstInGroup ? kBubbleLayoutRunGap : kInRunGap;
    const double bottomGap = in.isLastInGroup ? kBubbleLayoutRunGap : kInRunGap;
    // Has to be filled before the switch on the kind, since the emoji and sticker layouts take
    // their chip's width from it.
    l.meta = {item->isEdited ? nimbrel::tr(u"cd_edited_label"_s) : QString(), f.time, f.status,
              in.palette.timeColor, in.palette.readMarkColor};

    // Sender line (text and emoji bubbles of others, first of a run).
    double senderNameWidth = 0;
    if (senderLine) {
        l.senderName.font = pixelFont(in.kind == BubbleKind::Emoji ? kEmojiSenderSize : kSenderSize, 600);
        const QFontMetricsF metrics(l.senderName.font);
        senderNameWidth = std::ceil(metrics.horizontalAdvance(item->senderName));
        f.senderWidth = senderNameWidth + (f.senderStatus ? kSenderGap + BubbleLayout::kSenderStatusSize : 0);
        f.senderHeight = std::ceil(metrics.height());
        // The room is the name's own rounded width plus one pixel, so rounding cannot cause an
        // ellipsis.
        l.senderName.text = metrics.elidedText(item->senderName, Qt::ElideRight, senderNameWidth + 1);
        // Only the height within the line is known here; the final position is set once the line
        // itself has been moved.
        l.senderName.baseline = QPointF(0, metrics.ascent());
    }

    QSizeF bubbleSize;
    switch (in.kind) {
    case BubbleKind::Text:
        bubbleSize = bubbleLayoutLayoutText(l, f);
        break;
    case BubbleKind::Emoji:
        bubbleSize = layoutEmoji(l, f);
        break;
    case BubbleKind::Contact:
        bubbleSize = layoutContact(l, f);
        break;
    case BubbleKind::Call:
        bubbleSize = layoutCall(l, f);
        break;
    case BubbleKind::Sticker:
        bubbleSize = layoutSticker(l, f);
        break;
    case BubbleKind::Image:
        bubbleSize = layoutPicture(l, f);
        break;
    case BubbleKind::Wallet:
    case BubbleKind::Video:
    case BubbleKind::Album:
    case BubbleKind::Voice:
    case BubbleKind::File:
        // These kinds are measured by a callback that gets the column's width. Without one the
        // bubble has no size and just the reactions take up room.
        bubbleSize = in.measureView ? in.measureView(f.maxColumn) : QSizeF(0, 0);
        break;
    }

    const QSizeF reactions = layoutReactions(l, item, f.maxColumn);

    // The column: the bubble, then the reactions; aligned to the sender's side.
    const double columnWidth = std::max(bubbleSize.width(), reactions.width());
    // The gap counts only when there are chips, so a message without reactions is no taller than
    // its bubble.
    const double columnHeight =
        bubbleSize.height() + (l.chips.isEmpty() ? 0 : kReactionGap + reactions.height());
    const double columnLeft =
        isMe ? width - kBubbleLayoutSidePad - columnWidth
             : kBubbleLayoutSidePad + (avatarColumn ? BubbleLayout::kAvatarSize + kBubbleLayoutAvatarGap : 0);
    l.column = QRectF(columnLeft, top, columnWidth, columnHeight);
    // When the reactions are wider than an own bubble, the bubble keeps to the right: a bubble of
    // 120 in a column of 200 starts 80 in.
    const double bubbleLeft = isMe ? l.column.right() - bubbleSize.width() : columnLeft;
    l.bubble = QRectF(QPointF(bubbleLeft, top), bubbleSize);
    const QPointF origin = l.bubble.topLeft();
    const auto shift = [&origin](QRectF &r) {
        if (!r.isNull()) {
            r.translate(origin);
        }
    };
    // A rectangle filled in relative to the bubble must be listed here, or it stays near the row's
    // top left corner. Parts computed further down from shifted rectangles must not be, or they
    // would move twice.
    for (QRectF *r : {&l.senderLine, &l.quote, &l.callButton, &l.callIcon, &l.sticker, &l.timeChip,
                      &l.picture, &l.captionBox, &l.contactAvatar, &l.contactStatus}) {
        shift(*r);
    }
    for (QRectF &square : l.emojiSquares) {
        square.translate(origin);
    }
    l.textPos += origin;
    l.metaAnchor += origin;
    l.callLabel.baseline += origin;
    l.callTime.baseline += origin;
    l.contactName.baseline += origin;
    l.contactUsername.baseline += origin;
    if (!l.senderLine.isNull()) {
        l.senderName.baseline = QPointF(l.senderLine.left(), l.senderLine.top() + l.senderName.baseline.y());
        if (f.senderStatus) {
            constexpr double kStatus = BubbleLayout::kSenderStatusSize;
            // senderWidth already includes the status and its gap, so the square fits at the
            // line's right end without touching the name.
            l.senderStatus =
                QRectF(l.senderLine.right() - kStatus,
                       l.senderLine.top() + (l.senderLine.height() - kStatus) / 2, kStatus, kStatus);
        }
    }
    // Comes after the shift because these cases read l.bubble and l.picture in row coordinates.
    // The text case replaces the anchor moved above.
    switch (in.kind) {
    case BubbleKind::Text:
        l.metaAnchor = l.bubble.bottomRight() - QPointF(kMetaRight, kMetaBottom);
        break;
    case BubbleKind::Contact:
        placeContactFooter(l);
        break;
    case BubbleKind::Image:
        // With a caption the time is part of the caption, so only a bare picture gets a band, laid
        // along its bottom edge.
        if (!l.caption) {
            const double bandHeight = kBandTop + BubbleMeta::kHeight + kBandBottom;
            l.pictureBand =
                QRectF(l.picture.left(), l.picture.bottom() - bandHeight, l.picture.width(), bandHeight);
            l.pictureBandAnchor = l.pictureBand.bottomRight() - QPointF(kBandRight, kBandBottom);
        }
        break;
    default:
        break;
    }
    if (!l.timeChip.isNull()) {
        l.timeChipAnchor = l.timeChip.bottomRight() - QPointF(kBubbleLayoutChipPadX, kBubbleLayoutChipPadY);
    }

    // The chips move as one block to the sender's side. Within the block, wrapped rows still start
    // at its left edge.
    const QPointF chipsOrigin(isMe ? l.column.right() - reactions.width() : columnLeft,
                              l.bubble.bottom() + kReactionGap);
    for (BubbleReactionChip &chip : l.chips) {
        chip.box.translate(chipsOrigin);
        chip.emojiBox.translate(chipsOrigin);
        if (!chip.countBox.isNull()) {
            chip.countBox.translate(chipsOrigin);
        }
    }
    const bool avatar = avatarColumn && in.isLastInGroup;
    if (avatar) {
        // The avatar stands on the bottom of the column, so reactions under the bubble move it
        // down too.
        l.avatar = QRectF(kBubbleLayoutSidePad, l.column.bottom() - BubbleLayout::kAvatarSize,
                          BubbleLayout::kAvatarSize, BubbleLayout::kAvatarSize);
    }
    // Rounded up so that the whole-pixel row never cuts its content: 8 + 40.5 + 2 gives 51.
    l.height = int(std::ceil(top + columnHeight + bottomGap));
    return l;
}

} // namespace nimbrel
