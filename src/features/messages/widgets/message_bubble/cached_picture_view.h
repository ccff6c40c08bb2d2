#pragma once

// A chat picture as a widget of its own, for views that are not painted by a bubble (viewers,
// media lists): decoded for the widget's width on this screen, cropped or fitted, with rounded
// corners when asked.
//
//   auto *view = new CachedPictureView(videoThumbnailSource(item), ChatPicture::Fit::Cover, 12);
//   view->setFixedSize(280, 158);

#include "features/messages/widgets/message_bubble/chat_picture.h"

#include <QWidget>

namespace nimbrel {

class CachedPictureView : public QWidget {
    Q_OBJECT
public:
    CachedPictureView(const MediaSource &source, ChatPicture::Fit fit, double cornerRadius = 0,
                      QWidget *parent = nullptr);

    void setSource(const MediaSource &source);
    ChatPicture *picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void load();

    MediaSource m_source;
    ChatPicture::Fit m_fit;
    double m_radius;
    ChatPicture *m_picture;
};

} // namespace nimbrel
