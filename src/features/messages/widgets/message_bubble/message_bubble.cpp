#include "features/messages/widgets/message_bubble/message_bubble.h"

#include "core/i18n/app_localizations.h"
#include "core/services/global_haptics.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "features/chat/utils/album_content.h"
#include "features/messages/widgets/album_bubble/album_bubble_view.h"
#include "features/messages/widgets/album_bubble/media_caption.h"
#include "features/messages/widgets/message_bubble/bubble_background_painter.h"
#include "features/messages/widgets/message_bubble/bubble_content.h"
#include "features/messages/widgets/message_bubble/bubble_glyphs.h"
#include "features/messages/widgets/message_bubble/bubble_meta.h"
#include "features/messages/widgets/message_bubble/bubble_path.h"
#include "features/messages/widgets/message_bubble/bubble_shadow.h"
#include "features/messages/widgets/message_bubble/bubble_text_layout.h"
#include "features/messages/widgets/message_bubble/chat_picture.h"
#include "features/messages/widgets/message_bubble/chat_picture_cache.h"
#include "features/messages/widgets/message_bubble/file_bubble.h"
#include "features/messages/widgets/message_bubble/media_address.h"
#include "features/messages/widgets/message_bubble/media_metrics.h"
#include "features/messages/widgets/message_bubble/video_bubble_view.h"
#include "features/messages/widgets/message_bubble/voice_bubble.h"
#include "features/messages/widgets/reply_preview/reply_preview.h"
#include "features/stickers/widgets/sticker_pack_sheet.h"
#include "features/wallet/widgets/live_red_packet_bubble.h"
#include "features/wallet/widgets/live_transfer_bubble.h"
#include "shared/navigation/app_navigation.h"
#include "shared/utils/link_utils.h"
#include "shared/utils/sticker_url.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/colored_name_widget.h"
#include "shared/widgets/emoji_status_widget.h"
#include "shared/widgets/sticker_view.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

// Row
constexpr double kRunGap = 8;   // above the first and below the last message of a run
constexpr double kInRunGap = 2; // between messages of one run
constexpr double kSidePad = 8;
constexpr double kAvatarSize = 32;
constexpr double kAvatarGap = 8;
constexpr double kColumnShareWithAvatar = 0.70;
constexpr double kColumnShare = 0.75;

// Text bubble
constexpr double kTextSize = 17;
constexpr double kTextLineHeight = 1.4;
constexpr double kTextLetterSpacing = -0.3;
constexpr double kVerticalInset = 8;
constexpr double kAwayInset = 12;
constexpr double kTailInset = 14;
constexpr double kSenderSize = 14;
constexpr double kEmojiSenderSize = 13;
constexpr double kSenderGap = 4;
constexpr double kSenderStatusSize = 14;
constexpr double kQuoteGap = 5;
constexpr double kQuoteSecondaryOpacity = 0.65;
constexpr double kMetaRight = 8;
constexpr double kMetaBottom = 6;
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
constexpr double kCardPad = 12;
constexpr double kCardAvatar = 48;
constexpr double kCardNameSize = 16;
constexpr double kCardUsernameSize = 13;
constexpr double kCardStatusSize = 18;
constexpr double kCardFooterHeight = 32;
constexpr double kCardFooterSize = 12;
constexpr double kCardIconSize = 14;
constexpr double kChevronSize = 16;
constexpr ShadowSpec kCardShadow{0.10, 6, {0, 1.5}};

// Call record
constexpr double kCallMaxWidth = 280;
constexpr double kCallTailInset = 16;
constexpr double kCallLabelSize = 16;
constexpr double kCallTimeSize = 12;
constexpr double kCallIconSize = 15;
constexpr double kCallButtonSize = 26;
constexpr double kCallButtonGap = 16;
constexpr QRgb kMissedRed = 0xFFFF3B30;
constexpr QRgb kAnsweredGreen = 0xFF34C759;

// Sticker
constexpr double kStickerSize = 160;
constexpr double kStickerChipGap = 2;
constexpr double kChipPadX = 6;
constexpr double kChipPadY = 2;
constexpr double kChipRadius = 10;
constexpr double kChipOpacity = 0.28;

// Image
constexpr ShadowSpec kPictureShadow{0.10, 5, {0, 2}};
constexpr double kBandTop = 20;
constexpr double kBandRight = 8;
constexpr double kBandBottom = 6;
constexpr double kBandOpacity = 0.5;

// Reactions
constexpr double kReactionGap = 4;
constexpr double kChipEmojiSize = 14;
constexpr double kChipCountSize = 12;
constexpr double kChipCountGap = 3;
constexpr double kChipHeight = 26;
constexpr double kChipPad = 8;
constexpr double kChipCorner = 12;

constexpr auto kLongPressDelay = 500ms;
constexpr auto kSpinnerFrame = 50ms;
constexpr int kSpinnerStep = 30; // degrees per frame
constexpr double kTapSlop = 8;   // pixels the pointer may move before a press is no tap

QFont fontOf(double size, int weight = 400, double spacing = 0)
{
    return TextStyle{.size = size, .weight = weight, .letterSpacing = spacing}.font();
}

// The message text. A text wholly in the Latin letters below U+0300 skips the shaper (it loses only
// kerning and ligatures, which the tight letter spacing hides); anything else (combining marks, other
// scripts, emoji sequences) is shaped as always.
QFont bodyFont(const QString &text)
{
    QFont font = fontOf(kTextSize, 400, kTextLetterSpacing);
    constexpr char16_t kFirstShapedCodeUnit = 0x0300;
    const bool plainLatin =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < kFirstShapedCodeUnit; });
    if (plainLatin) {
        font.setStyleStrategy(QFont::PreferNoShaping);
    }
    return font;
}

QColor faded(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QString orEmpty(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

BubbleKind kindOf(const MessageItem &item)
{
    switch (const BubbleKind kind = messageKindInfo(item->type).bubble) {
    case BubbleKind::Text:
        return detectPureEmoji(item->content) ? BubbleKind::Emoji : BubbleKind::Text;
    case BubbleKind::Album: {
        const std::optional<AlbumContent> album = AlbumContent::tryDecode(item->content);
        return album && !album->items.isEmpty() ? BubbleKind::Album : BubbleKind::Image;
    }
    default:
        return kind;
    }
}

} // namespace

// Everything the bubble draws, placed for one width.
struct MessageBubble::Layout {
    int width = -1;
    int height = 0;
    QRectF column;
    QRectF bubble;
    QRectF avatar;
    QRectF senderLine;
    QRectF senderStatus;
    QString senderName;
    double senderSize = kSenderSize;
    bool hasQuote = false;
    ReplyPreviewContent quoteContent;
    QRectF quote;
    BubbleTextLayout text;
    QPointF textPos;
    BubbleMeta meta;
    QPointF metaAnchor; // bottom-right of the meta row
    QList<QRectF> emojiSquares;
    QStringList emoji;
    // contact card
    QRectF contactAvatar;
    QRectF contactStatus;
    QString contactName;
    QPointF contactNamePos;
    QString contactUsername;
    QPointF contactUsernamePos;
    double contactTextWidth = 0;
    // call record
    CallRecordInfo call;
    bool videoCall = false;
    QRectF callButton;
    QPointF callLabelPos;
    QRectF callIcon;
    QPointF callTimePos;
    QString callTimeText;
    double callTextWidth = 0;
    // sticker
    QRectF sticker;
    QRectF timeChip;
    std::optional<qint64> stickerPack;
    // picture
    QRectF picture;
    std::unique_ptr<MediaCaption> caption;
    QRectF captionBox;
    // plain card
    // reactions
    QList<ReactionGroup> reactions;
    QList<QRectF> chips;
};

MessageBubble::MessageBubble(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_longPress(new Timer(this))
    , m_spinner(new Timer(this))
{
    setObjectName(u"messageBubble"_s);
    setMouseTracking(true);
    m_paintCache.follow(*this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressDelay);
    connect(m_longPress, &Timer::timeout, this, [this] {
        m_longPressFired = true;
        if (m_layout && m_layout->avatar.contains(m_pressPos)) {
            if (m_in.onAvatarLongPress) {
                GlobalHaptics::medium();
                m_in.onAvatarLongPress(m_in.message->senderId, m_in.message->senderName);
            }
        } else if (m_in.onLongPressStart) {
            m_in.onLongPressStart(m_pressGlobal);
        }
    });
    m_spinner->setSingleShot(false);
    m_spinner->setInterval(kSpinnerFrame);
    connect(m_spinner, &Timer::timeout, this, [this] {
        m_spinnerAngle = (m_spinnerAngle + kSpinnerStep) % 360;
        repaintContent();
    });
    m_in = std::move(inputs);
    rebuild();
}

MessageBubble::~MessageBubble() = default;

MessageBubble *MessageBubble::readOnly(const MessageItem &message, const QColor &outgoingColor,
                                       const QColor &incomingColor, QWidget *parent)
{
    Inputs inputs;
    inputs.message = message;
    inputs.outgoingColor = outgoingColor;
    inputs.incomingColor = incomingColor;
    auto *bubble = new MessageBubble(std::move(inputs), parent);
    bubble->m_readOnly = true;
    bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    bubble->setMouseTracking(false);
    return bubble;
}

void MessageBubble::setInputs(Inputs inputs)
{
    m_in = std::move(inputs);
    rebuild();
}

void MessageBubble::rebuild()
{
    m_kind = kindOf(m_in.message);
    m_palette = BubblePalette::of(m_in.outgoingColor, m_in.incomingColor, m_in.message->isMe);
    m_layout.reset();
    cancelLongPress();
    rebuildChildren();
    updateSpinner();
    updateGeometry();
    // A bubble not given its size yet is laid out when it gets one, not at the default size.
    if (testAttribute(Qt::WA_Resized) || isVisible()) {
        placeChildren();
    }
    repaintContent();
}

void MessageBubble::rebuildChildren()
{
    // A row bound to another message (or the same one again) keeps the child views its kind still
    // needs and gives them the new message; only views the new message has no use for go.
    const MessageItem &item = m_in.message;
    const auto drop = [](auto *&child) { delete std::exchange(child, nullptr); };
    const auto quiet = [](QWidget *child) {
        // The bubble reads every gesture itself, by position.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        child->show();
    };
    // An emoji status view shows one status for good: kept while the status stays.
    const auto status = [this, &quiet](EmojiStatusWidget *&view, const QString &text, double size) {
        if (view && view->emojiStatus() == text) {
            return;
        }
        delete view;
        view = new EmojiStatusWidget(text, size, this);
        quiet(view);
    };

    if (m_in.showSenderInfo && !item->isMe && m_in.isLastInGroup) {
        const AvatarWidget::Config config{.name = item->senderName,
                                          .avatar = orEmpty(item->senderAvatar),
                                          .id = item->senderId,
                                          .nicknameColor = orEmpty(item->senderNicknameColor),
                                          .size = kAvatarSize};
        if (m_avatar) {
            m_avatar->setConfig(config);
        } else {
            m_avatar = new AvatarWidget(config, this);
            m_avatar->setObjectName(u"bubbleAvatar"_s);
            quiet(m_avatar);
        }
    } else {
        drop(m_avatar);
    }
    const bool senderLine = m_in.showSenderInfo && m_in.isFirstInGroup && !item->isMe &&
                            (m_kind == BubbleKind::Text || m_kind == BubbleKind::Emoji);
    if (senderLine && !orEmpty(item->senderEmojiAvatar).isEmpty()) {
        status(m_senderStatus, *item->senderEmojiAvatar, kSenderStatusSize);
    } else {
        drop(m_senderStatus);
    }

    if (m_kind == BubbleKind::Contact) {
        const QString name = orEmpty(item->contactName);
        const AvatarWidget::Config config{.name = name.isEmpty() ? nimbrel::tr(u"user"_s) : name,
                                          .avatar = orEmpty(item->contactAvatar),
                                          .id = orEmpty(item->contactUserId),
                                          .nicknameColor = orEmpty(item->contactNicknameColor),
                                          .size = kCardAvatar};
        if (m_contactAvatar) {
            m_contactAvatar->setConfig(config);
        } else {
            m_contactAvatar = new AvatarWidget(config, this);
            m_contactAvatar->setObjectName(u"contactCardAvatar"_s);
            quiet(m_contactAvatar);
        }
        if (!orEmpty(item->contactEmojiAvatar).isEmpty()) {
            status(m_contactStatus, *item->contactEmojiAvatar, kCardStatusSize);
        } else {
            drop(m_contactStatus);
        }
    } else {
        drop(m_contactAvatar);
        drop(m_contactStatus);
    }

    if (m_kind == BubbleKind::Sticker) {
        const QString url = item->mediaUrl.value_or(item->localPath.value_or(QString()));
        const StickerView::Config config{
            .url = url, .format = QString(), .size = kStickerSize, .animate = true};
        if (!m_sticker || m_sticker->config() != config) {
            delete m_sticker;
            m_sticker = new StickerView(config, this);
            m_sticker->setObjectName(u"bubbleSticker"_s);
            quiet(m_sticker);
        }
    } else {
        drop(m_sticker);
    }

    if (m_kind == BubbleKind::Image) {
        if (!m_picture) {
            m_picture = new ChatPicture(this);
            connect(m_picture, &ChatPicture::changed, this, &MessageBubble::repaintContent);
            // A local copy that does not decode: draw the server's copy instead.
            connect(m_picture, &ChatPicture::localFileFailed, this, [this] { refreshPicture(); });
        }
        refreshPicture();
    } else {
        drop(m_picture);
    }

    if (m_kind == BubbleKind::Video) {
        if (!m_video) {
            m_video = new VideoBubbleView(this);
        }
        m_video->setInputs({item, m_palette, m_in.isFirstInGroup, m_in.isLastInGroup});
        m_video->show();
    } else {
        drop(m_video);
    }

    if (m_kind == BubbleKind::Album) {
        if (!m_album) {
            m_album = new AlbumBubbleView(this);
        }
        m_album->setInputs({item, AlbumContent::tryDecode(item->content).value_or(AlbumContent{}), m_palette,
                            m_in.isFirstInGroup, m_in.isLastInGroup});
        m_album->show();
    } else {
        drop(m_album);
    }

    // A voice note or file view follows its message's playback or download: kept only for it.
    if (m_voice && (m_kind != BubbleKind::Voice || m_voice->messageId() != item->id)) {
        drop(m_voice);
    }
    if (m_kind == BubbleKind::Voice) {
        if (!m_voice) {
            m_voice = new VoiceBubbleView(this);
        }
        m_voice->setInputs({item, m_palette});
        m_voice->show();
    }
    if (m_file && (m_kind != BubbleKind::File || m_file->messageId() != item->id)) {
        drop(m_file);
    }
    if (m_kind == BubbleKind::File) {
        if (!m_file) {
            m_file = new FileBubbleView(this);
        }
        m_file->setInputs({item, m_palette});
        m_file->show();
    }

    if (m_kind == BubbleKind::Wallet) {
        rebuildWalletCard();
    }
    if (m_kind != BubbleKind::Wallet) {
        delete m_walletCard;
        m_walletCard = nullptr;
    }
    const bool quoteDrawn = m_kind == BubbleKind::Text && item->replyTo;
    bool quoteThumb = false;
    if (quoteDrawn && m_in.replyThumbnail.kind != MediaSource::Kind::None) {
        ReplyPreviewContent probe;
        probe.type = m_in.replyType.value_or(MessageItemType::Text);
        probe.thumb = m_in.replyThumbnail;
        quoteThumb = probe.showsThumbnail();
    }
    if (quoteThumb) {
        if (!m_quoteThumb) {
            m_quoteThumb = new ChatPicture(this);
            connect(m_quoteThumb, &ChatPicture::changed, this, &MessageBubble::repaintContent);
        }
        m_quoteThumb->setSource(m_in.replyThumbnail, ChatPictureCache::decodeWidthFor(
                                                         ReplyPreview::kThumbSide, devicePixelRatioF()));
    } else {
        drop(m_quoteThumb);
    }
    if (m_readOnly) {
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
}

void MessageBubble::rebuildWalletCard()
{
    const MessageItem &item = m_in.message;
    const QString source = QString::number(int(item->type)) + u'\n' + item->id + u'\n' +
                           QString::number(item->isMe) + u'\n' + item->content;
    // A row given the same message again keeps its card, and with it the record the card follows.
    if (m_walletCard && m_walletSource == source) {
        return;
    }
    delete m_walletCard;
    m_walletSource = source;
    if (item->type == MessageItemType::RedPacket) {
        m_walletCard = LiveRedPacketBubble::forMessage(item, this);
    } else {
        m_walletCard = LiveTransferBubble::forMessage(item, this);
    }
    // The bubble reads every gesture itself, by position.
    m_walletCard->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget *child : m_walletCard->findChildren<QWidget *>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_walletCard->show();
}

void MessageBubble::refreshPicture()
{
    if (!m_picture) {
        return;
    }
    const QSizeF box = imageBubbleSize(m_in.message->width, m_in.message->height);
    m_picture->setSource(imagePictureSource(m_in.message),
                         ChatPictureCache::decodeWidthFor(box.width(), devicePixelRatioF()));
}

void MessageBubble::updateSpinner()
{
    const bool spinning = m_in.message->isMe && m_in.message->status == MessageStatus::Sending && isVisible();
    if (spinning && !m_spinner->isActive()) {
        m_spinner->start();
    } else if (!spinning) {
        m_spinner->stop();
    }
}

const MessageBubble::Layout &MessageBubble::layoutFor(int width) const
{
    if (m_layout && m_layout->width == width) {
        return *m_layout;
    }
    auto l = std::make_unique<Layout>();
    l->width = width;
    ++m_layoutSerial;
    const MessageItem &item = m_in.message;
    const bool isMe = item->isMe;
    const bool avatarColumn = m_in.showSenderInfo && !isMe;
    const double maxColumn = std::max(80.0, width * (avatarColumn ? kColumnShareWithAvatar : kColumnShare));
    const double top = m_in.isFirstInGroup ? kRunGap : kInRunGap;
    const double bottomGap = m_in.isLastInGroup ? kRunGap : kInRunGap;
    const bool edited = item->isEdited;
    const QString time = bubbleTime(item);
    const std::optional<MessageStatus> status =
        isMe ? std::optional<MessageStatus>(item->status) : std::nullopt;
    l->meta = {edited ? nimbrel::tr(u"cd_edited_label"_s) : QString(), time, status, m_palette.timeColor,
               m_palette.readMarkColor};

    // Sender line (text and emoji bubbles of others, first of a run).
    const bool senderLine = m_in.showSenderInfo && m_in.isFirstInGroup && !isMe &&
                            (m_kind == BubbleKind::Text || m_kind == BubbleKind::Emoji);
    double senderWidth = 0;
    double senderHeight = 0;
    if (senderLine) {
        l->senderName = item->senderName;
        l->senderSize = m_kind == BubbleKind::Emoji ? kEmojiSenderSize : kSenderSize;
        const QFontMetricsF metrics(fontOf(l->senderSize, 600));
        senderWidth = std::ceil(metrics.horizontalAdvance(l->senderName));
        if (m_senderStatus) {
            senderWidth += kSenderGap + kSenderStatusSize;
        }
        senderHeight = std::ceil(metrics.height());
    }

    QSizeF bubbleSize;
    switch (m_kind) {
    case BubbleKind::Text: {
        const double away = kAwayInset;
        const double tail = kTailInset;
        const double innerMax = std::max(40.0, maxColumn - away - tail);
        const double left = isMe ? away : tail;
        double y = kVerticalInset;
        double contentWidth = senderWidth;
        if (senderLine) {
            l->senderLine = QRectF(left, y, senderWidth, senderHeight);
            y += senderHeight + kSenderGap;
        }
        if (item->replyTo) {
            l->hasQuote = true;
            const ReplyInfo &reply = *item->replyTo;
            l->quoteContent.senderName =
                orEmpty(m_in.replySenderName).isEmpty() ? reply.senderName : *m_in.replySenderName;
            l->quoteContent.content = m_in.replyContent.value_or(reply.content);
            l->quoteContent.type = m_in.replyType.value_or(MessageItemType::Text);
            l->quoteContent.fileName = m_in.replyFileName;
            l->quoteContent.thumb = m_in.replyThumbnail;
            l->quoteContent.accentColor = m_palette.quoteAccent;
            l->quoteContent.textColor = faded(m_palette.textColor, kQuoteSecondaryOpacity);
            l->quoteContent.filled = true;
            const QSizeF quote = ReplyPreview::measure(l->quoteContent, innerMax);
            l->quote = QRectF(QPointF(left, y), quote);
            y += quote.height() + kQuoteGap;
            contentWidth = std::max(contentWidth, quote.width());
        }
        const double room = isMe ? (edited ? kOwnEditedTimeRoom : kOwnTimeRoom)
                                 : (edited ? kOtherEditedTimeRoom : kOtherTimeRoom);
        l->text.setText(item->content, bodyFont(item->content), kTextSize * kTextLineHeight,
                        LinkUtils::containsLink(item->content) ? BubbleTextLayout::Links::Marked
                                                               : BubbleTextLayout::Links::Plain,
                        m_palette.linkColor, room);
        const QSizeF text = l->text.layout(innerMax);
        l->textPos = QPointF(left, y);
        y += text.height();
        contentWidth = std::max(contentWidth, text.width());
        bubbleSize = QSizeF(std::ceil(contentWidth) + away + tail, std::ceil(y + kVerticalInset));
        break;
    }
    case BubbleKind::Emoji: {
        const std::optional<EmojiOnly> emoji = detectPureEmoji(item->content);
        l->emoji = emoji ? emoji->clusters : QStringList();
        const qsizetype count = std::clamp<qsizetype>(l->emoji.size(), 1, 3);
        const double side = kEmojiSquares[count - 1];
        const double squaresWidth = side * double(l->emoji.size());
        const double metaWidth = l->meta.width() + 2 * kChipPadX;
        const double blockWidth = std::max({squaresWidth, senderWidth, metaWidth});
        double y = 0;
        if (senderLine) {
            l->senderLine = QRectF(0, 0, senderWidth, senderHeight);
            y += senderHeight + kSenderGap;
        }
        const double squaresLeft = isMe ? blockWidth - squaresWidth : 0;
        for (qsizetype i = 0; i < l->emoji.size(); ++i) {
            l->emojiSquares.append(QRectF(squaresLeft + side * double(i), y, side, side));
        }
        y += side + kEmojiMetaGap;
        // Outside a bubble the time sits on a chip of its own, readable on any background.
        l->timeChip =
            QRectF(isMe ? blockWidth - metaWidth : 0, y, metaWidth, BubbleMeta::kHeight + 2 * kChipPadY);
        bubbleSize = QSizeF(blockWidth, l->timeChip.bottom());
        break;
    }
    case BubbleKind::Contact: {
        const double w = std::min(kCardMaxWidth, maxColumn);
        l->contactAvatar = QRectF(kCardPad, kCardPad, kCardAvatar, kCardAvatar);
        const double textLeft = kCardPad + kCardAvatar + kCardPad;
        l->contactTextWidth = std::max(20.0, w - textLeft - kCardPad - kChevronSize - 4);
        l->contactName = orEmpty(item->contactName).isEmpty() ? nimbrel::tr(u"user"_s) : *item->contactName;
        l->contactUsername = orEmpty(item->contactUsername);
        const QFontMetricsF nameMetrics(fontOf(kCardNameSize, 600));
        const QFontMetricsF userMetrics(fontOf(kCardUsernameSize));
        const double textHeight =
            nameMetrics.height() + (l->contactUsername.isEmpty() ? 0 : 2 + userMetrics.height());
        const double textTop = kCardPad + (kCardAvatar - textHeight) / 2;
        l->contactNamePos = QPointF(textLeft, textTop + nameMetrics.ascent());
        l->contactUsernamePos = QPointF(textLeft, textTop + nameMetrics.height() + 2 + userMetrics.ascent());
        if (m_contactStatus) {
            const double nameWidth = std::min(nameMetrics.horizontalAdvance(l->contactName),
                                              l->contactTextWidth - (kSenderGap + kCardStatusSize));
            l->contactStatus = QRectF(textLeft + nameWidth + kSenderGap,
                                      textTop + (nameMetrics.height() - kCardStatusSize) / 2, kCardStatusSize,
                                      kCardStatusSize);
        }
        const double upper = kCardPad * 2 + kCardAvatar;
        l->metaAnchor = QPointF(w - kCardPad, upper + (kCardFooterHeight + BubbleMeta::kHeight) / 2);
        bubbleSize = QSizeF(w, upper + kCardFooterHeight);
        break;
    }
    case BubbleKind::Call: {
        l->call = parseCallContent(item->content, isMe);
        l->videoCall = isVideoCallText(item->content);
        const QFontMetricsF labelMetrics(fontOf(kCallLabelSize));
        const QFontMetricsF timeMetrics(fontOf(kCallTimeSize));
        l->callTimeText = time + (l->call.durationText ? u" ("_s + *l->call.durationText + u')' : QString());
        const double rowWidth = kCallIconSize + 4 + timeMetrics.horizontalAdvance(l->callTimeText);
        const double left = isMe ? kAwayInset : kCallTailInset;
        const double right = isMe ? kCallTailInset : kAwayInset;
        const double maxText = std::max(20.0, std::min(kCallMaxWidth, maxColumn) - left - right -
                                                  kCallButtonGap - kCallButtonSize);
        l->callTextWidth =
            std::min(maxText, std::ceil(std::max(labelMetrics.horizontalAdvance(l->call.label), rowWidth)));
        const double rowHeight = std::max(kCallIconSize, timeMetrics.height());
        const double h = kVerticalInset + labelMetrics.height() + 2 + rowHeight + kVerticalInset;
        const double w = left + l->callTextWidth + kCallButtonGap + kCallButtonSize + right;
        l->callLabelPos = QPointF(left, kVerticalInset + labelMetrics.ascent());
        const double rowTop = kVerticalInset + labelMetrics.height() + 2;
        l->callIcon = QRectF(left, rowTop + (rowHeight - kCallIconSize) / 2, kCallIconSize, kCallIconSize);
        l->callTimePos = QPointF(left + kCallIconSize + 4,
                                 rowTop + (rowHeight + timeMetrics.ascent() - timeMetrics.descent()) / 2);
        l->callButton =
            QRectF(w - right - kCallButtonSize, (h - kCallButtonSize) / 2, kCallButtonSize, kCallButtonSize);
        bubbleSize = QSizeF(std::ceil(w), std::ceil(h));
        break;
    }
    case BubbleKind::Sticker: {
        const QString url = item->mediaUrl.value_or(item->localPath.value_or(QString()));
        l->stickerPack = stickerPackIdFromUrl(url);
        const bool chip = !time.isEmpty() || status;
        const double chipWidth =
            chip ? l->meta.width() -
                       QFontMetricsF(fontOf(BubbleMeta::kTimeSize)).horizontalAdvance(l->meta.editedLabel) +
                       2 * kChipPadX
                 : 0;
        const double w = std::max(kStickerSize, chipWidth);
        l->sticker = QRectF(isMe ? w - kStickerSize : 0, 0, kStickerSize, kStickerSize);
        double h = kStickerSize;
        if (chip) {
            l->timeChip = QRectF(isMe ? w - chipWidth : 0, kStickerSize + kStickerChipGap, chipWidth,
                                 BubbleMeta::kHeight + 2 * kChipPadY);
            h = l->timeChip.bottom();
        }
        bubbleSize = QSizeF(w, h);
        break;
    }
    case BubbleKind::Image: {
        const QSizeF picture = imageBubbleSize(item->width, item->height);
        l->picture = QRectF(QPointF(0, 0), picture);
        const QString caption = item->content.trimmed();
        double h = picture.height();
        if (!caption.isEmpty()) {
            l->caption = std::make_unique<MediaCaption>(MediaCaption::Inputs{
                caption, m_palette.textColor, m_palette.timeColor, time, status, m_palette.readMarkColor,
                edited ? std::optional<QString>(nimbrel::tr(u"cd_edited_label"_s)) : std::nullopt});
            const double captionHeight = l->caption->heightForWidth(picture.width());
            l->captionBox = QRectF(0, h, picture.width(), captionHeight);
            h += captionHeight;
        }
        bubbleSize = QSizeF(picture.width(), std::ceil(h));
        break;
    }
    case BubbleKind::Wallet:
        bubbleSize = m_walletCard ? QSizeF(m_walletCard->size()) : QSizeF();
        break;
    case BubbleKind::Video:
        bubbleSize = m_video->layoutFor(maxColumn);
        break;
    case BubbleKind::Album:
        bubbleSize = m_album->bubbleSize();
        break;
    case BubbleKind::Voice:
        bubbleSize = m_voice->layoutFor(maxColumn);
        break;
    case BubbleKind::File:
        bubbleSize = m_file->layoutFor(maxColumn);
        break;
    }

    // Reactions, wrapped within the column's width.
    l->reactions = groupReactions(item.reactionList());
    QList<QSizeF> chipSizes;
    for (const ReactionGroup &group : l->reactions) {
        double w = 2 * kChipPad + QFontMetricsF(fontOf(kChipEmojiSize)).horizontalAdvance(group.emoji);
        if (group.userNames.size() > 1) {
            w += kChipCountGap + QFontMetricsF(fontOf(kChipCountSize))
                                     .horizontalAdvance(QString::number(group.userNames.size()));
        }
        chipSizes.append(QSizeF(std::ceil(w), kChipHeight));
    }
    double reactionsWidth = 0;
    double reactionsHeight = 0;
    {
        double x = 0;
        double y = 0;
        for (const QSizeF &chip : chipSizes) {
            if (x > 0 && x + chip.width() > maxColumn) {
                x = 0;
                y += kChipHeight + kReactionGap;
            }
            l->chips.append(QRectF(QPointF(x, y), chip));
            x += chip.width() + kReactionGap;
            reactionsWidth = std::max(reactionsWidth, x - kReactionGap);
        }
        reactionsHeight = chipSizes.isEmpty() ? 0 : y + kChipHeight;
    }

    // The column: the bubble, then the reactions; aligned to the sender's side.
    const double columnWidth = std::max(bubbleSize.width(), reactionsWidth);
    const double columnHeight =
        bubbleSize.height() + (chipSizes.isEmpty() ? 0 : kReactionGap + reactionsHeight);
    const double columnLeft =
        isMe ? width - kSidePad - columnWidth : kSidePad + (avatarColumn ? kAvatarSize + kAvatarGap : 0);
    l->column = QRectF(columnLeft, top, columnWidth, columnHeight);
    const double bubbleLeft = isMe ? l->column.right() - bubbleSize.width() : columnLeft;
    l->bubble = QRectF(QPointF(bubbleLeft, top), bubbleSize);
    const QPointF origin = l->bubble.topLeft();
    const auto shift = [&origin](QRectF &r) {
        if (!r.isNull()) {
            r.translate(origin);
        }
    };
    shift(l->senderLine);
    shift(l->quote);
    shift(l->callButton);
    shift(l->callIcon);
    shift(l->sticker);
    shift(l->timeChip);
    shift(l->picture);
    shift(l->captionBox);
    shift(l->contactAvatar);
    shift(l->contactStatus);
    for (QRectF &square : l->emojiSquares) {
        square.translate(origin);
    }
    l->textPos += origin;
    l->metaAnchor += origin;
    l->callLabelPos += origin;
    l->callTimePos += origin;
    l->contactNamePos += origin;
    l->contactUsernamePos += origin;
    if (!l->senderLine.isNull() && m_senderStatus) {
        l->senderStatus = QRectF(l->senderLine.right() - kSenderStatusSize,
                                 l->senderLine.top() + (l->senderLine.height() - kSenderStatusSize) / 2,
                                 kSenderStatusSize, kSenderStatusSize);
    }
    const double chipsLeft = isMe ? l->column.right() - reactionsWidth : columnLeft;
    for (QRectF &chip : l->chips) {
        chip.translate(chipsLeft, l->bubble.bottom() + kReactionGap);
    }
    if (avatarColumn && m_avatar) {
        l->avatar = QRectF(kSidePad, l->column.bottom() - kAvatarSize, kAvatarSize, kAvatarSize);
    }
    l->height = int(std::ceil(top + columnHeight + bottomGap));
    m_layout = std::move(l);
    return *m_layout;
}

void MessageBubble::placeChildren()
{
    if (width() <= 0) {
        return;
    }
    const Layout &l = layoutFor(width());
    const auto place = [](QWidget *child, const QRectF &box) {
        if (child) {
            child->setGeometry(box.toAlignedRect());
        }
    };
    place(m_avatar, l.avatar);
    place(m_senderStatus, l.senderStatus);
    place(m_contactStatus, l.contactStatus);
    place(m_sticker, l.sticker);
    place(m_contactAvatar, l.contactAvatar);
    place(m_walletCard, l.bubble);
    place(m_video, l.bubble);
    place(m_album, l.bubble);
    place(m_voice, l.bubble);
    place(m_file, l.bubble);
}

int MessageBubble::heightForWidth(int width) const
{
    return layoutFor(width).height;
}

QSize MessageBubble::sizeHint() const
{
    const int w = width() > 0 ? width() : 480;
    return QSize(w, heightForWidth(w));
}

QSize MessageBubble::minimumSizeHint() const
{
    return QSize(0, 0);
}

QRectF MessageBubble::bubbleRect() const
{
    return layoutFor(width()).bubble;
}

QRectF MessageBubble::columnRect() const
{
    return layoutFor(width()).column;
}

QRectF MessageBubble::quoteRect() const
{
    return layoutFor(width()).quote;
}

QRectF MessageBubble::callButtonRect() const
{
    return layoutFor(width()).callButton;
}

QRectF MessageBubble::senderLineRect() const
{
    return layoutFor(width()).senderLine;
}

QRectF MessageBubble::pictureRect() const
{
    return layoutFor(width()).picture;
}

QList<QRectF> MessageBubble::reactionChipRects() const
{
    return layoutFor(width()).chips;
}

QList<QRectF> MessageBubble::emojiSquares() const
{
    return layoutFor(width()).emojiSquares;
}

QString MessageBubble::timeText() const
{
    return bubbleTime(m_in.message);
}

QString MessageBubble::linkAt(QPointF pos) const
{
    if (m_kind != BubbleKind::Text) {
        return {};
    }
    const Layout &l = layoutFor(width());
    return l.text.linkAt(pos - l.textPos);
}

void MessageBubble::repaintContent()
{
    m_paintCache.invalidate();
    update();
}

bool MessageBubble::paintsLive() const
{
    const auto animating = [](const ChatPicture *picture) { return picture && picture->isAnimating(); };
    return m_spinner->isActive() || animating(m_picture) || animating(m_quoteThumb);
}

QRect MessageBubble::paintedArea(const Layout &layout) const
{
    // Shadows and the tail reach a little beyond the column.
    constexpr int kOverhang = 16;
    return layout.column.toAlignedRect().adjusted(-kOverhang, -kOverhang, kOverhang, kOverhang) & rect();
}

quint64 MessageBubble::paintKey() const
{
    // Colours read from the theme while painting (the emoji, the reactions, the senders' names).
    return (m_layoutSerial << 1) | (AppTheme::current().isDark() ? 1 : 0);
}

void MessageBubble::preparePaint()
{
    if (width() <= 0 || !isVisible()) {
        return;
    }
    if (!paintsLive()) {
        m_paintCache.prepare(*this, paintedArea(layoutFor(width())), paintKey(),
                             [this](QPainter &p) { paintContent(p); });
    }
    if (m_video) {
        m_video->preparePaint();
    }
    if (m_album) {
        m_album->preparePaint();
    }
}

void MessageBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_paintCache.drawUnlessLive(painter, *this, paintedArea(layoutFor(width())), paintKey(), paintsLive(),
                                [this](QPainter &p) { paintContent(p); });
}

void MessageBubble::paintContent(QPainter &painter)
{
    Layout &l = const_cast<Layout &>(layoutFor(width()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const MessageItem &item = m_in.message;
    const bool isMe = item->isMe;

    const auto paintSender = [&] {
        if (l.senderLine.isNull()) {
            return;
        }
        const QFont font = fontOf(l.senderSize, 600);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        const QString code = orEmpty(item->senderNicknameColor);
        painter.setPen(code.isEmpty()
                           ? senderColor(item->senderId)
                           : ColoredNameWidget::nameColor(code, std::nullopt, AppTheme::current()));
        const double nameWidth = l.senderLine.width() - (m_senderStatus ? kSenderGap + kSenderStatusSize : 0);
        painter.drawText(QPointF(l.senderLine.left(), l.senderLine.top() + metrics.ascent()),
                         metrics.elidedText(l.senderName, Qt::ElideRight, nameWidth + 1));
    };

    switch (m_kind) {
    case BubbleKind::Text:
        BubbleBackgroundPainter{m_palette.bubbleColor, isMe, m_in.isFirstInGroup, m_in.isLastInGroup}.paint(
            painter, l.bubble);
        paintSender();
        if (l.hasQuote) {
            ReplyPreview::paint(painter, l.quote, l.quoteContent, m_quoteThumb);
        }
        l.text.paint(painter, l.textPos, m_palette.textColor);
        l.meta.paint(painter, l.bubble.bottomRight() - QPointF(kMetaRight, kMetaBottom), m_spinnerAngle);
        break;
    case BubbleKind::Emoji: {
        paintSender();
        for (qsizetype i = 0; i < l.emojiSquares.size(); ++i) {
            const QRectF square = l.emojiSquares[i];
            painter.setFont(fontOf(square.width() * kEmojiGlyphShare * kEmojiFontShare));
            painter.setPen(AppTheme::current().textColor);
            painter.drawText(square, Qt::AlignCenter, l.emoji[i]);
        }
        paintTimeChip(painter, l.timeChip, l.meta, true);
        break;
    }
    case BubbleKind::Contact: {
        paintCard(painter, l.bubble);
        const QFont nameFont = fontOf(kCardNameSize, 600);
        const QFontMetricsF nameMetrics(nameFont);
        painter.setFont(nameFont);
        painter.setPen(ColoredNameWidget::nameColor(item->contactNicknameColor, m_palette.textColor,
                                                    AppTheme::current()));
        const double nameRoom = l.contactTextWidth - (m_contactStatus ? kSenderGap + kCardStatusSize : 0);
        painter.drawText(l.contactNamePos, nameMetrics.elidedText(l.contactName, Qt::ElideRight, nameRoom));
        if (!l.contactUsername.isEmpty()) {
            const QFont userFont = fontOf(kCardUsernameSize);
            painter.setFont(userFont);
            painter.setPen(faded(m_palette.textColor, 0.6));
            painter.drawText(l.contactUsernamePos,
                             QFontMetricsF(userFont).elidedText(u"@"_s + l.contactUsername, Qt::ElideRight,
                                                                l.contactTextWidth));
        }
        const double upper = kCardPad * 2 + kCardAvatar;
        paintBubbleGlyph(painter, BubbleGlyph::Chevron,
                         QRectF(l.bubble.right() - kCardPad - kChevronSize,
                                l.bubble.top() + (upper - kChevronSize) / 2, kChevronSize, kChevronSize),
                         faded(m_palette.textColor, 0.4));
        painter.setPen(QPen(faded(m_palette.textColor, 0.1), 0.5));
        painter.drawLine(QPointF(l.bubble.left(), l.bubble.top() + upper),
                         QPointF(l.bubble.right(), l.bubble.top() + upper));
        const QColor footer = faded(m_palette.textColor, 0.5);
        const double footerMid = l.bubble.top() + upper + kCardFooterHeight / 2;
        paintBubbleGlyph(
            painter, BubbleGlyph::ContactCard,
            QRectF(l.bubble.left() + kCardPad, footerMid - kCardIconSize / 2, kCardIconSize, kCardIconSize),
            footer);
        const QFont footerFont = fontOf(kCardFooterSize);
        const QFontMetricsF footerMetrics(footerFont);
        painter.setFont(footerFont);
        painter.setPen(footer);
        painter.drawText(QPointF(l.bubble.left() + kCardPad + kCardIconSize + 6,
                                 footerMid + (footerMetrics.ascent() - footerMetrics.descent()) / 2),
                         nimbrel::tr(u"cd_contact_card_label"_s));
        l.meta.paint(painter, l.metaAnchor, m_spinnerAngle);
        break;
    }
    case BubbleKind::Call: {
        BubbleBackgroundPainter{m_palette.bubbleColor, isMe, m_in.isFirstInGroup, m_in.isLastInGroup}.paint(
            painter, l.bubble);
        const QFont labelFont = fontOf(kCallLabelSize);
        painter.setFont(labelFont);
        painter.setPen(m_palette.textColor);
        painter.drawText(l.callLabelPos,
                         QFontMetricsF(labelFont).elidedText(l.call.label, Qt::ElideRight, l.callTextWidth));
        const BubbleGlyph direction =
            l.call.isMissed ? (isMe ? BubbleGlyph::MissedOutgoingCall : BubbleGlyph::MissedIncomingCall)
                            : (isMe ? BubbleGlyph::OutgoingCall : BubbleGlyph::IncomingCall);
        paintBubbleGlyph(painter, direction, l.callIcon,
                         QColor::fromRgb(l.call.isMissed ? kMissedRed : kAnsweredGreen));
        const QFont timeFont = fontOf(kCallTimeSize);
        painter.setFont(timeFont);
        painter.setPen(m_palette.timeColor);
        painter.drawText(l.callTimePos,
                         QFontMetricsF(timeFont).elidedText(l.callTimeText, Qt::ElideRight,
                                                            l.callTextWidth - kCallIconSize - 4));
        paintBubbleGlyph(painter, l.videoCall ? BubbleGlyph::VideoCamera : BubbleGlyph::Phone, l.callButton,
                         m_palette.callButtonColor);
        break;
    }
    case BubbleKind::Sticker:
        paintTimeChip(painter, l.timeChip, l.meta, false);
        break;
    case BubbleKind::Image: {
        const ChatPicture::Fit fit =
            coversBox(item->width, item->height) ? ChatPicture::Fit::Cover : ChatPicture::Fit::Contain;
        const BubbleCorners corners = bubbleCorners(isMe, m_in.isFirstInGroup, m_in.isLastInGroup);
        if (l.caption) {
            BubbleBackgroundPainter{m_palette.bubbleColor, isMe, m_in.isFirstInGroup, m_in.isLastInGroup}
                .paint(painter, l.bubble);
            BubbleCorners top = corners;
            top.bottomLeft = 0;
            top.bottomRight = 0;
            painter.save();
            painter.setClipPath(roundedPath(l.picture, top));
            m_picture->paint(painter, l.picture, fit);
            painter.restore();
            l.caption->paint(painter, l.captionBox, m_spinnerAngle);
        } else {
            paintShadow(
                painter, l.picture,
                [&corners](QSizeF size) { return roundedPath(QRectF(QPointF(), size), corners); },
                kPictureShadow,
                u"picture:%1%2%3"_s.arg(isMe).arg(m_in.isFirstInGroup).arg(m_in.isLastInGroup),
                ShadowFill::Covered);
            painter.save();
            painter.setClipPath(roundedPath(l.picture, corners));
            m_picture->paint(painter, l.picture, fit);
            const double bandHeight = kBandTop + BubbleMeta::kHeight + kBandBottom;
            const QRectF band(l.picture.left(), l.picture.bottom() - bandHeight, l.picture.width(),
                              bandHeight);
            QLinearGradient shade(band.topLeft(), band.bottomLeft());
            shade.setColorAt(0, Qt::transparent);
            shade.setColorAt(1, QColor(0, 0, 0, int(255 * kBandOpacity)));
            painter.fillRect(band, shade);
            BubbleMeta meta = l.meta;
            meta.editedLabel.clear();
            meta.color = Qt::white;
            meta.readColor = Qt::white;
            meta.paint(painter, band.bottomRight() - QPointF(kBandRight, kBandBottom), m_spinnerAngle);
            painter.restore();
        }
        break;
    }
    case BubbleKind::Wallet:
        break; // the card draws itself
    case BubbleKind::Video:
    case BubbleKind::Album:
        // Drawn by their own views.
        break;
    case BubbleKind::Voice:
    case BubbleKind::File:
        // The card; the view draws what lies on it.
        paintCard(painter, l.bubble);
        break;
    }

    if (!l.chips.isEmpty()) {
        const bool dark = AppTheme::current().isDark();
        const QColor tint = dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 13);
        const QColor border = dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30);
        const QFont emojiFont = fontOf(kChipEmojiSize);
        const QFont countFont = fontOf(kChipCountSize);
        for (qsizetype i = 0; i < l.chips.size(); ++i) {
            const QRectF chip = l.chips[i];
            painter.setPen(QPen(border, 0.5));
            painter.setBrush(tint);
            painter.drawRoundedRect(chip.adjusted(0.25, 0.25, -0.25, -0.25), kChipCorner, kChipCorner);
            const ReactionGroup &group = l.reactions[i];
            painter.setFont(emojiFont);
            painter.setPen(AppTheme::current().textColor);
            const double emojiWidth = QFontMetricsF(emojiFont).horizontalAdvance(group.emoji);
            painter.drawText(QRectF(chip.left() + kChipPad, chip.top(), emojiWidth, chip.height()),
                             Qt::AlignCenter, group.emoji);
            if (group.userNames.size() > 1) {
                painter.setFont(countFont);
                painter.drawText(
                    QRectF(chip.left() + kChipPad + emojiWidth + kChipCountGap, chip.top(),
                           chip.right() - kChipPad - (chip.left() + kChipPad + emojiWidth + kChipCountGap),
                           chip.height()),
                    Qt::AlignVCenter | Qt::AlignLeft, QString::number(group.userNames.size()));
            }
        }
    }
}

void MessageBubble::paintCard(QPainter &painter, const QRectF &box) const
{
    const BubbleCorners corners = bubbleCorners(m_in.message->isMe, m_in.isFirstInGroup, m_in.isLastInGroup);
    paintShadow(
        painter, box, [&corners](QSizeF size) { return roundedPath(QRectF(QPointF(), size), corners); },
        kCardShadow,
        u"card:%1%2%3"_s.arg(m_in.message->isMe).arg(m_in.isFirstInGroup).arg(m_in.isLastInGroup),
        m_palette.bubbleColor.alpha() == 255 ? ShadowFill::Covered : ShadowFill::SeeThrough);
    painter.fillPath(roundedPath(box, corners), m_palette.bubbleColor);
}

void MessageBubble::paintTimeChip(QPainter &painter, const QRectF &chip, const BubbleMeta &meta,
                                  bool withEdited) const
{
    if (chip.isNull()) {
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(255 * kChipOpacity)));
    painter.drawRoundedRect(chip, kChipRadius, kChipRadius);
    BubbleMeta white = meta;
    if (!withEdited) {
        white.editedLabel.clear();
    }
    white.color = Qt::white;
    white.readColor = Qt::white;
    white.paint(painter, chip.bottomRight() - QPointF(kChipPadX, kChipPadY), m_spinnerAngle);
}

void MessageBubble::resizeEvent(QResizeEvent *)
{
    placeChildren();
}

void MessageBubble::showEvent(QShowEvent *)
{
    updateSpinner();
    placeChildren();
}

void MessageBubble::hideEvent(QHideEvent *)
{
    updateSpinner();
    cancelLongPress();
}

void MessageBubble::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange) {
        m_layout.reset();
        placeChildren();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange ||
        event->type() == QEvent::FontChange) {
        repaintContent();
    }
    QWidget::changeEvent(event);
}

void MessageBubble::startLongPress(QPoint globalPos)
{
    m_pressGlobal = globalPos;
    m_longPressFired = false;
    m_longPress->start();
}

void MessageBubble::cancelLongPress()
{
    m_longPress->stop();
    m_pressed = false;
    if (m_video) {
        m_video->setPressed(false);
    }
}

void MessageBubble::mousePressEvent(QMouseEvent *event)
{
    const Layout &l = layoutFor(width());
    const QPointF pos = event->position();
    const bool inColumn = l.column.contains(pos);
    const bool inAvatar = l.avatar.contains(pos);
    if (!inColumn && !inAvatar) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (inColumn && m_in.onSecondaryTapDown) {
            m_in.onSecondaryTapDown(event->globalPosition().toPoint());
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_pressPos = pos;
    startLongPress(event->globalPosition().toPoint());
    if (m_video && m_video->videoRect().translated(l.bubble.topLeft()).contains(pos)) {
        m_video->setPressed(true);
    }
    event->accept();
}

void MessageBubble::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (m_pressed) {
        if ((pos - m_pressPos).manhattanLength() > kTapSlop) {
            cancelLongPress();
        }
        return;
    }
    const Layout &l = layoutFor(width());
    const bool link = !linkAt(pos).isEmpty();
    const bool quote = m_in.onReplyTap && l.quote.contains(pos);
    const bool call = m_in.onCallTap && l.callButton.contains(pos);
    const bool profile = m_in.canOpenProfile && (l.avatar.contains(pos) || l.senderLine.contains(pos));
    const bool card = m_kind == BubbleKind::Contact && l.bubble.contains(pos) &&
                      !orEmpty(m_in.message->contactUserId).isEmpty();
    const bool sticker = m_kind == BubbleKind::Sticker && l.stickerPack && l.sticker.contains(pos);
    const bool picture = m_kind == BubbleKind::Image && l.picture.contains(pos) && m_in.message->mediaUrl;
    const bool wallet = m_kind == BubbleKind::Wallet && !m_readOnly && l.bubble.contains(pos);
    const bool media = (m_kind == BubbleKind::Video || m_kind == BubbleKind::Album ||
                        m_kind == BubbleKind::Voice || m_kind == BubbleKind::File) &&
                       l.bubble.contains(pos);
    if (link || quote || call || profile || card || sticker || picture || wallet || media) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void MessageBubble::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    const bool fired = m_longPressFired;
    cancelLongPress();
    m_longPressFired = false;
    if (!fired && (event->position() - m_pressPos).manhattanLength() <= kTapSlop) {
        handleTap(event->position());
    }
    event->accept();
}

void MessageBubble::mouseDoubleClickEvent(QMouseEvent *event)
{
    const Layout &l = layoutFor(width());
    if (event->button() == Qt::LeftButton && l.column.contains(event->position()) && m_in.onDoubleTap) {
        cancelLongPress();
        m_in.onDoubleTap();
        event->accept();
        return;
    }
    mousePressEvent(event);
}

void MessageBubble::leaveEvent(QEvent *)
{
    unsetCursor();
}

void MessageBubble::handleTap(QPointF pos)
{
    const Layout &l = layoutFor(width());
    const MessageItem &item = m_in.message;
    if (l.avatar.contains(pos)) {
        openSenderProfile();
        return;
    }
    if (const QString link = linkAt(pos); !link.isEmpty()) {
        Q_EMIT linkActivated(link);
        spawn(u"Chat", LinkUtils::openLink(this, link));
        return;
    }
    if (l.quote.contains(pos)) {
        if (m_in.onReplyTap) {
            m_in.onReplyTap();
        }
        return;
    }
    if (l.callButton.contains(pos)) {
        if (m_in.onCallTap) {
            m_in.onCallTap(l.videoCall);
        }
        return;
    }
    if (l.senderLine.contains(pos)) {
        openSenderProfile();
        return;
    }
    switch (m_kind) {
    case BubbleKind::Contact:
        if (l.bubble.contains(pos) && !orEmpty(item->contactUserId).isEmpty()) {
            AppNavigation::openUserProfile(this, orEmpty(item->contactName), *item->contactUserId,
                                           item->contactAvatar);
        }
        break;
    case BubbleKind::Sticker:
        if (l.sticker.contains(pos) && l.stickerPack) {
            pushStickerPackSheet(this, *l.stickerPack);
        }
        break;
    case BubbleKind::Image:
        if (l.picture.contains(pos)) {
            if (const std::optional<ImageViewerRequest> request = imageViewerRequestFor(item)) {
                Q_EMIT imageViewerRequested(*request);
                openImageViewer(this, *request);
            }
        }
        break;
    case BubbleKind::Wallet:
        if (l.bubble.contains(pos) && m_walletCard) {
            m_walletCard->tap();
        }
        break;
    case BubbleKind::Video:
        if (m_video && m_video->videoRect().translated(l.bubble.topLeft()).contains(pos)) {
            m_video->tap();
        }
        break;
    case BubbleKind::Album:
        if (m_album) {
            m_album->tapAt(pos - l.bubble.topLeft());
        }
        break;
    case BubbleKind::Voice:
        if (m_voice && l.bubble.contains(pos)) {
            m_voice->tap();
        }
        break;
    case BubbleKind::File:
        if (m_file && l.bubble.contains(pos)) {
            m_file->tap();
        }
        break;
    default:
        break;
    }
}

void MessageBubble::openSenderProfile()
{
    if (!m_in.canOpenProfile) {
        return;
    }
    const MessageItem &item = m_in.message;
    AppNavigation::openUserProfile(this, item->senderName, item->senderId, item->senderAvatar);
}

} // namespace nimbrel
