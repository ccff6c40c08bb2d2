/*
 * Shows a video message as a poster with a play button, length and size chips, and either a
 * caption below or a time row on the picture. New inputs or a new width run through layoutFor,
 * which stores the geometry, builds the caption and picks the poster source; painting only reads
 * what it stored. Poster changes and the press, button and sweep animations meet in
 * repaintContent, which drops the cached drawing. paintEvent uses that cache unless something is
 * moving. The view ignores the pointer, so its owner must report gestures through setPressed and
 * tap.
 */
#include "features/messages/widgets/message_bubble/video_bubble_view.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/animation_controller.h"
#include "features/messages/widgets/album_bubble/media_caption.h"
#include "features/messages/widgets/message_bubble/bubble_background_painter.h"
#include "features/messages/widgets/message_bubble/bubble_content.h"
#include "features/messages/widgets/message_bubble/bubble_meta.h"
#include "features/messages/widgets/message_bubble/bubble_path.h"
#include "features/messages/widgets/message_bubble/bubble_shadow.h"
#include "features/messages/widgets/message_bubble/chat_picture.h"
#include "features/messages/widgets/message_bubble/chat_picture_cache.h"
#include "features/messages/widgets/message_bubble/media_address.h"
#include "features/messages/widgets/message_bubble/media_glyphs.h"
#include "features/messages/widgets/message_bubble/media_metrics.h"
#include "features/messages/widgets/message_colors.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr auto kPressDuration = 100ms;
constexpr auto kButtonDuration = 150ms;
constexpr auto kVideoBubbleViewSweepPeriod = 1200ms;
constexpr ShadowSpec kVideoShadow{0.08, 8, {0, 2}};
constexpr double kPlaySize = 60;
constexpr double kPlayPressedSize = 54;
constexpr double kVideoBubbleViewPlayGlyph = 36;
constexpr double kPlayPressedGlyph = 32;
constexpr double kPlayOpacity = 0.85;
constexpr double kPlayPressedOpacity = 0.9;
constexpr ShadowSpec kPlayShadow{0.25, 12, {0, 0}};
constexpr double kChipInset = 10;
constexpr double kVideoBubbleViewChipRadius = 4;
constexpr double kVideoBubbleViewChipPadY = 4;
constexpr double kVideoBubbleViewChipPadX = 6;
constexpr double kChipPadXWithGlyph = 8;
constexpr double kChipGlyph = 14;
constexpr double kChipGlyphGap = 2;
constexpr double kChipText = 12;
constexpr double kTimeRight = 8;
constexpr double kTimeBottom = 6;
// The poster is decoded at twice its laid out width, kept within these bounds: 180 wide asks for
// 360, 280 wide for 560.
constexpr double kPosterMinDecode = 200;
constexpr double kPosterMaxDecode = 560;
constexpr double kPlaceholderGlyph = 48;

// The chip with an optional glyph; `left` or right-aligned at `x` (its left or right edge).
void paintChip(QPainter &painter, QPointF at, bool alignRight, const QString &text, bool glyph)
{
    // The width is measured from the text before anything is drawn, because a right-aligned chip
    // has to grow leftwards from its fixed edge. With a glyph it comes to 6 + 14 + 2 + text + 6,
    // without one to 8 + text + 8.
    const QFont font = pixelFont(kChipText, 500);
    const QFontMetricsF metrics(font);
    const double padLeft = glyph ? kVideoBubbleViewChipPadX : kChipPadXWithGlyph;
    const double padRight = glyph ? kVideoBubbleViewChipPadX : kChipPadXWithGlyph;
    const double width =
        padLeft + (glyph ? kChipGlyph + kChipGlyphGap : 0) + metrics.horizontalAdvance(text) + padRight;
    // The glyph's height counts even when no glyph is drawn, so the length and size chips, which
    // share a font, come out equally tall.
    const double height = std::max(kChipGlyph, metrics.height()) + 2 * kVideoBubbleViewChipPadY;
    const QRectF chip(alignRight ? at.x() - width : at.x(), at.y(), width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawRoundedRect(chip, kVideoBubbleViewChipRadius, kVideoBubbleViewChipRadius);
    double x = chip.left() + padLeft;
    if (glyph) {
        paintMediaGlyph(painter, MediaGlyph::Play,
                        QRectF(x, chip.center().y() - kChipGlyph / 2, kChipGlyph, kChipGlyph), Qt::white);
        x += kChipGlyph + kChipGlyphGap;
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, chip.top(), chip.right() - x, chip.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text);
}

} // namespace

VideoBubbleView::VideoBubbleView(QWidget *parent)
    : QWidget(parent)
    , m_poster(new ChatPicture(this))
    , m_press(new AnimationController(kPressDuration, this))
    , m_button(new AnimationController(kButtonDuration, this))
    , m_sweep(new AnimationController(kVideoBubbleViewSweepPeriod, this))
{
    setObjectName(u"videoBubble"_s);
    // Mouse events pass through to the widget underneath, which keeps taps and long presses in one
    // place.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_paintCache.follow(*this);
    // At rest m_press is 1 and m_button is 0; scale() would draw the video shrunk if this started
    // at 0. It is set before the connections, so it triggers no repaint.
    m_press->setValue(1);
    connect(m_press, &AnimationController::valueChanged, this, &VideoBubbleView::repaintContent);
    connect(m_button, &AnimationController::valueChanged, this, &VideoBubbleView::repaintContent);
    connect(m_poster, &ChatPicture::changed, this, &VideoBubbleView::repaintContent);
    connect(m_sweep, &AnimationController::valueChanged, this, &VideoBubbleView::repaintContent);
    // One run of the controller is one pass of the band. It starts again only while the poster is
    // still loading and the view can be seen, so a hidden row does not go on animating.
    connect(m_sweep, &AnimationController::finished, this, [this] {
        if (m_poster->state() == ChatPicture::State::Loading && isVisible()) {
            m_sweep->setValue(0);
            m_sweep->forward();
        }
    });
    // Stopping the sweep also matters for the cache: paintsLive() stays true while it runs, and
    // the view would go on being painted directly.
    connect(m_poster, &ChatPicture::stateChanged, this, [this](ChatPicture::State state) {
        if (state == ChatPicture::State::Loading) {
            m_sweep->setValue(0);
            m_sweep->forward();
        } else {
            // The band is drawn only over a loading poster.
            m_sweep->stop();
        }
    });
}

VideoBubbleView::~VideoBubbleView() = default;

// Resetting m_maxWidth to -1 defeats the early return in layoutFor; without it a new message at an
// unchanged width would keep the old caption, size and poster. The layout made here uses the
// preferred width, and a later layoutFor call can replace it with the column's real one.
void VideoBubbleView::setInputs(Inputs inputs)
{
    m_in = std::move(inputs);
    m_maxWidth = -1;
    layoutFor(std::max(kMinWidth, kVideoBubbleWidth));
}

// Lays everything out for a column width and returns the size the view needs; asking again with
// the same width costs nothing. The result can be wider than the video, since a caption takes the
// whole column.
QSizeF VideoBubbleView::layoutFor(double maxWidth)
{
    if (maxWidth == m_maxWidth) {
        return m_size;
    }
    m_maxWidth = maxWidth;
    const MessageItem &item = m_in.message;
    // natural.width() must not be below kMinWidth, as std::clamp is undefined when its bounds are
    // reversed.
    const QSizeF natural = videoBubbleSize(item->width, item->height);
    // 280 wide; narrower, down to 180, only in a column narrower than that.
    const double width = std::clamp(maxWidth, kMinWidth, natural.width());
    // The height keeps the natural proportions: 280 x 210 in a 200 wide column becomes 200 x 150.
    const QSizeF video(width, width * natural.height() / natural.width());
    m_video = QRectF(QPointF(0, 0), video);
    const QString caption = item->content.trimmed();
    // From here on a null m_caption means "no caption". Painting relies on it to choose the
    // corners, the shadow and the place of the time, so an earlier message's caption must go
    // first.
    m_caption.reset();
    m_captionBox = QRectF();
    m_size = video;
    if (!caption.isEmpty()) {
        const bool isMe = item->isMe;
        m_caption = std::make_unique<MediaCaption>(MediaCaption::Inputs{
            caption, m_in.palette.textColor, m_in.palette.timeColor, bubbleTime(item),
            isMe ? std::optional<MessageStatus>(item->status) : std::nullopt, m_in.palette.readMarkColor,
            item->isEdited ? std::optional<QString>(nimbrel::tr(u"cd_edited_label"_s)) : std::nullopt});
        // The caption spreads over the whole width the column allows; the video keeps its own.
        const double captionWidth = std::max(width, maxWidth);
        const double captionHeight = m_caption->heightForWidth(captionWidth);
        m_captionBox = QRectF(0, video.height(), captionWidth, captionHeight);
        // Rounded up so that the last caption line is not cut: a 210 high video with a 60.4 high
        // caption gives 271.
        m_size = QSizeF(captionWidth, std::ceil(video.height() + captionHeight));
    }
    const int decode = int(std::clamp(std::round(width * 2), kPosterMinDecode, kPosterMaxDecode));
    m_poster->setSource(videoThumbnailSource(item), decode);
    repaintContent();
    return m_size;
}

// A missing, zero or negative duration gives an empty string, and paintVideo then leaves the chip
// out. sizeChip follows the same rule.
QString VideoBubbleView::lengthChip() const
{
    const std::optional<qint64> duration = m_in.message->duration;
    return duration && *duration > 0 ? formatVideoLength(*duration) : QString();
}

QString VideoBubbleView::sizeChip() const
{
    const std::optional<qint64> size = m_in.message->mediaSize;
    return size && *size > 0 ? formatFileSize(*size) : QString();
}

// Maps m_press to the video's scale: 1 is full size, 0 is kPressedScale, and values between are
// interpolated linearly.
double VideoBubbleView::scale() const
{
    return kPressedScale + (1 - kPressedScale) * m_press->value();
}

// Repeated calls with the same state return early, so they do not restart the animations. The two
// controllers run in opposite directions: pressing takes m_press to 0 and m_button to 1.
void VideoBubbleView::setPressed(bool pressed)
{
    if (pressed == m_pressed) {
        return;
    }
    m_pressed = pressed;
    m_press->animateTo(pressed ? 0 : 1);
    m_button->animateTo(pressed ? 1 : 0);
}

// Empty when videoPlaybackUrl finds nothing playable in the message's address; tap() then only
// lets the button go. The title stays unset when the sender has no name.
std::optional<VideoPlayerRequest> VideoBubbleView::playerRequest() const
{
    const MessageItem &item = m_in.message;
    const std::optional<QString> url = videoPlaybackUrl(item->mediaUrl);
    if (!url) {
        return std::nullopt;
    }
    VideoPlayerRequest request;
    request.videoUrl = *url;
    request.localPath = item->localPath;
    request.thumbnail = videoThumbnailSource(item);
    if (!item->senderName.isEmpty()) {
        request.title = item->senderName;
    }
    request.subtitle = mediaSubtitle(item->createdAt);
    return request;
}

// Releases the pressed look itself, so the button springs back even when there is nothing to play.
// The signal goes out before the player is opened.
void VideoBubbleView::tap()
{
    setPressed(false);
    if (const std::optional<VideoPlayerRequest> request = playerRequest()) {
        Q_EMIT playerRequested(*request);
        openVideoPlayer(this, *request);
    }
}

// update() alone would show the old cached drawing again. Any change in what is painted has to
// come through here, apart from the theme's brightness, which is part of the cache key.
void VideoBubbleView::repaintContent()
{
    m_paintCache.invalidate();
    update();
}

// While one of these runs, each frame differs from the last, and a cached drawing would be stale
// at once.
bool VideoBubbleView::paintsLive() const
{
    return m_press->isAnimating() || m_button->isAnimating() || m_sweep->isAnimating() ||
           m_poster->isAnimating();
}

void VideoBubbleView::preparePaint()
{
    if (isVisible() && !paintsLive()) {
        // The rectangle, key and paint function must match those in paintEvent, or the drawing
        // prepared here would not be the one it looks for.
        m_paintCache.prepare(*this, rect(), AppTheme::current().isDark() ? 1 : 0,
                             [this](QPainter &p) { paintContent(p); });
    }
}

void VideoBubbleView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_paintCache.drawUnlessLive(painter, *this, rect(), AppTheme::current().isDark() ? 1 : 0, paintsLive(),
                                [this](QPainter &p) { paintContent(p); });
}

void VideoBubbleView::paintContent(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool isMe = m_in.message->isMe;
    if (m_caption) {
        BubbleBackgroundPainter{m_in.palette.bubbleColor, isMe, m_in.isFirstInGroup, m_in.isLastInGroup}
            .paint(painter, QRectF(QPointF(0, 0), m_size));
        m_caption->paint(painter, m_captionBox);
    }
    // Only the video shrinks under a press; the card and caption are already painted at full size.
    // Scaling about the centre keeps it in place: with a centre at x = 140 and a scale of 0.95,
    // the left edge moves from 0 to 7.
    const double s = scale();
    painter.save();
    const QPointF center = m_video.center();
    painter.translate(center);
    painter.scale(s, s);
    painter.translate(-center);
    paintVideo(painter);
    painter.restore();
}

void VideoBubbleView::paintVideo(QPainter &painter) const
{
    const MessageItem &item = m_in.message;
    const bool isMe = item->isMe;
    BubbleCorners corners = bubbleCorners(isMe, m_in.isFirstInGroup, m_in.isLastInGroup);
    // Above a caption the lower corners are square, so the video meets the text without gaps, and
    // the card behind gives the outline. Only a video without a caption casts its own shadow here.
    if (m_caption) {
        corners.bottomLeft = 0;
        corners.bottomRight = 0;
    } else {
        // The key spells out the three flags that decide the corners, so different outlines do not
        // share a shadow: an own message that is first but not last gives "video:110".
        paintShadow(
            painter, m_video,
            [&corners](QSizeF size) { return roundedPath(QRectF(QPointF(), size), corners); }, kVideoShadow,
            u"video:%1%2%3"_s.arg(isMe).arg(m_in.isFirstInGroup).arg(m_in.isLastInGroup),
            ShadowFill::Covered);
    }
    painter.save();
    painter.setClipPath(roundedPath(m_video, corners));
    const ChatPicture::State state = m_poster->state();
    const bool local = m_poster->source().isLocal();
    if (state == ChatPicture::State::Ready) {
        m_poster->paint(painter, m_video, ChatPicture::Fit::Cover);
    } else if (state == ChatPicture::State::Empty || (local && state == ChatPicture::State::Failed)) {
        // There is no poster to wait for: the source is empty, or a local one failed. A failed
        // network poster keeps the skeleton below instead.
        painter.fillRect(m_video, QColor::fromRgb(message_colors::kVideoPlaceholder));
        const QColor dim(255, 255, 255, 77);
        const QFont label = pixelFont(14);
        const double labelHeight = QFontMetricsF(label).height();
        // Glyph, gap of 8 and label are centred as one block: with a 17 high label it starts 36.5
        // above the middle.
        const double top = m_video.center().y() - (kPlaceholderGlyph + 8 + labelHeight) / 2;
        paintMediaGlyph(
            painter, MediaGlyph::VideoCamera,
            QRectF(m_video.center().x() - kPlaceholderGlyph / 2, top, kPlaceholderGlyph, kPlaceholderGlyph),
            dim);
        painter.setFont(label);
        painter.setPen(dim);
        painter.drawText(QRectF(m_video.left(), top + kPlaceholderGlyph + 8, m_video.width(), labelHeight),
                         Qt::AlignCenter, nimbrel::tr(u"video"_s));
    } else {
        // A network poster loading or not to be had: the dark skeleton with a sweeping band.
        painter.fillRect(m_video, QColor::fromRgb(message_colors::kVideoPlaceholder));
        // The band is as wide as the video and travels two widths: at 280 wide it starts at -280,
        // covers the video at 0 halfway and has left it at 280. Its ends have the fill's colour,
        // so no edge shows. A local poster that is still loading is drawn this way too.
        const double x = m_video.left() - m_video.width() + 2 * m_video.width() * m_sweep->value();
        QLinearGradient band(x, 0, x + m_video.width(), 0);
        band.setColorAt(0, QColor::fromRgb(message_colors::kVideoPlaceholder));
        band.setColorAt(0.5, QColor::fromRgb(message_colors::kVideoSweep));
        band.setColorAt(1, QColor::fromRgb(message_colors::kVideoPlaceholder));
        painter.fillRect(m_video, band);
    }
    // Darkens the top and bottom, where the white chips and time lie, and leaves the middle clear:
    // on a 210 high video, from 42 to 147.
    QLinearGradient shade(m_video.topLeft(), m_video.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 77));
    shade.setColorAt(0.2, Qt::transparent);
    shade.setColorAt(0.7, Qt::transparent);
    shade.setColorAt(1, QColor(0, 0, 0, 102));
    painter.fillRect(m_video, shade);
    painter.restore();

    // The play button.
    const double pressed = m_button->curvedValue();
    // Size, glyph and opacity follow the same progress, so they stay in step: halfway the circle
    // is 57 across. The painter is still scaled by the press, so the button shrinks by both.
    const double side = kPlaySize + (kPlayPressedSize - kPlaySize) * pressed;
    const double glyph =
        kVideoBubbleViewPlayGlyph + (kPlayPressedGlyph - kVideoBubbleViewPlayGlyph) * pressed;
    const double opacity = kPlayOpacity + (kPlayPressedOpacity - kPlayOpacity) * pressed;
    const QRectF circle(m_video.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    paintShadow(
        painter, circle,
        [](QSizeF size) {
            QPainterPath path;
            path.addEllipse(QRectF(QPointF(), size));
            return path;
        },
        kPlayShadow, u"videoPlay"_s, ShadowFill::SeeThrough);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, int(255 * opacity)));
    painter.drawEllipse(circle);
    // Moved 2 to the right because a triangle centred by its box looks too far left.
    paintMediaGlyph(
        painter, MediaGlyph::Play,
        QRectF(circle.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)).translated(2, 0),
        QColor(0, 0, 0, 204));

    if (const QString length = lengthChip(); !length.isEmpty()) {
        paintChip(painter, m_video.topLeft() + QPointF(kChipInset, kChipInset), false, length, true);
    }
    if (const QString size = sizeChip(); !size.isEmpty()) {
        paintChip(painter, QPointF(m_video.right() - kChipInset, m_video.top() + kChipInset), true, size,
                  false);
    }
    // With a caption, the time and status are in the caption's row, so they are drawn on the
    // picture only without one. The status is given for own messages only.
    if (!m_caption) {
        BubbleMeta meta{QString(), bubbleTime(item),
                        isMe ? std::optional<MessageStatus>(item->status) : std::nullopt, Qt::white,
                        Qt::white};
        const QPointF anchor = m_video.bottomRight() - QPointF(kTimeRight, kTimeBottom);
        // A soft dark copy under the white row keeps it readable on any picture.
        BubbleMeta shadow = meta;
        shadow.color = QColor(0, 0, 0, 128);
        shadow.readColor = shadow.color;
        shadow.paint(painter, anchor + QPointF(0, 1));
        meta.paint(painter, anchor);
    }
}

} // namespace nimbrel
