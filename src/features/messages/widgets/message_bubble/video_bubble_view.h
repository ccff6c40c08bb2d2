#pragma once

// The bubble of a video message: the poster with a play button, chips with the length and the
// file size, and the time on the video, or a caption block under it on the tailed bubble. It is a
// child of MessageBubble, which hands it the press and the tap (the bubble reads every gesture):
//
//   m_video = new VideoBubbleView(this);
//   m_video->setInputs({.message = item, .palette = palette, .isFirstInGroup = first, ...});
//   const QSizeF size = m_video->layoutFor(maxColumnWidth);
//   m_video->setPressed(true); ... m_video->tap();     // opens the video player

#include "core/widgets/paint_cache.h"
#include "features/chat/providers/message_item.h"
#include "features/messages/widgets/message_bubble/bubble_palette.h"
#include "features/messages/widgets/message_bubble/video_player_page.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace nimbrel {

class AnimationController;
class ChatPicture;
class MediaCaption;

class VideoBubbleView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinWidth = 180;
    static constexpr double kPressedScale = 0.95;

    struct Inputs {
        MessageItem message;
        BubblePalette palette;
        bool isFirstInGroup = true;
        bool isLastInGroup = true;
    };

    explicit VideoBubbleView(QWidget *parent = nullptr);
    ~VideoBubbleView() override;

    void setInputs(Inputs inputs);
    // Lays the bubble out for a column at most `maxWidth` wide; its size.
    QSizeF layoutFor(double maxWidth);

    // The video's box within the view, and whether the time is drawn on it.
    QRectF videoRect() const { return m_video; }
    bool timeOnVideo() const { return !m_caption; }
    QString lengthChip() const;
    QString sizeChip() const;
    double scale() const;
    bool isPressed() const { return m_pressed; }
    ChatPicture *poster() const { return m_poster; }

    void setPressed(bool pressed);
    // The player this bubble opens; none when the message has no video address.
    std::optional<VideoPlayerRequest> playerRequest() const;
    void tap();
    // Draws the view into its cache ahead of being scrolled into sight.
    void preparePaint();

Q_SIGNALS:
    void playerRequested(const nimbrel::VideoPlayerRequest &request);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintContent(QPainter &painter) const;
    void paintVideo(QPainter &painter) const;
    // Whether something drawn is moving (then the view is painted directly, not kept).
    bool paintsLive() const;
    // Something the view draws changed: paint it again.
    void repaintContent();

    Inputs m_in;
    ChatPicture *m_poster;
    AnimationController *m_press;
    AnimationController *m_button;
    AnimationController *m_sweep;
    bool m_pressed = false;
    double m_maxWidth = -1;
    QRectF m_video;
    std::unique_ptr<MediaCaption> m_caption;
    QRectF m_captionBox;
    QSizeF m_size;
    PaintCache m_paintCache;
};

} // namespace nimbrel
