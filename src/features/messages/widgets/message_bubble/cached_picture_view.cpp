/*
 * Passes a source on to a ChatPicture once the widget has a width, and repaints whenever that
 * picture reports a change.
 */
#include "features/messages/widgets/message_bubble/cached_picture_view.h"

#include "features/messages/widgets/message_bubble/chat_picture_cache.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace nimbrel {

CachedPictureView::CachedPictureView(const MediaSource &source, ChatPicture::Fit fit, double cornerRadius,
                                     QWidget *parent)
    : QWidget(parent)
    , m_source(source)
    , m_fit(fit)
    , m_radius(cornerRadius)
    , m_picture(new ChatPicture(this))
{
    setObjectName(u"cachedPicture"_s);
    connect(m_picture, &ChatPicture::changed, this, qOverload<>(&QWidget::update));
}

void CachedPictureView::setSource(const MediaSource &source)
{
    m_source = source;
    load();
}

// A widget without a width asks for nothing yet; the resize that gives it one comes back here with
// the stored source. Later resizes that lead to the same decode width start no new load.
void CachedPictureView::load()
{
    if (width() > 0) {
        m_picture->setSource(m_source, ChatPictureCache::decodeWidthFor(width(), devicePixelRatioF()));
    }
}

void CachedPictureView::resizeEvent(QResizeEvent *)
{
    load();
}

void CachedPictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the picture paints, because the picture fills its box up to the corners.
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.setClipPath(clip);
    }
    m_picture->paint(painter, QRectF(rect()), m_fit);
}

} // namespace nimbrel
