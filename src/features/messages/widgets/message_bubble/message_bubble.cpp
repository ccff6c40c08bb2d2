/*
 * Shows one chat message as a widget. rebuild() sorts the message into a kind, keeps or replaces
 * the child views which that kind needs and drops the old layout; layoutFor() then works out a new
 * one when a width is asked for. Placing children, painting and hit testing all read that one
 * layout, so what is seen and what can be tapped agree. Painting goes through a cached picture
 * unless something is moving, and repaintContent() is how a change gets past that cache. Presses,
 * hovers and taps are resolved here by position and handed to callbacks, child views or
 * navigation.
 */
#include "features/messages/widgets/message_bubble/message_bubble.h"

#include "core/i18n/app_localizations.h"
#include "core/services/global_haptics.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "features/chat/utils/album_content.h"
#include "features/messages/widgets/album_bubble/album_bubble_view.h"
#include "features/messages/widgets/album_bubble/media_caption.h"
#include "features/messages/widgets/message_bubble/bubble_background_painter.h"
#include "features/messages/widgets/message_bubble/bubble_content.h"
#include "features/messages/widgets/message_bubble/bubble_glyphs.h"
#include "features/messages/widgets/message_bubble/bubble_layout.h"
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
#include "features/messages/widgets/message_colors.h"
#include "features/messages/widgets/reply_preview/reply_preview.h"
#include "features/stickers/widgets/sticker_pack_sheet.h"
#include "features/wallet/widgets/live_red_packet_bubble.h"
#include "features/wallet/widgets/live_transfer_bubble.h"
#include "shared/navigation/app_navigation.h"
#include "shared/utils/link_utils.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/colored_name_widget.h"
#include "shared/widgets/emoji_status_widget.h"
#include "shared/widgets/sticker_view.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

// Contact card
constexpr ShadowSpec kCardShadow{0.10, 6, {0, 1.5}};

// Time chips
constexpr double kMessageBubbleChipRadius = 10;
// Black at this opacity has an alpha of int(255 * 0.28) = 71, behind white time text.
constexpr double kChipOpacity = 0.28;

// Image
constexpr ShadowSpec kPictureShadow{0.10, 5, {0, 2}};
constexpr double kBandOpacity = 0.5;

// Reactions
constexpr double kChipCorner = 12;

constexpr auto kLongPressDelay = 500ms;
constexpr auto kSpinnerFrame = 50ms;
// Twelve frames make a full turn, so at 50 ms a frame the spinner goes round once in 600 ms.
constexpr int kMessageBubbleSpinnerStep = 30; // degrees per frame
constexpr double kMessageBubbleTapSlop = 8;   // pixels the pointer may move before a press is no tap

// Multiplies the alpha rather than setting it, so a colour that is already see-through gets
// fainter still: 0.5 faded by 0.6 ends at 0.3.
QColor messageBubbleFaded(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QString messageBubbleOrEmpty(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// The point is where the text's baseline starts, not its top left corner. An empty label is
// skipped, and neither the painter's font nor its pen changes then.
void drawLabel(QPainter &painter, const BubbleLabel &label, const QColor &color)
{
    if (label.text.isEmpty()) {
        return;
    }
    painter.setFont(label.font);
    painter.setPen(color);
    painter.drawText(label.baseline, label.text);
}

} // namespace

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
        // Set even when no callback is installed, so that the release after a long hold does not
        // count as a tap. A hold on the avatar without an avatar callback does nothing; it does
        // not fall back to the bubble's long press.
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
        m_spinnerAngle = (m_spinnerAngle + kMessageBubbleSpinnerStep) % 360;
        repaintContent();
    });
    // The inputs must be in place before rebuild(), which reads the message at once. The two
    // timers already exist by then because rebuild() stops one and may start the other.
    m_in = std::move(inputs);
    rebuild();
}

MessageBubble::~MessageBubble() = default;

// A bubble for display only: it has no callbacks and takes no mouse events. The constructor has
// already run rebuild() when the flag is set, but the attribute on the bubble itself also covers
// the children made there. As with other widgets the parent owns the result; without a parent the
// caller does.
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

// Replaces the inputs as a whole, callbacks included: one that is left empty in the new set is
// gone, not carried over from the old one.
void MessageBubble::setInputs(Inputs inputs)
{
    m_in = std::move(inputs);
    rebuild();
}

void MessageBubble::rebuild()
{
    // Kind and palette come first because the child views and the layout are both built from them.
    m_kind = bubbleKindOf(m_in.message);
    m_palette = BubblePalette::of(m_in.outgoingColor, m_in.incomingColor, m_in.message->isMe);
    // The old layout measured the previous message, so it is dropped before anything can be placed
    // by it. Cancelling the press likewise keeps a button held during the change from ending as a
    // tap on the new message.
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
    // The member is set to null before the child is deleted, so anything that runs during the
    // deletion finds null and not a dangling pointer. A child that was never made is fine, as
    // deleting null does nothing.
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

    // The avatar goes with the last message of a group and the sender's name with the first, so a
    // message alone in its group has both. One's own messages have neither. The avatar does not
    // depend on the kind, while the name line exists for text and emoji only.
    if (m_in.showSenderInfo && !item->isMe && m_in.isLastInGroup) {
        const AvatarWidget::Config config{.name = item->senderName,
                                          .avatar = messageBubbleOrEmpty(item->senderAvatar),
                                          .id = item->senderId,
                                          .nicknameColor = messageBubbleOrEmpty(item->senderNicknameColor),
                                          .size = BubbleLayout::kAvatarSize};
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
    // A text that is not empty also proves that the optional holds a value, which is why it can be
    // dereferenced in the branch.
    if (senderLine && !messageBubbleOrEmpty(item->senderEmojiAvatar).isEmpty()) {
        status(m_senderStatus, *item->senderEmojiAvatar, BubbleLayout::kSenderStatusSize);
    } else {
        drop(m_senderStatus);
    }

    if (m_kind == BubbleKind::Contact) {
        const QString name = messageBubbleOrEmpty(item->contactName);
        const AvatarWidget::Config config{.name = name.isEmpty() ? nimbrel::tr(u"user"_s) : name,
                                          .avatar = messageBubbleOrEmpty(item->contactAvatar),
                                          .id = messageBubbleOrEmpty(item->contactUserId),
                                          .nicknameColor = messageBubbleOrEmpty(item->contactNicknameColor),
                                          .size = BubbleLayout::kCardAvatarSize};
        if (m_contactAvatar) {
            m_contactAvatar->setConfig(config);
        } else {
            m_contactAvatar = new AvatarWidget(config, this);
            m_contactAvatar->setObjectName(u"contactCardAvatar"_s);
            quiet(m_contactAvatar);
        }
        if (!messageBubbleOrEmpty(item->contactEmojiAvatar).isEmpty()) {
            status(m_contactStatus, *item->contactEmojiAvatar, BubbleLayout::kCardStatusSize);
        } else {
            drop(m_contactStatus);
        }
    } else {
        drop(m_contactAvatar);
        drop(m_contactStatus);
    }

    if (m_kind == BubbleKind::Sticker) {
        // The server's address wins over the local path whenever it is set, even if it is set to
        // an empty string; the local path serves only while there is no address at all.
        const QString url = item->mediaUrl.value_or(item->localPath.value_or(QString()));
        const StickerView::Config config{
            .url = url, .format = QString(), .size = BubbleLayout::kStickerSize, .animate = true};
        // A view whose configuration is unchanged stays, so rebuilding the row for the same
        // sticker does not replace a running animation.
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
        // The signals are connected only when the view is made. Connecting on every rebuild would
        // repeat the slots once more for each time the row was bound.
        if (!m_picture) {
            m_picture = new ChatPicture(this);
            connect(m_picture, &ChatPicture::changed, this, &MessageBubble::repaintContent);
            // A local copy that does not decode: draw the server's copy instead.
            connect(m_picture, &ChatPicture::localFileFailed, this, [this] { refreshPicture(); });
        }
        // Needed for a kept view as well, since the message behind it may be a different one now.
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
        // Content that cannot be decoded becomes an empty album, so the view always gets a value
        // to lay out.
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
    // The same rule as for voice: another message id means a new view, even if both messages are
    // files.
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
        // The decode width follows from the side at which the thumbnail is drawn and the pixel
        // ratio of the screen, not from the size of the picture itself.
        m_quoteThumb->setSource(m_in.replyThumbnail, ChatPictureCache::decodeWidthFor(
                                                         ReplyPreview::kThumbSide, devicePixelRatioF()));
    } else {
        drop(m_quoteThumb);
    }
    // Repeated after each rebuild because a view created in this pass starts without the
    // attribute. Direct children are enough, as the attribute also shields what lies inside them.
    if (m_readOnly) {
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
}

void MessageBubble::rebuildWalletCard()
{
    const MessageItem &item = m_in.message;
    // A different type, id, side or content yields a new card. A change of anything else, such as
    // the sending status, leaves the present card in place. The type is part of the text because
    // it selects the class of card below.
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

// Runs on every rebuild and again when the local file turns out not to decode, so the source is
// chosen anew each time. The box comes from the size stated in the message, which is known before
// any picture has been loaded.
void MessageBubble::refreshPicture()
{
    if (!m_picture) {
        return;
    }
    const QSizeF box = imageBubbleSize(m_in.message->width, m_in.message->height);
    m_picture->setSource(imagePictureSource(m_in.message),
                         ChatPictureCache::decodeWidthFor(box.width(), devicePixelRatioF()));
}

// Ticks only for an own message that is being sent and is on screen, so hidden rows cause no
// repaints. Visibility is part of the test, which is why showEvent() and hideEvent() call this
// too; isVisible() already has its new value when they run.
void MessageBubble::updateSpinner()
{
    const bool spinning = m_in.message->isMe && m_in.message->status == MessageStatus::Sending && isVisible();
    if (spinning && !m_spinner->isActive()) {
        m_spinner->start();
    } else if (!spinning) {
        m_spinner->stop();
    }
}

// Keeps a single layout, the one for the width last asked for. The returned reference holds only
// until the layout is reset or another width is requested: asking for the height at 300 while the
// bubble is 480 wide replaces the layout, and the next paint computes the one for 480 again. Don't
// hold on to the result across such calls.
const BubbleLayout &MessageBubble::layoutFor(int width) const
{
    if (m_layout && m_layout->width == width) {
        return *m_layout;
    }
    // Part of paintKey(), so a picture painted from an earlier layout no longer matches, even if
    // the new layout has the same width.
    ++m_layoutSerial;
    BubbleLayoutInputs in;
    in.message = m_in.message;
    in.kind = m_kind;
    in.palette = m_palette;
    in.isFirstInGroup = m_in.isFirstInGroup;
    in.isLastInGroup = m_in.isLastInGroup;
    in.showSenderInfo = m_in.showSenderInfo;
    in.replyType = m_in.replyType;
    in.replyThumbnail = m_in.replyThumbnail;
    in.replyFileName = m_in.replyFileName;
    in.replyContent = m_in.replyContent;
    in.replySenderName = m_in.replySenderName;
    // The media kinds' views lay themselves out; their bubble takes the size they ask for.
    in.measureView = [this](double maxWidth) {
        // The views are used without a null check for most kinds. That rests on rebuildChildren()
        // having made the view for m_kind, so the two must not change separately. The wallet card
        // and the album report a size of their own without being given the maximum width.
        switch (m_kind) {
        case BubbleKind::Wallet:
            return m_walletCard ? QSizeF(m_walletCard->size()) : QSizeF(0, 0);
        case BubbleKind::Video:
            return m_video->layoutFor(maxWidth);
        case BubbleKind::Album:
            return m_album->bubbleSize();
        case BubbleKind::Voice:
            return m_voice->layoutFor(maxWidth);
        case BubbleKind::File:
            return m_file->layoutFor(maxWidth);
        default:
            return QSizeF(0, 0);
        }
    };
    m_layout = std::make_unique<BubbleLayout>(layoutBubble(in, width));
    return *m_layout;
}

// Moves each child to its box in the layout for the current width. Children that this kind does
// not have are null and skipped. Without a width there is nothing to lay out; resizeEvent() comes
// back here once there is.
void MessageBubble::placeChildren()
{
    if (width() <= 0) {
        return;
    }
    const BubbleLayout &l = layoutFor(width());
    const auto place = [](QWidget *child, const QRectF &box) {
        if (child) {
            // Rounds outwards so that no part of the box is cut off: left 10.4 and right 50.2
            // become 10 and 51, a child 41 px wide.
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

// Costs a whole layout when the width differs from the cached one, and leaves that new layout in
// the cache.
int MessageBubble::heightForWidth(int width) const
{
    return layoutFor(width).height;
}

QSize MessageBubble::sizeHint() const
{
    // Before the bubble has a width the hint is worked out for 480 px, since the height makes
    // sense only together with some width.
    const int w = width() > 0 ? width() : 480;
    return QSize(w, heightForWidth(w));
}

QSize MessageBubble::minimumSizeHint() const
{
    return QSize(0, 0);
}

// This and the getters after it answer in the bubble's own coordinates for its current width. They
// read the rectangles that painting and hit testing use, so they can't drift away from what is on
// screen.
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
    return layoutFor(width()).chipRects();
}

QList<QRectF> MessageBubble::emojiSquares() const
{
    return layoutFor(width()).emojiSquares;
}

QString MessageBubble::timeText() const
{
    return bubbleTime(m_in.message);
}

// The text block counts from its own corner, so the position is shifted first: with the text at
// (60, 30), a pointer at (100, 40) asks about (40, 10). Other kinds give an empty string, which
// callers read as no link.
QString MessageBubble::linkAt(QPointF pos) const
{
    if (m_kind != BubbleKind::Text) {
        return {};
    }
    const BubbleLayout &l = layoutFor(width());
    return l.text.linkAt(pos - l.textPos);
}

// For changes that paintKey() does not show, such as a newly loaded picture or the spinner's
// angle. update() alone could bring the old cached picture back.
void MessageBubble::repaintContent()
{
    m_paintCache.invalidate();
    update();
}

// While the spinner turns or a picture is animated the content differs from frame to frame, so a
// cached picture would be out of date as soon as it was made.
bool MessageBubble::paintsLive() const
{
    const auto animating = [](const ChatPicture *picture) { return picture && picture->isAnimating(); };
    return m_spinner->isActive() || animating(m_picture) || animating(m_quoteThumb);
}

// The result is cut to the widget, so the extra margin never asks for pixels outside it.
QRect MessageBubble::paintedArea(const BubbleLayout &layout) const
{
    // Shadows and the tail reach a little beyond the column.
    constexpr int kOverhang = 16;
    return layout.column.toAlignedRect().adjusted(-kOverhang, -kOverhang, kOverhang, kOverhang) & rect();
}

// The lowest bit holds dark or light and the rest the layout's number: layout 5 gives 10 in a
// light theme and 11 in a dark one. Either change alone makes a new key.
quint64 MessageBubble::paintKey() const
{
    // Colours read from the theme while painting (the emoji, the reactions, the senders' names).
    return (m_layoutSerial << 1) | (AppTheme::current().isDark() ? 1 : 0);
}

// Lets the picture be made ahead of the paint event. The area and key have to be worked out
// exactly as in paintEvent(), or the prepared picture would not fit there. Video and album views
// paint themselves and so prepare their own.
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
    // The caption lays its text out when first painted.
    BubbleLayout &l = const_cast<BubbleLayout &>(layoutFor(width()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Each case paints only what lies beneath or beside the child views, because Qt draws children
    // on top of their parent. A sticker therefore needs just its time chip here, and a voice note
    // or file just its card.
    switch (m_kind) {
    case BubbleKind::Text:
        paintText(painter, l);
        break;
    case BubbleKind::Emoji:
        paintEmoji(painter, l);
        break;
    case BubbleKind::Contact:
        paintContactCard(painter, l);
        break;
    case BubbleKind::Call:
        paintCallRecord(painter, l);
        break;
    case BubbleKind::Sticker:
        paintTimeChip(painter, l, false);
        break;
    case BubbleKind::Image:
        paintPicture(painter, l);
        break;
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
    // Reactions come last and for every kind, so they lie over the bubble where the two overlap.
    paintReactions(painter, l);
}

void MessageBubble::paintSenderLine(QPainter &painter, const BubbleLayout &l) const
{
    if (l.senderLine.isNull()) {
        return;
    }
    const MessageItem &item = m_in.message;
    const QString code = messageBubbleOrEmpty(item->senderNicknameColor);
    // A colour code set by the sender is used if there is one; otherwise the colour is derived
    // from the sender's id, so the same sender gets the same treatment in each message.
    drawLabel(painter, l.senderName,
              code.isEmpty() ? senderColor(item->senderId)
                             : ColoredNameWidget::nameColor(code, std::nullopt, AppTheme::current()));
}

void MessageBubble::paintText(QPainter &painter, const BubbleLayout &l) const
{
    // The background has to come first, as the name, quote, text and time are all drawn on top of
    // it.
    BubbleBackgroundPainter{m_palette.bubbleColor, m_in.message->isMe, m_in.isFirstInGroup,
                            m_in.isLastInGroup}
        .paint(painter, l.bubble);
    paintSenderLine(painter, l);
    if (!l.quote.isNull()) {
        ReplyPreview::paint(painter, l.quote, l.quoteContent, m_quoteThumb);
    }
    l.text.paint(painter, l.textPos, m_palette.textColor);
    l.meta.paint(painter, l.metaAnchor, m_spinnerAngle);
}

void MessageBubble::paintEmoji(QPainter &painter, const BubbleLayout &l) const
{
    paintSenderLine(painter, l);
    painter.setFont(l.emojiFont);
    // There is no bubble behind large emoji, so the pen takes the theme's text colour and not the
    // palette's.
    painter.setPen(AppTheme::current().textColor);
    // Squares and emoji are two lists read by the same index, so the layout must fill them in
    // step.
    for (qsizetype i = 0; i < l.emojiSquares.size(); ++i) {
        painter.drawText(l.emojiSquares[i], Qt::AlignCenter, l.emoji[i]);
    }
    paintTimeChip(painter, l, true);
}

// Paints the card and its texts; the contact's avatar and status are child views above it. The
// quieter parts are all the bubble's text colour at lower opacity, from 0.6 for the username to
// 0.1 for the divider, so they suit either side's palette.
void MessageBubble::paintContactCard(QPainter &painter, const BubbleLayout &l) const
{
    paintCard(painter, l.bubble);
    drawLabel(painter, l.contactName,
              ColoredNameWidget::nameColor(m_in.message->contactNicknameColor, m_palette.textColor,
                                           AppTheme::current()));
    drawLabel(painter, l.contactUsername, messageBubbleFaded(m_palette.textColor, 0.6));
    paintBubbleGlyph(painter, BubbleGlyph::Chevron, l.contactChevron,
                     messageBubbleFaded(m_palette.textColor, 0.4));
    painter.setPen(QPen(messageBubbleFaded(m_palette.textColor, 0.1), 0.5));
    painter.drawLine(QPointF(l.bubble.left(), l.contactDividerY),
                     QPointF(l.bubble.right(), l.contactDividerY));
    const QColor footer = messageBubbleFaded(m_palette.textColor, 0.5);
    paintBubbleGlyph(painter, BubbleGlyph::ContactCard, l.contactFooterIcon, footer);
    drawLabel(painter, l.contactFooter, footer);
    l.meta.paint(painter, l.metaAnchor, m_spinnerAngle);
}

void MessageBubble::paintCallRecord(QPainter &painter, const BubbleLayout &l) const
{
    const bool isMe = m_in.message->isMe;
    BubbleBackgroundPainter{m_palette.bubbleColor, isMe, m_in.isFirstInGroup, m_in.isLastInGroup}.paint(
        painter, l.bubble);
    drawLabel(painter, l.callLabel, m_palette.textColor);
    // Two flags pick one of four glyphs: being the sender means outgoing, and a missed call has
    // its own arrow for each direction. The colour depends only on whether the call was missed.
    const BubbleGlyph direction =
        l.call.isMissed ? (isMe ? BubbleGlyph::MissedOutgoingCall : BubbleGlyph::MissedIncomingCall)
                        : (isMe ? BubbleGlyph::OutgoingCall : BubbleGlyph::IncomingCall);
    paintBubbleGlyph(
        painter, direction, l.callIcon,
        QColor::fromRgb(l.call.isMissed ? message_colors::kMissedCall : message_colors::kAnsweredCall));
    drawLabel(painter, l.callTime, m_palette.timeColor);
    paintBubbleGlyph(painter, l.videoCall ? BubbleGlyph::VideoCamera : BubbleGlyph::Phone, l.callButton,
                     m_palette.callButtonColor);
}

void MessageBubble::paintPicture(QPainter &painter, BubbleLayout &l) const
{
    const MessageItem &item = m_in.message;
    const bool isMe = item->isMe;
    // Decided from the size stated in the message, the same numbers that set the box, and not from
    // the decoded picture.
    const ChatPicture::Fit fit =
        coversBox(item->width, item->height) ? ChatPicture::Fit::Cover : ChatPicture::Fit::Contain;
    const BubbleCorners corners = bubbleCorners(isMe, m_in.isFirstInGroup, m_in.isLastInGroup);
    if (l.caption) {
        BubbleBackgroundPainter{m_palette.bubbleColor, isMe, m_in.isFirstInGroup, m_in.isLastInGroup}.paint(
            painter, l.bubble);
        // With a caption underneath, the picture's lower edge lies inside the bubble, so only its
        // upper corners follow the bubble's rounding.
        BubbleCorners top = corners;
        top.bottomLeft = 0;
        top.bottomRight = 0;
        // The clip must end before the caption is painted, since the caption lies outside the
        // picture and would be cut away.
        painter.save();
        painter.setClipPath(roundedPath(l.picture, top));
        m_picture->paint(painter, l.picture, fit);
        painter.restore();
        l.caption->paint(painter, l.captionBox, m_spinnerAngle);
        return;
    }
    // The name contains all three flags that the corners were made from, for example
    // "picture:101", so bubbles of different shape never share a name.
    paintShadow(
        painter, l.picture, [&corners](QSizeF size) { return roundedPath(QRectF(QPointF(), size), corners); },
        kPictureShadow, u"picture:%1%2%3"_s.arg(isMe).arg(m_in.isFirstInGroup).arg(m_in.isLastInGroup),
        ShadowFill::Covered);
    painter.save();
    painter.setClipPath(roundedPath(l.picture, corners));
    m_picture->paint(painter, l.picture, fit);
    // Darkens from nothing at the top of the band to black with an alpha of 127 at the bottom,
    // which keeps the white time readable on a bright picture.
    QLinearGradient shade(l.pictureBand.topLeft(), l.pictureBand.bottomLeft());
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1, QColor(0, 0, 0, int(255 * kBandOpacity)));
    painter.fillRect(l.pictureBand, shade);
    // A copy, because the layout is kept for later paints and its own colours and label must stay
    // as they were.
    BubbleMeta meta = l.meta;
    meta.editedLabel.clear();
    meta.color = Qt::white;
    meta.readColor = Qt::white;
    meta.paint(painter, l.pictureBandAnchor, m_spinnerAngle);
    painter.restore();
}

void MessageBubble::paintReactions(QPainter &painter, const BubbleLayout &l) const
{
    if (l.chips.isEmpty()) {
        return;
    }
    const bool dark = AppTheme::current().isDark();
    // Faint overlays instead of solid colours: white at about 10 % in a dark theme, black at about
    // 5 % in a light one, so whatever is behind still shows.
    const QColor tint = dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 13);
    const QColor border = dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30);
    for (const BubbleReactionChip &chip : l.chips) {
        painter.setPen(QPen(border, 0.5));
        painter.setBrush(tint);
        // Half of the 0.5 px pen falls outside the path it follows, so moving the path in by 0.25
        // keeps the outline within the chip's box.
        painter.drawRoundedRect(chip.box.adjusted(0.25, 0.25, -0.25, -0.25), kChipCorner, kChipCorner);
        painter.setFont(l.chipEmojiFont);
        painter.setPen(AppTheme::current().textColor);
        painter.drawText(chip.emojiBox, Qt::AlignCenter, chip.emoji);
        // An empty count leaves the emoji alone in its chip. The pen set for the emoji also
        // colours the number.
        if (!chip.count.isEmpty()) {
            painter.setFont(l.chipCountFont);
            painter.drawText(chip.countBox, Qt::AlignVCenter | Qt::AlignLeft, chip.count);
        }
    }
}

void MessageBubble::paintCard(QPainter &painter, const QRectF &box) const
{
    const BubbleCorners corners = bubbleCorners(m_in.message->isMe, m_in.isFirstInGroup, m_in.isLastInGroup);
    // An opaque bubble hides the shadow beneath it, while a translucent one lets it show through,
    // so the fill mode follows the alpha of the bubble colour.
    paintShadow(
        painter, box, [&corners](QSizeF size) { return roundedPath(QRectF(QPointF(), size), corners); },
        kCardShadow,
        u"card:%1%2%3"_s.arg(m_in.message->isMe).arg(m_in.isFirstInGroup).arg(m_in.isLastInGroup),
        m_palette.bubbleColor.alpha() == 255 ? ShadowFill::Covered : ShadowFill::SeeThrough);
    painter.fillPath(roundedPath(box, corners), m_palette.bubbleColor);
}

// Used where the time has no bubble behind it. Emoji keep the "edited" label and stickers go
// without; a layout with no chip paints nothing. The white colours go into a copy so that the
// layout's own stay unchanged.
void MessageBubble::paintTimeChip(QPainter &painter, const BubbleLayout &l, bool withEdited) const
{
    if (l.timeChip.isNull()) {
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(255 * kChipOpacity)));
    painter.drawRoundedRect(l.timeChip, kMessageBubbleChipRadius, kMessageBubbleChipRadius);
    BubbleMeta white = l.meta;
    if (!withEdited) {
        white.editedLabel.clear();
    }
    white.color = Qt::white;
    white.readColor = Qt::white;
    white.paint(painter, l.timeChipAnchor, m_spinnerAngle);
}

// A change of height alone reuses the cached layout; only a new width makes layoutFor() compute
// again.
void MessageBubble::resizeEvent(QResizeEvent *)
{
    placeChildren();
}

// A rebuild while the bubble was hidden and had no size skipped placing its children, so that is
// made up for here.
void MessageBubble::showEvent(QShowEvent *)
{
    updateSpinner();
    placeChildren();
}

void MessageBubble::hideEvent(QHideEvent *)
{
    updateSpinner();
    // Without this a hold begun before the row disappeared could still call back from a bubble
    // nobody sees.
    cancelLongPress();
}

void MessageBubble::changeEvent(QEvent *event)
{
    // Language and font change how wide the texts are, so the layout is measured again. A palette
    // change affects colours only and needs no more than the repaint below.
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

// The position is stored now because the timer's callback has no event to take it from.
void MessageBubble::startLongPress(QPoint globalPos)
{
    m_pressGlobal = globalPos;
    m_longPressFired = false;
    m_longPress->start();
}

// Ends the press as well as the timer, so a release that follows is ignored. The flag for a long
// press that has fired is left alone here; startLongPress() clears it for the next one.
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
    const BubbleLayout &l = layoutFor(width());
    const QPointF pos = event->position();
    const bool inColumn = l.column.contains(pos);
    const bool inAvatar = l.avatar.contains(pos);
    // Presses on the empty part of the row are ignored, which passes them on to the parent widget.
    if (!inColumn && !inAvatar) {
        event->ignore();
        return;
    }
    // A right click never starts a press. On the avatar it is accepted without calling anything,
    // and in the column it is accepted even when no callback is set.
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
    // The video's rectangle counts from the bubble's corner and has to be moved to widget
    // coordinates before comparing.
    if (m_video && m_video->videoRect().translated(l.bubble.topLeft()).contains(pos)) {
        m_video->setPressed(true);
    }
    event->accept();
}

void MessageBubble::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (m_pressed) {
        // The slop is measured as horizontal plus vertical distance: 5 px across and 4 down make 9
        // and cancel the press, while exactly 8 still passes. Once cancelled, moving back does not
        // restore the tap.
        if ((pos - m_pressPos).manhattanLength() > kMessageBubbleTapSlop) {
            cancelLongPress();
        }
        return;
    }
    const BubbleLayout &l = layoutFor(width());
    // These tests mirror the targets in handleTap(), so the hand cursor promises only what a tap
    // would do. A new tap target needs an entry in both places.
    const bool link = !linkAt(pos).isEmpty();
    const bool quote = m_in.onReplyTap && l.quote.contains(pos);
    const bool call = m_in.onCallTap && l.callButton.contains(pos);
    const bool profile = m_in.canOpenProfile && (l.avatar.contains(pos) || l.senderLine.contains(pos));
    const bool card = m_kind == BubbleKind::Contact && l.bubble.contains(pos) &&
                      !messageBubbleOrEmpty(m_in.message->contactUserId).isEmpty();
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
    // A hold that already fired uses up the release, so one gesture does not do two things. The
    // distance is checked again because the release may lie elsewhere with no move event in
    // between.
    if (!fired && (event->position() - m_pressPos).manhattanLength() <= kMessageBubbleTapSlop) {
        handleTap(event->position());
    }
    event->accept();
}

// Qt sends this in place of the second press, after the first click has already been handled as a
// tap. With a callback the second release finds no press and is ignored; without one the event
// counts as an ordinary press, so quick clicks are not lost.
void MessageBubble::mouseDoubleClickEvent(QMouseEvent *event)
{
    const BubbleLayout &l = layoutFor(width());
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

// The order settles what wins when areas overlap: the small targets are tried first and the kind's
// own action last. A hit on one of them ends the search even if its callback is missing, so a tap
// on a quote never reaches the bubble behind it.
void MessageBubble::handleTap(QPointF pos)
{
    const BubbleLayout &l = layoutFor(width());
    const MessageItem &item = m_in.message;
    if (l.avatar.contains(pos)) {
        openSenderProfile();
        return;
    }
    // The signal goes out before the link is opened, so listeners hear of it whatever comes of the
    // opening.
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
        // A card without a user id has no profile to open, so tapping it does nothing and hovering
        // shows no hand.
        if (l.bubble.contains(pos) && !messageBubbleOrEmpty(item->contactUserId).isEmpty()) {
            AppNavigation::openUserProfile(this, messageBubbleOrEmpty(item->contactName),
                                           *item->contactUserId, item->contactAvatar);
        }
        break;
    case BubbleKind::Sticker:
        if (l.sticker.contains(pos) && l.stickerPack) {
            pushStickerPackSheet(this, *l.stickerPack);
        }
        break;
    case BubbleKind::Image:
        if (l.picture.contains(pos)) {
            // A message that yields no request can't be opened, and the tap then ends quietly.
            // Otherwise the signal comes first and the viewer follows.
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
        // Only the video itself reacts; a tap elsewhere in the bubble does nothing.
        if (m_video && m_video->videoRect().translated(l.bubble.topLeft()).contains(pos)) {
            m_video->tap();
        }
        break;
    case BubbleKind::Album:
        if (m_album) {
            // The album finds the tapped item itself, counting from the bubble's corner: with the
            // bubble at (60, 20), a tap at (90, 50) arrives as (30, 30). Nothing here checks that
            // the tap is inside, so the view may receive positions beyond its edges.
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

// The permission is checked here once for both callers, the avatar and the sender line.
void MessageBubble::openSenderProfile()
{
    if (!m_in.canOpenProfile) {
        return;
    }
    const MessageItem &item = m_in.message;
    AppNavigation::openUserProfile(this, item->senderName, item->senderId, item->senderAvatar);
}

} // namespace nimbrel
