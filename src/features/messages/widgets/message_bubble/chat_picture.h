#pragma once

// One chat picture as a view shows it: a light grey box with a sweeping band while it loads, the
// picture faded in over 120 ms once decoded, a broken-picture box when it cannot be had and a
// picture glyph when there is nothing to show. Painted by its host (a bubble paints it inside its
// own outline), or shown on its own through CachedPictureView (cached_picture_view.h):
//
//   m_picture = new ChatPicture(this);
//   connect(m_picture, &ChatPicture::changed, this, qOverload<>(&QWidget::update));
//   m_picture->setSource(imagePictureSource(item), ChatPictureCache::decodeWidthFor(280, dpr));
//   ...
//   m_picture->paint(painter, box, ChatPicture::Fit::Cover);
//
// A local file that exists but does not decode is counted as missing from then on
// (forgetUnreadableFile) and `localFileFailed` tells the host, which resolves the source again and
// so falls back to the server's copy. The old picture stays while a new source loads.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "features/messages/widgets/message_bubble/media_source.h"

#include <QImage>
#include <QObject>

class QPainter;
class QRectF;

namespace nimbrel {

class AnimationController;

class ChatPicture : public QObject {
    Q_OBJECT
public:
    enum class State { Empty, Loading, Ready, Failed };
    Q_ENUM(State)
    enum class Fit { Contain, Cover };

    explicit ChatPicture(QObject *parent = nullptr);

    void setSource(const MediaSource &source, int decodeWidth);
    const MediaSource &source() const { return m_source; }
    State state() const { return m_state; }
    const QImage &image() const { return m_image; }
    // Whether the loading band sweeps or the picture fades in (each step asks for a paint).
    bool isAnimating() const;

    void paint(QPainter &painter, const QRectF &box, Fit fit) const;

    // The placeholder boxes, for views that draw them without a picture.
    static void paintPlaceholder(QPainter &painter, const QRectF &box, bool broken);

Q_SIGNALS:
    void changed();
    void stateChanged(nimbrel::ChatPicture::State state);
    void localFileFailed(const QString &path);

private:
    QCoro::Task<> loadInto(quint64 generation, MediaSource source, int decodeWidth);
    void setState(State state);

    MediaSource m_source;
    int m_decodeWidth = 0;
    State m_state = State::Empty;
    QImage m_image;
    quint64 m_generation = 0;
    // Whether the loading box was drawn since the source was set: only a picture replacing a box
    // that was seen fades in.
    mutable bool m_loadingShown = false;
    AnimationController *m_fade;
    AnimationController *m_sweep;
};

} // namespace nimbrel
