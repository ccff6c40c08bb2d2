/*
 * Shows one album item at a time over a translucent page and loads its picture when the page is
 * first shown. Keys, wheel and drags all turn pages through showPage(), which moves m_current,
 * clears zoom and swipe and starts load(). Finished pictures and failures are kept by page index,
 * so a late result lands on its own page whichever one is showing. Mouse events collect a drag in
 * m_pointer, which becomes a pan on a zoomed picture and a swipe otherwise; pictureRect() puts
 * both into the drawn position.
 */
#include "features/messages/widgets/album_bubble/album_preview_page.h"

#include "core/state/provider_container.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "features/chat/utils/album_local_overrides.h"
#include "features/messages/widgets/album_bubble/album_bubble_view.h"
#include "features/messages/widgets/message_bubble/chat_picture_cache.h"
#include "features/messages/widgets/message_bubble/glass_kit.h"
#include "features/messages/widgets/message_bubble/media_address.h"
#include "features/messages/widgets/message_bubble/media_glyphs.h"
#include "features/messages/widgets/message_bubble/media_viewer_math.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr int kAlbumPreviewPageCloseSize = 40;
constexpr int kAlbumPreviewPageCloseIcon = 22;
constexpr int kCloseInset = 8;
constexpr double kCounterTop = 14;
constexpr double kCounterSize = 15;
constexpr double kAlbumPreviewPagePlayCircle = 64;
constexpr double kAlbumPreviewPagePlayGlyph = 40;
constexpr double kAlbumPreviewPageWheelStep = 1.15;
constexpr double kPageTurnShare = 0.2; // of the width, for a drag to turn the page

// The close button: a white cross on nothing.
class AlbumPreviewPageCloseButton : public QWidget {
public:
    explicit AlbumPreviewPageCloseButton(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"albumViewerClose"_s);
        setFixedSize(kAlbumPreviewPageCloseSize, kAlbumPreviewPageCloseSize);
        setCursor(Qt::PointingHandCursor);
    }
    // Run on release; the page sets it right after creating the button.
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRectF icon(QRectF(rect()).center() -
                              QPointF(kAlbumPreviewPageCloseIcon / 2.0, kAlbumPreviewPageCloseIcon / 2.0),
                          QSizeF(kAlbumPreviewPageCloseIcon, kAlbumPreviewPageCloseIcon));
        paintMediaGlyph(painter, MediaGlyph::Close, icon, Qt::white);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (onClick) {
            onClick();
        }
    }
};

} // namespace

// An index outside the list is pulled to its nearest end: 12 among nine items opens index 8. An
// empty list gives 0 with no item behind it.
AlbumPreviewPage::AlbumPreviewPage(QList<AlbumMediaItem> items, int index, MessageItem message,
                                   PlayVideo playVideo, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_message(std::move(message))
    , m_playVideo(std::move(playVideo))
    , m_current(std::clamp(index, 0, std::max(0, int(m_items.size()) - 1)))
    , m_zoom(1.0)
{
    setObjectName(u"albumPreviewPage"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto *close = new AlbumPreviewPageCloseButton(this);
    close->onClick = [this] {
        // The route is looked up at the click, because the page is built before openAlbumViewer()
        // pushes it.
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close();
        }
    };
    m_close = close;
    spawn(u"Viewer", load(m_current));
}

QString AlbumPreviewPage::counterText() const
{
    return m_items.size() > 1 ? u"%1/%2"_s.arg(m_current + 1).arg(m_items.size()) : QString();
}

// A video's own address is never returned here: without a poster the source is none, and the page
// shows just the play button.
MediaSource AlbumPreviewPage::currentSource() const
{
    if (m_items.isEmpty()) {
        return MediaSource::none();
    }
    const AlbumMediaItem &item = m_items[m_current];
    const AlbumLocalOverrides &overrides = providerContainer().read(albumLocalOverridesProvider);
    if (item.video) {
        return item.thumb && !item.thumb->isEmpty() ? albumPictureSource(*item.thumb, m_message, overrides)
                                                    : MediaSource::none();
    }
    return albumPictureSource(item.url, m_message, overrides);
}

void AlbumPreviewPage::showPage(int index)
{
    // next() and previous() rely on this check at both ends, where a step further does nothing.
    // Asking for the page already shown keeps its zoom.
    if (index < 0 || index >= m_items.size() || index == m_current) {
        return;
    }
    // Must be set before load(), which takes its source from currentSource() and so from
    // m_current.
    m_current = index;
    m_zoom.reset();
    m_swipe = 0;
    spawn(u"Viewer", load(index));
    update();
}

QCoro::Task<> AlbumPreviewPage::load(int index)
{
    // A load still under way is in neither map, so coming back to the page meanwhile asks the
    // cache again.
    if (m_images.contains(index) || m_failed.value(index)) {
        co_return;
    }
    // Taken before the wait, while m_current still equals index; the user may turn the page before
    // the picture arrives.
    const MediaSource source = currentSource();
    if (source.isNone()) {
        co_return;
    }
    // The viewer can be closed during the wait. The guarded pointer then reads null, and no member
    // may be touched after that.
    QPointer<AlbumPreviewPage> self(this);
    QCoro::Task<std::optional<QImage>> loading =
        providerContainer().read(chatPictureCacheProvider).load(source, ChatPictureCache::kMaxDecodeWidth);
    const std::optional<QImage> image = co_await loading;
    // No value leaves the page unmarked, so the next visit tries again. A null image is recorded
    // as a failure and is not requested again while this viewer lives.
    if (!self || !image) {
        co_return;
    }
    if (image->isNull()) {
        m_failed.insert(index, true);
    } else {
        m_images.insert(index, *image);
    }
    update();
}

void AlbumPreviewPage::activate()
{
    // A tap on a picture does nothing; only a video has something to start.
    if (!m_items.isEmpty() && m_items[m_current].video && m_playVideo) {
        m_playVideo(this, m_items[m_current]);
    }
}

QRectF AlbumPreviewPage::pictureRect() const
{
    const QImage image = m_images.value(m_current);
    if (image.isNull()) {
        // Nothing to place until the picture has loaded.
        return {};
    }
    const bool video = m_items[m_current].video;
    QSizeF size = image.size();
    // Pictures are shown at their own size, shrunk to fit; posters fill the screen's width or height.
    if (video || size.width() > width() || size.height() > height()) {
        // In a 1200 by 800 window a 4000 by 3000 picture becomes 1067 by 800. A 300 by 200 picture
        // keeps its size, while a poster of that size grows to 1200 by 800.
        size = size.scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    }
    const double scale = video ? 1.0 : m_zoom.zoom();
    size *= scale;
    // Posters ignore zoom and pan, but the swipe moves both kinds, so the page follows the finger
    // or mouse.
    const QPointF center = QRectF(rect()).center() + (video ? QPointF() : m_zoom.pan()) + QPointF(m_swipe, 0);
    return QRectF(center - QPointF(size.width() / 2, size.height() / 2), size);
}

void AlbumPreviewPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_items.isEmpty()) {
        return;
    }
    const bool video = m_items[m_current].video;
    const QImage image = m_images.value(m_current);
    if (!image.isNull()) {
        // While a load is running neither branch draws, so the broken picture sign appears only
        // after a recorded failure.
        painter.drawImage(pictureRect(), image);
    } else if (m_failed.value(m_current)) {
        const QPointF c = QRectF(rect()).center();
        paintMediaGlyph(painter, MediaGlyph::BrokenPicture, QRectF(c - QPointF(50, 50), QSizeF(100, 100)),
                        QColor(255, 255, 255, 138));
    }
    if (video) {
        const QPointF c = QRectF(rect()).center() + QPointF(m_swipe, 0);
        const QRectF circle(c - QPointF(kAlbumPreviewPagePlayCircle / 2, kAlbumPreviewPagePlayCircle / 2),
                            QSizeF(kAlbumPreviewPagePlayCircle, kAlbumPreviewPagePlayCircle));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 128));
        painter.drawEllipse(circle);
        paintMediaGlyph(painter, MediaGlyph::Play,
                        QRectF(c - QPointF(kAlbumPreviewPagePlayGlyph / 2, kAlbumPreviewPagePlayGlyph / 2),
                               QSizeF(kAlbumPreviewPagePlayGlyph, kAlbumPreviewPagePlayGlyph))
                            .translated(2, 0),
                        Qt::white);
    }
    if (const QString counter = counterText(); !counter.isEmpty()) {
        painter.setFont(pixelFont(kCounterSize));
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, kCounterTop, width(), kCounterSize * 1.4), Qt::AlignHCenter | Qt::AlignTop,
                         counter);
    }
}

void AlbumPreviewPage::resizeEvent(QResizeEvent *)
{
    m_close->move(kCloseInset, kCloseInset);
}

void AlbumPreviewPage::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Right:
        next();
        break;
    case Qt::Key_Left:
        previous();
        break;
    default:
        // Other keys, Escape among them, go to the base handler, which ignores them for a plain
        // widget so that they reach the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void AlbumPreviewPage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pointer.press(event->position(), true);
        // Brings the arrow keys back to the page if focus had gone elsewhere.
        setFocus();
    }
}

void AlbumPreviewPage::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pointer.pressed) {
        return;
    }
    // Read before move() is given the new position, as the swipe below adds the step from here.
    const QPointF before = m_pointer.last;
    const QPointF delta = m_pointer.move(event->position());
    if (!m_pointer.moved) {
        return;
    }
    // Only a zoomed picture is panned. Its drag leaves m_swipe at 0, so releasing it cannot turn
    // the page.
    if (m_zoom.isZoomedIn() && !m_items[m_current].video) {
        m_zoom.panBy(delta);
    } else {
        m_swipe += event->position().x() - before.x();
        m_pointer.speed = 0;
    }
    update();
}

void AlbumPreviewPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pointer.pressed) {
        return;
    }
    m_pointer.pressed = false;
    // A press released without a drag counts as a tap.
    if (!m_pointer.moved) {
        activate();
        return;
    }
    // Cleared before the test so that a short drag falls back to the centre. At a width of 1000
    // the page turns beyond 200 px: -250 goes to the next page, 150 stays.
    const double swipe = m_swipe;
    m_swipe = 0;
    if (swipe < -width() * kPageTurnShare) {
        next();
    } else if (swipe > width() * kPageTurnShare) {
        previous();
    }
    update();
}

// Qt sends this in place of the second press, so m_pointer.pressed stays false and the release
// that follows is ignored. The point is passed relative to the page's centre, as in wheelEvent().
void AlbumPreviewPage::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_items[m_current].video) {
        m_zoom.toggle(event->position() - QRectF(rect()).center());
        update();
    }
}

void AlbumPreviewPage::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // A mainly sideways turn changes the page; otherwise the wheel zooms, on pictures only.
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        delta.x() < 0 ? next() : previous();
    } else if (!m_items[m_current].video && delta.y() != 0) {
        // One notch is 120 units and gives a factor of 1.15, two give 1.3225. A notch back gives 1
        // / 1.15, so equal turns cancel out.
        m_zoom.zoomBy(std::pow(kAlbumPreviewPageWheelStep, delta.y() / 120.0),
                      event->position() - QRectF(rect()).center());
        update();
    }
    event->accept();
}

void openAlbumViewer(QWidget *context, const QList<AlbumMediaItem> &items, int index,
                     const MessageItem &message)
{
    // The callback holds its own copy of the message, since the viewer outlives this call and the
    // caller's reference.
    auto *page =
        new AlbumPreviewPage(items, index, message, [message](QWidget *from, const AlbumMediaItem &item) {
            playAlbumVideo(from, item, message);
        });
    if (ModalRoute *route = ModalRoute::push(context, page, mediaViewerRouteOptions(Qt::black))) {
        // Focus is needed for the arrow keys to work without a click first.
        page->setFocus();
        Q_UNUSED(route);
    }
}

} // namespace nimbrel
