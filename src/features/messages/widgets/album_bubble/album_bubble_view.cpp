/*
 * Shows an album as a grid of pictures with either a caption below it or a small time chip over
 * its lower right corner. setInputs() computes the geometry, which painting and tapAt() then
 * share, so a tap hits the cell that was drawn there. Each cell is a ChatPicture whose changes
 * invalidate the cached painting; the cache is bypassed while a cell animates. The free functions
 * turn album items into picture sources and video player requests, using local overrides for media
 * that has a file on this device.
 */
#include "features/messages/widgets/album_bubble/album_bubble_view.h"

#include "core/services/api/api_config.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "features/chat/utils/album_local_overrides.h"
#include "features/messages/widgets/album_bubble/album_preview_page.h"
#include "features/messages/widgets/album_bubble/media_caption.h"
#include "features/messages/widgets/message_bubble/bubble_background_painter.h"
#include "features/messages/widgets/message_bubble/bubble_content.h"
#include "features/messages/widgets/message_bubble/bubble_meta.h"
#include "features/messages/widgets/message_bubble/bubble_path.h"
#include "features/messages/widgets/message_bubble/bubble_shadow.h"
#include "features/messages/widgets/message_bubble/chat_picture.h"
#include "features/messages/widgets/message_bubble/media_address.h"
#include "features/messages/widgets/message_bubble/media_glyphs.h"
#include "features/messages/widgets/message_bubble/media_metrics.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr ShadowSpec kGridShadow{0.10, 5, {0, 2}};
constexpr double kChipMargin = 6;
constexpr double kAlbumBubbleViewChipPadX = 8;
constexpr double kAlbumBubbleViewChipPadY = 3;
constexpr double kAlbumBubbleViewChipRadius = 12;
constexpr double kAlbumBubbleViewPlayCircle = 40;
constexpr double kAlbumBubbleViewPlayGlyph = 26;

const AlbumLocalOverrides &overrides()
{
    return providerContainer().read(albumLocalOverridesProvider);
}

} // namespace

// A missing or empty thumbnail falls back to the item's own address, for videos too.
MediaSource albumCellSource(const AlbumMediaItem &item, const MessageItem &message,
                            const AlbumLocalOverrides &overrides)
{
    const QString value = item.thumb && !item.thumb->isEmpty() ? *item.thumb : item.url;
    return albumPictureSource(value, message, overrides);
}

// An item without an address gives no request, and playAlbumVideo() then opens nothing. The
// optional fields are filled only when there is something to put in them.
std::optional<VideoPlayerRequest> albumVideoRequest(const AlbumMediaItem &item, const MessageItem &message,
                                                    const AlbumLocalOverrides &overrides)
{
    if (item.url.isEmpty()) {
        return std::nullopt;
    }
    VideoPlayerRequest request;
    const MediaSource video = albumPictureSource(item.url, message, overrides);
    if (video.isLocal()) {
        // The file it was sent from (a recorded upload, or the echo of an album being sent).
        request.localPath = video.location;
        // The request carries an address beside the local path. A leading slash alone does not
        // make it a file URL: isTrustedLocalPath() must also accept the path for this message,
        // otherwise the value goes through getMediaUrl().
        request.videoUrl = item.url.startsWith(u"/"_s) && isTrustedLocalPath(item.url, message)
                               ? QUrl::fromLocalFile(item.url).toString()
                               : ApiConfig::getMediaUrl(item.url);
    } else {
        // The prefix test also matches "https"; other values are completed by getMediaUrl().
        request.videoUrl = item.url.startsWith(u"http"_s) ? item.url : ApiConfig::getMediaUrl(item.url);
    }
    // Unlike albumCellSource(), this does not fall back to the item's address, so the thumbnail
    // stays unset.
    if (item.thumb && !item.thumb->isEmpty()) {
        request.thumbnail = albumPictureSource(*item.thumb, message, overrides);
    }
    if (!message->senderName.isEmpty()) {
        request.title = message->senderName;
    }
    request.subtitle = mediaSubtitle(message->createdAt);
    return request;
}

void playAlbumVideo(QWidget *context, const AlbumMediaItem &item, const MessageItem &message)
{
    if (const std::optional<VideoPlayerRequest> request = albumVideoRequest(item, message, overrides())) {
        openVideoPlayer(context, *request);
    }
}

AlbumBubbleView::AlbumBubbleView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"albumBubble"_s);
    // Mouse events pass to whatever lies beneath, so taps have to be reported through tapAt().
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_paintCache.follow(*this);
}

// Deleting the caption needs the full MediaCaption type, which is included above.
AlbumBubbleView::~AlbumBubbleView() = default;

// Cuts from the end only, so an index here is also the index in the full album. Layout, taps and
// painting all go through this list and therefore agree on what cell i holds.
QList<AlbumMediaItem> AlbumBubbleView::shownItems() const
{
    return m_in.album.items.mid(0, kAlbumMaxCells);
}

void AlbumBubbleView::setInputs(Inputs inputs)
{
    m_in = std::move(inputs);
    const QList<AlbumMediaItem> items = shownItems();
    m_grid = albumGrid(items);
    // Existing cells are reused: going from 5 items to 3 deletes the last two, and going back adds
    // two new ones. Afterwards there is one cell per shown item, which paintContent() relies on.
    while (m_cells.size() > items.size()) {
        delete m_cells.takeLast();
    }
    while (m_cells.size() < items.size()) {
        auto *cell = new ChatPicture(this);
        connect(cell, &ChatPicture::changed, this, &AlbumBubbleView::repaintContent);
        m_cells.append(cell);
    }
    // Read once per call and not watched, so a later change to the overrides reaches the cells
    // only through another setInputs().
    const AlbumLocalOverrides &local = overrides();
    for (qsizetype i = 0; i < items.size(); ++i) {
        m_cells[i]->setSource(albumCellSource(items[i], m_in.message, local), kCellDecodeWidth);
    }
    const MessageItem &item = m_in.message;
    // After trimming, a caption of nothing but spaces counts as none and the chip is used instead.
    const QString caption = m_in.album.caption.value_or(QString()).trimmed();
    // Clears the earlier layout, because the branches below set either the caption with its box or
    // the chip, not both.
    m_caption.reset();
    m_captionBox = QRectF();
    m_chip = QRectF();
    // Only the user's own messages carry a delivery status.
    const std::optional<MessageStatus> status =
        item->isMe ? std::optional<MessageStatus>(item->status) : std::nullopt;
    m_size = QSizeF(kAlbumWidth, m_grid.height);
    if (!caption.isEmpty()) {
        m_caption = std::make_unique<MediaCaption>(
            MediaCaption::Inputs{caption, m_in.palette.textColor, m_in.palette.timeColor, bubbleTime(item),
                                 status, m_in.palette.readMarkColor, std::nullopt});
        const double h = m_caption->heightForWidth(kAlbumWidth);
        m_captionBox = QRectF(0, m_grid.height, kAlbumWidth, h);
        // Rounds up to a whole pixel so that the caption's last row is not cut: 200 + 45.3 gives
        // 246.
        m_size.setHeight(std::ceil(m_grid.height + h));
    } else {
        const BubbleMeta meta{QString(), bubbleTime(item), status, Qt::white, Qt::white};
        const double w = meta.width() + 2 * kAlbumBubbleViewChipPadX;
        const double h = BubbleMeta::kHeight + 2 * kAlbumBubbleViewChipPadY;
        // Anchored to the grid's lower right corner. With a meta width of 40 the chip is 40 + 2 *
        // 8 = 56 wide, spanning from 62 to 6 px before the right edge.
        m_chip = QRectF(kAlbumWidth - kChipMargin - w, m_grid.height - kChipMargin - h, w, h);
    }
    repaintContent();
}

// Expects a position in the view's own coordinates; one outside every cell, such as on the
// caption, does nothing.
void AlbumBubbleView::tapAt(QPointF pos)
{
    const QList<AlbumMediaItem> items = shownItems();
    for (qsizetype i = 0; i < m_grid.cells.size() && i < items.size(); ++i) {
        if (!m_grid.cells[i].contains(pos)) {
            continue;
        }
        // A video goes to the player on its own, while a picture opens the viewer with all shown
        // items, starting at the tapped one. In both cases the signal is emitted before anything
        // opens.
        if (items[i].video) {
            Q_EMIT videoRequested(items[i]);
            playAlbumVideo(this, items[i], m_in.message);
        } else {
            Q_EMIT viewerRequested(int(i));
            openAlbumViewer(this, items, int(i), m_in.message);
        }
        return;
    }
}

void AlbumBubbleView::repaintContent()
{
    // The cache has to be dropped before the repaint, or the old picture could be drawn again.
    m_paintCache.invalidate();
    update();
}

bool AlbumBubbleView::paintsLive() const
{
    // One animating cell is enough, since a cached picture would freeze its frames.
    return std::any_of(m_cells.cbegin(), m_cells.cend(),
                       [](const ChatPicture *cell) { return cell->isAnimating(); });
}

// Lets the cached picture be made ahead of paintEvent(). Both pass the same rectangle and theme
// number, 1 for dark and 0 for light, so they ask for the same picture. A hidden or animating view
// is skipped.
void AlbumBubbleView::preparePaint()
{
    if (isVisible() && !paintsLive()) {
        m_paintCache.prepare(*this, rect(), AppTheme::current().isDark() ? 1 : 0,
                             [this](QPainter &p) { paintContent(p); });
    }
}

void AlbumBubbleView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_paintCache.drawUnlessLive(painter, *this, rect(), AppTheme::current().isDark() ? 1 : 0, paintsLive(),
                                [this](QPainter &p) { paintContent(p); });
}

void AlbumBubbleView::paintContent(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const MessageItem &item = m_in.message;
    const bool isMe = item->isMe;
    BubbleCorners corners = bubbleCorners(isMe, m_in.isFirstInGroup, m_in.isLastInGroup);
    const QRectF gridBox(0, 0, kAlbumWidth, m_grid.height);
    // With a caption, the bubble background spans grid and caption, and the grid's lower corners
    // are squared where the caption continues. Without one, the grid is the whole bubble and casts
    // its own shadow.
    if (m_caption) {
        BubbleBackgroundPainter{m_in.palette.bubbleColor, isMe, m_in.isFirstInGroup, m_in.isLastInGroup}
            .paint(painter, QRectF(QPointF(0, 0), m_size));
        corners.bottomLeft = 0;
        corners.bottomRight = 0;
    } else {
        // The key spells out the three flags that determine the corners, so different shapes get
        // different keys: an own message that is first but not last in its group gives
        // "album:110".
        paintShadow(
            painter, gridBox,
            [&corners](QSizeF size) { return roundedPath(QRectF(QPointF(), size), corners); }, kGridShadow,
            u"album:%1%2%3"_s.arg(isMe).arg(m_in.isFirstInGroup).arg(m_in.isLastInGroup),
            ShadowFill::Covered);
    }
    // The clip rounds the outer corners of the pictures; it has to be undone before the caption,
    // which lies below the grid, is painted.
    painter.save();
    painter.setClipPath(roundedPath(gridBox, corners));
    const QList<AlbumMediaItem> items = shownItems();
    for (qsizetype i = 0; i < m_grid.cells.size() && i < m_cells.size(); ++i) {
        const QRectF cell = m_grid.cells[i];
        m_cells[i]->paint(painter, cell, ChatPicture::Fit::Cover);
        // Indexing items is valid here because setInputs() keeps the cells and the shown items
        // equal in number.
        if (items[i].video) {
            const QRectF circle(cell.center() -
                                    QPointF(kAlbumBubbleViewPlayCircle / 2, kAlbumBubbleViewPlayCircle / 2),
                                QSizeF(kAlbumBubbleViewPlayCircle, kAlbumBubbleViewPlayCircle));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 115));
            painter.drawEllipse(circle);
            // Centred, the 26 px glyph would leave 7 px on each side of the 40 px circle; the
            // shift makes that 8.5 on the left and 5.5 on the right.
            paintMediaGlyph(painter, MediaGlyph::Play,
                            QRectF(circle.center() -
                                       QPointF(kAlbumBubbleViewPlayGlyph / 2, kAlbumBubbleViewPlayGlyph / 2),
                                   QSizeF(kAlbumBubbleViewPlayGlyph, kAlbumBubbleViewPlayGlyph))
                                .translated(1.5, 0),
                            Qt::white);
        }
    }
    painter.restore();
    if (m_caption) {
        m_caption->paint(painter, m_captionBox);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 102));
    painter.drawRoundedRect(m_chip, kAlbumBubbleViewChipRadius, kAlbumBubbleViewChipRadius);
    // Has to be built from the same values as in setInputs(), where its width determined the size
    // of the chip.
    const BubbleMeta meta{QString(), bubbleTime(item),
                          isMe ? std::optional<MessageStatus>(item->status) : std::nullopt, Qt::white,
                          Qt::white};
    meta.paint(painter, m_chip.bottomRight() - QPointF(kAlbumBubbleViewChipPadX, kAlbumBubbleViewChipPadY));
}

} // namespace nimbrel
