#pragma once

// The bubble of an album message: a grid of up to nine pictures and videos, 264 px wide, with the
// caption and the time under it on the tailed bubble, or a time chip over the grid without a
// caption. A child of MessageBubble, which hands it the taps: a picture opens the album viewer at
// that item, a video the video player.
//
//   m_album = new AlbumBubbleView(this);
//   m_album->setInputs({.message = item, .album = *AlbumContent::tryDecode(item->content), ...});
//   const QSizeF size = m_album->size();
//   m_album->tapAt(pos);

#include "core/widgets/paint_cache.h"
#include "features/chat/providers/message_item.h"
#include "features/chat/utils/album_content.h"
#include "features/messages/widgets/album_bubble/album_grid.h"
#include "features/messages/widgets/message_bubble/bubble_palette.h"
#include "features/messages/widgets/message_bubble/media_source.h"
#include "features/messages/widgets/message_bubble/video_player_page.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace nimbrel {

class AlbumLocalOverrides;
class ChatPicture;
class MediaCaption;

// Where a cell or a viewer page reads its picture from (the item's poster for a video).
MediaSource albumCellSource(const AlbumMediaItem &item, const MessageItem &message,
                            const AlbumLocalOverrides &overrides);
// The player for one video of an album; none when the item has no address.
std::optional<VideoPlayerRequest> albumVideoRequest(const AlbumMediaItem &item, const MessageItem &message,
                                                    const AlbumLocalOverrides &overrides);
// Opens the player for the item (nothing without an address).
void playAlbumVideo(QWidget *context, const AlbumMediaItem &item, const MessageItem &message);

class AlbumBubbleView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellDecodeWidth = 540;

    struct Inputs {
        MessageItem message;
        AlbumContent album;
        BubblePalette palette;
        bool isFirstInGroup = true;
        bool isLastInGroup = true;
    };

    explicit AlbumBubbleView(QWidget *parent = nullptr);
    ~AlbumBubbleView() override;

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_in; }
    // The bubble's size (264 px wide).
    QSizeF bubbleSize() const { return m_size; }
    const AlbumGrid &grid() const { return m_grid; }
    bool hasCaption() const { return m_caption != nullptr; }
    QRectF timeChip() const { return m_chip; }
    QList<ChatPicture *> cells() const { return m_cells; }

    // A tap at a point of the view: a picture opens the viewer, a video the player.
    void tapAt(QPointF pos);
    // Draws the view into its cache ahead of being scrolled into sight.
    void preparePaint();

Q_SIGNALS:
    void viewerRequested(int index);
    void videoRequested(const nimbrel::AlbumMediaItem &item);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<AlbumMediaItem> shownItems() const;
    void paintContent(QPainter &painter) const;
    // Whether a cell is moving (then the view is painted directly, not kept).
    bool paintsLive() const;
    // Something the view draws changed: paint it again.
    void repaintContent();

    Inputs m_in;
    AlbumGrid m_grid;
    QList<ChatPicture *> m_cells;
    std::unique_ptr<MediaCaption> m_caption;
    QRectF m_captionBox;
    QRectF m_chip;
    QSizeF m_size;
    PaintCache m_paintCache;
};

} // namespace nimbrel
