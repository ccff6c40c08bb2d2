/*
 * Shows one picture full screen, either a message's image or a downloaded file, and lets the user
 * zoom, pan, save it or drag it away. PictureViewer turns mouse events into pans, zooms and drags
 * using ViewerPointer and ZoomablePicture, and the two pages supply the picture's rectangle and
 * the reaction to a drag. Painting and hit testing share pictureRect(), so zoom, pan and drag
 * offset affect both alike. Loading and saving are coroutines that may outlast the page, so they
 * check a QPointer before touching members after a wait. The open functions at the end push a page
 * as a modal route.
 */
#include "features/messages/widgets/message_bubble/image_viewer_pages.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/gallery_saver.h"
#include "core/platform/plugin_registry.h"
#include "core/services/file_download.h"
#include "core/services/temp_files.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/modal_route.h"
#include "features/messages/widgets/message_bubble/chat_picture_cache.h"
#include "features/messages/widgets/message_bubble/glass_kit.h"
#include "features/messages/widgets/message_bubble/media_menu_sheet.h"
#include "features/messages/widgets/message_bubble/media_viewer_math.h"
#include "shared/widgets/app_toast.h"

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent>

#include <QCoroFuture>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr auto kReturnDuration = 200ms;
constexpr auto kBarFadeDuration = 150ms;
constexpr auto kImageViewerPagesSaveDownloadTimeout = 60s;
constexpr int kPlaceholderDecodeWidth = 720; // the width the image bubble decodes the same address at
constexpr double kBrokenSymbolSize = 100;
constexpr double kLocalBrokenSymbolSize = 64;
constexpr double kLocalBrokenGap = 16;
constexpr double kImageViewerPagesWheelStep = 1.15;
// In pixels of Manhattan distance; a shorter movement still counts as a click.
constexpr double kImageViewerPagesDragSlop = 4;
constexpr int kImageViewerPagesBarButton = 44;
constexpr int kImageViewerPagesBackIcon = 18;
constexpr int kRightIcon = 22;
// With 44 pixel buttons the bar comes out 6 + 44 + 12 = 62 pixels high.
constexpr QMargins kBarMargins(12, 6, 12, 12);
constexpr double kBarShade = 0.2;
constexpr double kBrokenOpacity = 0.54;

// The floating bar across the top of a viewer: back, the title pill in the middle and one button on
// the right, over a shade that fades downwards.
class ViewerTopBar : public QWidget {
public:
    ViewerTopBar(GlassIconButton *back, GlassTitle *title, GlassIconButton *right, QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kBarMargins);
        row->setSpacing(8);
        back->setParent(this);
        right->setParent(this);
        row->addWidget(back);
        row->addStretch(1);
        // The title may be null. The equal stretches around it centre the pill between the
        // buttons, and without it they still push the buttons to the two edges.
        if (title) {
            title->setParent(this);
            row->addWidget(title);
        }
        row->addStretch(1);
        row->addWidget(right);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, int(255 * kBarShade)));
        shade.setColorAt(1, Qt::transparent);
        painter.fillRect(rect(), shade);
    }
};

QRectF fittedRect(QSizeF image, const QRectF &area, bool enlarge)
{
    // A null or unloaded image gives an empty rectangle, which placedPicture() passes on, so
    // nothing is hit or drawn there.
    if (image.isEmpty()) {
        return {};
    }
    // Scales up as well as down: a 400 by 200 image in a 1000 by 800 area becomes 1000 by 500 with
    // its top at 150. With enlarge false it would keep 400 by 200, centred.
    QSizeF size = image.scaled(area.size(), Qt::KeepAspectRatio);
    if (!enlarge && size.width() > image.width()) {
        size = image;
    }
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// Where the picture lies: fitted in the view, zoomed and panned, then scaled and moved by a drag.
QRectF placedPicture(const QRectF &fitted, const ZoomablePicture &zoom, double dragScale, double offset)
{
    if (fitted.isEmpty()) {
        return {};
    }
    const double scale = zoom.zoom() * dragScale;
    const QSizeF size = fitted.size() * scale;
    // The pan shrinks with the drag scale so that the same part of the picture stays in the
    // middle, while the drag offset is in view pixels and is added unscaled. At zoom 2 and drag
    // scale 0.9, a 1000 by 500 fit becomes 1800 by 900 and a pan of 100 counts as 90.
    const QPointF center = fitted.center() + zoom.pan() * dragScale + QPointF(0, offset);
    return QRectF(center - QPointF(size.width() / 2, size.height() / 2), size);
}

QImage readImageFile(const QString &path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so photos taken sideways appear upright. A file
    // that cannot be read yields a null image, which both pages treat as failed.
    reader.setAutoTransform(true);
    return reader.read();
}

GallerySaverService *gallery()
{
    // Without a platform the result is null, and callers count a null service as a failed save.
    NIMBREL_CHECK(hasPlatform(), return nullptr);
    return platform().find<GallerySaverService>();
}

void imageViewerPagesCloseRouteOf(QWidget *page)
{
    // A page that is not inside a route is left open; then closeRequested() is the only effect of
    // closing.
    if (ModalRoute *route = ModalRoute::of(page)) {
        route->close();
    }
}

} // namespace

// --- pointer and zoom ----------------------------------------------------------------------------

void ViewerPointer::press(QPointF pos, bool picture)
{
    pressed = true;
    moved = false;
    onPicture = picture;
    start = pos;
    last = pos;
    lastMs = clock().monotonicMs();
    speed = 0;
}

QPointF ViewerPointer::move(QPointF pos)
{
    const QPointF delta = pos - last;
    const qint64 now = clock().monotonicMs();
    // Vertical speed in pixels per second, from the latest step alone: 12 pixels in 8 ms give
    // 1500. Two events in the same millisecond keep the previous speed, which avoids dividing by
    // zero.
    if (now > lastMs) {
        speed = delta.y() * 1000.0 / double(now - lastMs);
    }
    last = pos;
    lastMs = now;
    // Until the slop is passed the result is zero; the move that passes it returns the whole
    // distance from the press, so nothing is lost. Steps of 2 and then 3 pixels to the right
    // return 0 and then 5, and later moves return their own step.
    if (!moved && (pos - start).manhattanLength() >= kImageViewerPagesDragSlop) {
        moved = true;
        return pos - start;
    }
    return moved ? delta : QPointF();
}

void ZoomablePicture::zoomBy(double factor, QPointF anchor)
{
    const double next = std::clamp(m_zoom * factor, m_minZoom, kViewerMaxZoom);
    // The ratio really applied after clamping, not the requested factor; with the raw factor the
    // pan would keep drifting once a zoom limit is reached. Anchor and pan are measured from the
    // view's centre: doubling from zoom 1 at anchor 100 gives a pan of 100 - 100 * 2 = -100.
    const double applied = next / m_zoom;
    // The point under the anchor stays under it.
    m_pan = anchor - (anchor - m_pan) * applied;
    m_zoom = next;
    // At the fitted size or below, the picture goes back to the centre, so no leftover pan can
    // leave it off to one side.
    if (m_zoom <= 1) {
        m_pan = QPointF();
    }
}

void ZoomablePicture::toggle(QPointF anchor)
{
    if (isZoomedIn()) {
        reset();
    } else {
        zoomBy(2.0, anchor);
    }
}

void ZoomablePicture::panBy(QPointF delta)
{
    // Unless zoomed in the pan stays as it is; PictureViewer turns such movements into drags
    // instead.
    if (isZoomedIn()) {
        m_pan += delta;
    }
}

void ZoomablePicture::reset()
{
    m_zoom = 1;
    m_pan = QPointF();
}

// --- what both viewers share --------------------------------------------------------------------

PictureViewer::PictureViewer(double minZoom, QWidget *parent)
    : QWidget(parent)
    , m_zoom(minZoom)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void PictureViewer::closeViewer()
{
    // The page is used again after the signal, so a slot must not delete it on the spot.
    Q_EMIT closeRequested();
    imageViewerPagesCloseRouteOf(this);
}

void PictureViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Whether the press hit the picture is decided once, here, and holds until release even if
        // the picture moves away. With no picture to hit, every press counts as outside and its
        // release closes the viewer.
        m_pointer.press(event->position(), hasPicture() && pictureRect().contains(event->position()));
        m_dragStarted = false;
    }
}

void PictureViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pointer.pressed || !m_pointer.onPicture) {
        return;
    }
    const QPointF delta = m_pointer.move(event->position());
    if (!m_pointer.moved) {
        return;
    }
    // Zoomed in, the movement pans; otherwise it drags the whole picture. Once a drag has begun it
    // stays a drag, even if the wheel zooms in halfway, so beginDrag() is always followed by
    // endDrag() on release.
    if (m_zoom.isZoomedIn() && !m_dragStarted) {
        m_zoom.panBy(delta);
        update();
        return;
    }
    if (!m_dragStarted) {
        m_dragStarted = true;
        beginDrag();
    }
    dragBy(delta.y());
}

void PictureViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pointer.pressed) {
        return;
    }
    m_pointer.pressed = false;
    // A drag is settled by the page, which either closes or puts the picture back. Without a drag,
    // a press that began outside the picture closes the viewer, while a plain click on the picture
    // does nothing.
    if (m_dragStarted) {
        m_dragStarted = false;
        endDrag(m_pointer.speed);
        return;
    }
    if (!m_pointer.moved && !m_pointer.onPicture) {
        closeViewer();
    }
}

void PictureViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends this in place of the second press, so m_pointer.pressed stays false and the release
    // that follows is ignored. The position is taken from the view's centre, as zoomBy() expects.
    if (hasPicture() && pictureRect().contains(event->position())) {
        m_zoom.toggle(event->position() - QRectF(rect()).center());
        update();
    }
}

void PictureViewer::wheelEvent(QWheelEvent *event)
{
    // One notch of a common wheel is 120 units, and finer devices send fractions of it. Raising
    // the step to a power makes notches combine and cancel: two give 1.15 * 1.15 = 1.3225, and two
    // back undo it, as long as no limit is hit. Purely sideways scrolling gives 0 and does not
    // zoom.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) {
        m_zoom.zoomBy(std::pow(kImageViewerPagesWheelStep, steps),
                      event->position() - QRectF(rect()).center());
        update();
    }
    event->accept();
}

// --- the message's picture -----------------------------------------------------------------------

ImagePreviewPage::ImagePreviewPage(ImageViewerRequest request, QWidget *parent)
    : PictureViewer(kViewerMinZoom, parent)
    , m_request(std::move(request))
    , m_return(new AnimationController(kReturnDuration, this))
    , m_barFade(new AnimationController(kBarFadeDuration, this))
{
    setObjectName(u"imagePreviewPage"_s);
    m_back = new GlassIconButton(MediaGlyph::Back, kImageViewerPagesBarButton, kImageViewerPagesBackIcon);
    m_back->setObjectName(u"imageViewerBack"_s);
    m_more = new GlassIconButton(MediaGlyph::More, kImageViewerPagesBarButton, kRightIcon);
    m_more->setObjectName(u"imageViewerMore"_s);
    if (m_request.title && !m_request.title->isEmpty()) {
        m_title = new GlassTitle(*m_request.title, m_request.subtitle);
        m_title->setObjectName(u"imageViewerTitle"_s);
    }
    m_bar = new ViewerTopBar(m_back, m_title, m_more, this);
    m_barOpacity = new QGraphicsOpacityEffect(m_bar);
    m_barOpacity->setOpacity(1);
    m_bar->setGraphicsEffect(m_barOpacity);
    // Set before the connection below, to match the opacity of 1 just given to the effect: the bar
    // starts fully visible and the first drag fades it from there.
    m_barFade->setValue(1);
    connect(m_barFade, &AnimationController::valueChanged, this,
            [this](double value) { m_barOpacity->setOpacity(value); });
    connect(m_back, &GlassIconButton::clicked, this, &ImagePreviewPage::closeViewer);
    connect(m_more, &GlassIconButton::clicked, this, &ImagePreviewPage::showMoreMenu);
    m_return->setCurve(QEasingCurve::OutCubic);
    connect(m_return, &AnimationController::valueChanged, this, [this] {
        // Runs the offset from its value at release down to 0: from 80 pixels, a curved value of
        // 0.75 leaves 20.
        m_offset = m_returnFrom * (1 - m_return->curvedValue());
        update();
    });
    spawn(u"Viewer", load());
}

ImagePreviewPage::~ImagePreviewPage() = default;

// Fills m_image and m_state. A local file is decoded on a worker thread, which gets its own copy
// of the path and never touches the page. A network picture comes from the shared cache, first as
// a smaller copy if one is at hand and then at full decode width.
QCoro::Task<> ImagePreviewPage::load()
{
    QPointer<ImagePreviewPage> self(this);
    if (m_request.localMode) {
        const QString path = m_request.address;
        auto reading = QtConcurrent::run([path] { return readImageFile(path); });
        QImage image = co_await reading;
        if (!self) {
            co_return;
        }
        m_image = std::move(image);
        m_state = m_image.isNull() ? LoadState::Failed : LoadState::Ready;
        update();
        co_return;
    }
    ChatPictureCache &cache = providerContainer().read(chatPictureCacheProvider);
    const MediaSource source = MediaSource::network(m_request.address);
    // Shows the bubble's copy at once while the larger one loads; m_state is not touched yet,
    // since the result is still open.
    if (std::optional<QImage> early = cache.cached(source, kPlaceholderDecodeWidth)) {
        m_image = *early;
        update();
    }
    QCoro::Task<std::optional<QImage>> loading = cache.load(source, ChatPictureCache::kMaxDecodeWidth);
    const std::optional<QImage> loaded = co_await loading;
    if (!self) {
        co_return;
    }
    if (loaded && !loaded->isNull()) {
        m_image = *loaded;
        m_state = LoadState::Ready;
    } else {
        // The early copy is dropped as well, because paintEvent() draws the broken symbol only
        // when there is no image.
        m_image = QImage();
        m_state = LoadState::Failed;
    }
    update();
}

double ImagePreviewPage::pictureScale() const
{
    return imageViewerDragLook(m_offset).scale;
}

double ImagePreviewPage::backgroundOpacity() const
{
    return imageViewerDragLook(m_offset).backgroundOpacity;
}

QRectF ImagePreviewPage::pictureRect() const
{
    return placedPicture(fittedRect(m_image.size(), QRectF(rect()), true), m_zoom, pictureScale(), m_offset);
}

void ImagePreviewPage::setDragging(bool dragging)
{
    // Leaves a fade already under way alone when the state does not change.
    if (dragging == m_dragging) {
        return;
    }
    m_dragging = dragging;
    m_barFade->animateTo(dragging ? 0 : 1);
}

void ImagePreviewPage::beginDrag()
{
    // A picture caught on its way back continues from its current offset; a running animation
    // would overwrite what dragBy() adds.
    m_return->stop();
    setDragging(true);
}

void ImagePreviewPage::dragBy(double dy)
{
    m_offset += dy;
    update();
}

void ImagePreviewPage::endDrag(double speed)
{
    setDragging(false);
    // When the drag closes the viewer the offset is kept, so the picture does not jump back to the
    // middle while the route goes away.
    if (dragCloses(m_offset, speed)) {
        closeViewer();
        return;
    }
    m_return->stop();
    // Must be taken before the animation is rewound, because the valueChanged handler computes
    // m_offset from it; at value 0 it then gives back the very same offset and nothing jumps.
    m_returnFrom = m_offset;
    m_return->setValue(0);
    m_return->forward();
}

void ImagePreviewPage::showMoreMenu()
{
    // The sheet's callback may run after the page is gone, so it holds a guarded pointer instead
    // of this.
    const QPointer<ImagePreviewPage> self(this);
    showMediaMenuSheet(this, [self] {
        if (self) {
            spawn(u"Viewer", self->saveImage());
        }
    });
}

QCoro::Task<> ImagePreviewPage::saveImage()
{
    // Ignores a second request while one is running and any request after a success. A failure
    // leaves m_saved false, so the user can try again.
    if (m_saving || m_saved) {
        co_return;
    }
    QPointer<ImagePreviewPage> self(this);
    m_saving = true;
    QString path;
    if (m_request.localMode) {
        path = m_request.address;
    } else {
        // A download of its own, without the sign-in header, into the application's private folder.
        path = createUniqueFile(privateTemporaryDirectory(), u"Nimbrel_"_s, u"jpg"_s);
        if (path.isEmpty()) {
            log(u"Viewer", u"no temporary file for the picture to save"_s);
        } else {
            QNetworkAccessManager http;
            auto downloading =
                downloadToFile(http, QUrl(m_request.address), path, kImageViewerPagesSaveDownloadTimeout);
            // From here until self is checked only local variables are used, so a page closed
            // during the download does not stop the picture from being saved. The network manager
            // lives in the coroutine's own frame and therefore outlasts the wait.
            const FileDownload got = co_await downloading;
            if (!got.ok) {
                log(u"Viewer", u"the picture could not be downloaded for saving: "_s + got.error);
                // Removes what the failed download left behind; the empty path then skips the
                // gallery step and leads to the failure message.
                QFile::remove(path);
                path.clear();
            }
        }
    }
    bool saved = false;
    if (!path.isEmpty()) {
        if (GallerySaverService *saver = gallery()) {
            auto saving = saver->saveImage(path);
            saved = co_await saving;
        }
    }
    if (!self) {
        co_return;
    }
    m_saving = false;
    m_saved = saved;
    AppToast::show(this, nimbrel::tr(saved ? u"cd_saved_to_gallery"_s : u"cd_save_failed_retry"_s));
}

void ImagePreviewPage::placeBar()
{
    // The bar lies over the picture and belongs to no layout of the page, so each resize has to
    // place it again.
    m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
}

void ImagePreviewPage::resizeEvent(QResizeEvent *)
{
    placeBar();
}

void ImagePreviewPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // The page's own black thins out as the drag offset changes backgroundOpacity(), over the
    // barrier that the route draws.
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::round(255 * backgroundOpacity()))));
    if (!m_image.isNull()) {
        painter.drawImage(pictureRect(), m_image);
    } else if (m_state == LoadState::Failed) {
        const double side = kBrokenSymbolSize * pictureScale();
        const QPointF center = QRectF(rect()).center() + QPointF(0, m_offset);
        paintMediaGlyph(painter, MediaGlyph::BrokenPicture,
                        QRectF(center - QPointF(side / 2, side / 2), QSizeF(side, side)), Qt::white);
    }
}

// --- a downloaded picture file -------------------------------------------------------------------

LocalImagePreviewPage::LocalImagePreviewPage(QString path, QString title, QWidget *parent)
    : PictureViewer(kViewerMinZoom, parent)
    , m_path(std::move(path))
{
    setObjectName(u"localImagePreviewPage"_s);
    auto *back = new GlassIconButton(MediaGlyph::Back, kImageViewerPagesBarButton, kImageViewerPagesBackIcon);
    back->setObjectName(u"localViewerBack"_s);
    auto *download = new GlassIconButton(MediaGlyph::Download, kImageViewerPagesBarButton, kRightIcon);
    download->setObjectName(u"localViewerDownload"_s);
    m_title = new GlassTitle(std::move(title), QString());
    m_title->setObjectName(u"localViewerTitle"_s);
    m_bar = new ViewerTopBar(back, m_title, download, this);
    connect(back, &GlassIconButton::clicked, this, &LocalImagePreviewPage::closeViewer);
    connect(download, &GlassIconButton::clicked, this, [this] { spawn(u"Viewer", saveImage()); });
    // Read directly in the constructor, on the calling thread, so the outcome is known before the
    // first paint and m_failed needs no loading state.
    m_image = readImageFile(m_path);
    m_failed = m_image.isNull();
}

double LocalImagePreviewPage::pictureScale() const
{
    return localViewerDragScale(m_offset);
}

QRectF LocalImagePreviewPage::pictureRect() const
{
    return placedPicture(fittedRect(m_image.size(), QRectF(rect()), true), m_zoom, pictureScale(), m_offset);
}

void LocalImagePreviewPage::dragBy(double dy)
{
    m_offset += dy;
    update();
}

void LocalImagePreviewPage::endDrag(double speed)
{
    if (dragCloses(m_offset, speed)) {
        closeViewer();
        return;
    }
    // The picture returns to its place in one step, without the animation that ImagePreviewPage
    // uses.
    m_offset = 0;
    update();
}

QCoro::Task<> LocalImagePreviewPage::saveImage()
{
    QPointer<LocalImagePreviewPage> self(this);
    // Stays false when there is no gallery service, so that case ends in the same retry message as
    // a failed save.
    bool saved = false;
    if (GallerySaverService *saver = gallery()) {
        auto saving = saver->saveImage(m_path);
        saved = co_await saving;
    }
    if (self) {
        AppToast::show(this, nimbrel::tr(saved ? u"cd_saved_to_gallery"_s : u"cd_save_failed_retry"_s));
    }
}

void LocalImagePreviewPage::resizeEvent(QResizeEvent *)
{
    m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
}

void LocalImagePreviewPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // No background is filled here; the darkness around the picture comes from the route's barrier
    // alone.
    if (!m_failed) {
        painter.drawImage(pictureRect(), m_image);
        return;
    }
    const QColor dim(255, 255, 255, int(255 * kBrokenOpacity));
    const QFont font = this->font();
    const double textHeight = QFontMetricsF(font).height();
    // Symbol, gap and text are centred as one block. With text 20 pixels high the block is 64 + 16
    // + 20 = 100, so the symbol starts 50 above the centre and the text 30 below it.
    const double blockHeight = kLocalBrokenSymbolSize + kLocalBrokenGap + textHeight;
    const QPointF center = QRectF(rect()).center() + QPointF(0, m_offset);
    const QRectF symbol(center.x() - kLocalBrokenSymbolSize / 2, center.y() - blockHeight / 2,
                        kLocalBrokenSymbolSize, kLocalBrokenSymbolSize);
    paintMediaGlyph(painter, MediaGlyph::BrokenPicture, symbol, dim);
    painter.setPen(dim);
    painter.drawText(QRectF(0, symbol.bottom() + kLocalBrokenGap, width(), textHeight), Qt::AlignCenter,
                     nimbrel::tr(u"cd_image_load_failed"_s));
}

// --- opening -------------------------------------------------------------------------------------

ModalOptions mediaViewerRouteOptions(QColor barrier)
{
    ModalOptions options;
    options.barrierColor = barrier;
    // The page fills the route and decides itself which clicks close it, so the barrier must not
    // do so too; Escape is left to the route.
    options.barrierDismissible = false;
    options.escapeDismisses = true;
    options.transition = ModalTransition::Fade;
    options.placement = ModalPlacement::Fill;
    options.duration = 200ms;
    return options;
}

void openImageViewer(QWidget *context, const ImageViewerRequest &request)
{
    // The page is created without a parent and handed to the route. The barrier is black at 222 of
    // 255, about 87 percent.
    ModalRoute::push(context, new ImagePreviewPage(request), mediaViewerRouteOptions(QColor(0, 0, 0, 222)));
}

void openLocalImageViewer(QWidget *context, const QString &path, const QString &fileName)
{
    // A file without a name gets a translated general title, so the pill is never built from an
    // empty file name.
    const QString title = fileName.isEmpty() ? nimbrel::tr(u"photo"_s) : fileName;
    ModalRoute::push(context, new LocalImagePreviewPage(path, title),
                     mediaViewerRouteOptions(QColor(0, 0, 0, 222)));
}

} // namespace nimbrel
