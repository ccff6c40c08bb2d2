#pragma once

// The album viewer: one page per item of the album (the nine the bubble shows), turned with the
// arrow keys, the wheel or a sideways drag; pictures zoom (never below their fitted size), videos
// show their poster with a play button that opens the player. A counter "3/9" sits at the top when
// there is more than one item; the close button or Escape closes it.
//
//   openAlbumViewer(this, items, tappedIndex, message);

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "features/chat/providers/message_item.h"
#include "features/chat/utils/album_content.h"
#include "features/messages/widgets/message_bubble/image_viewer_pages.h"
#include "features/messages/widgets/message_bubble/media_source.h"

#include <QHash>
#include <QImage>
#include <QWidget>

#include <functional>

namespace nimbrel {

class AlbumPreviewPage : public QWidget {
    Q_OBJECT
public:
    using PlayVideo = std::function<void(QWidget *context, const AlbumMediaItem &item)>;

    AlbumPreviewPage(QList<AlbumMediaItem> items, int index, MessageItem message, PlayVideo playVideo,
                     QWidget *parent = nullptr);

    int current() const { return m_current; }
    int count() const { return int(m_items.size()); }
    // "3/9"; empty for an album of one item.
    QString counterText() const;
    const ZoomablePicture &zoom() const { return m_zoom; }
    // The source of the page shown (the poster for a video).
    MediaSource currentSource() const;

    void showPage(int index);
    void next() { showPage(m_current + 1); }
    void previous() { showPage(m_current - 1); }
    // A tap on the page: a video's page opens the player.
    void activate();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load(int index);
    QRectF pictureRect() const;

    QList<AlbumMediaItem> m_items;
    MessageItem m_message;
    PlayVideo m_playVideo;
    int m_current = 0;
    QHash<int, QImage> m_images;
    QHash<int, bool> m_failed;
    ZoomablePicture m_zoom;
    ViewerPointer m_pointer;
    double m_swipe = 0; // horizontal drag in pixels
    QWidget *m_close;
};

void openAlbumViewer(QWidget *context, const QList<AlbumMediaItem> &items, int index,
                     const MessageItem &message);

} // namespace nimbrel
