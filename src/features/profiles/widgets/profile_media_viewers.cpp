/*
 * Shows one picture or one video over the whole window in a modal route; openProfileMediaViewer()
 * picks the viewer by the item's type. The picture viewer's mouse, wheel and gesture handlers
 * change a zoom, a pan and a drag offset, and pictureRect() turns these into the rectangle that
 * gets painted. The video viewer sends every change of state through refresh(), which updates the
 * controls, and every change of geometry through place(). Both start an asynchronous load in their
 * constructor and can be closed while it runs, so each coroutine checks that its viewer still
 * exists before it goes on.
 */
#include "features/profiles/widgets/profile_media_viewers.h"

#include "core/platform/platform_service.h"
#include "core/platform/video_player.h"
#include "core/services/api/models/chat_media.h"
#include "core/services/api/models/message.h"
#include "core/utils/async.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "features/profiles/utils/cached_picture.h"
#include "features/profiles/utils/shared_media_format.h"
#include "features/profiles/widgets/profiles_colors.h"
#include "features/profiles/widgets/shared_media_glyphs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QSlider>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr double kCloseDistance = 100;  // px of vertical drag past which a release closes
constexpr double kShrinkDistance = 500; // px per whole scale lost
constexpr double kFadeDistance = 300;   // px to a transparent background
constexpr double kMinDragScale = 0.5;
constexpr double kMaxCoverFactor = 3.0;           // the largest zoom, in zooms that cover the window
constexpr int kButtonInset = 16;                  // px from the left and top edges
constexpr int kProfileMediaViewersCloseSize = 36; // px
constexpr int kCentreButtonSize = 64;             // px
constexpr int kCentreIconSize = 36;               // px
constexpr int kBarBottom = 20;                    // px above the bottom edge
constexpr int kProfileMediaViewersBarSide = 16;   // px
constexpr int kProfileMediaViewersTimeFontPx = 12;
constexpr int kProfileMediaViewersSpinnerSize = 40;      // px
constexpr int kProfileMediaViewersBrokenIconSize = 64;   // px
// The factor is raised to the wheel's angle delta. A usual notch of 15 degrees reports 120, and
// 1.0015 to the power of 120 is about 1.2, so one notch zooms by some 20 %.
constexpr double kProfileMediaViewersWheelStep = 1.0015; // zoom factor per eighth of a degree
constexpr double kSlop = 4;                              // px a press may move and still be a click
const QColor kProfileMediaViewersBarrier(0, 0, 0, 222);  // black at 87 %
const QColor kButtonFill(0, 0, 0, 138);
const QColor kProfileMediaViewersBrokenMark(255, 255, 255, 138); // white at 54 %
const QColor kSliderRest(255, 255, 255, 97);                     // white at 38 %

// Route settings shared by both viewers. The barrier does not take clicks because the viewers give
// them a meaning of their own: closing or zooming a picture, toggling the controls of a video.
// Escape still closes.
ModalOptions viewerRoute()
{
    ModalOptions options;
    options.barrierColor = kProfileMediaViewersBarrier;
    options.barrierDismissible = false;
    options.escapeDismisses = true;
    options.transition = ModalTransition::Fade;
    options.placement = ModalPlacement::Fill;
    return options;
}

void profileMediaViewersCloseRouteOf(QWidget *content)
{
    // A viewer that is not inside a route is left alone; its closeRequested signal is then all
    // that its owner gets.
    if (ModalRoute *route = ModalRoute::of(content)) {
        route->close();
    }
}

class CentreButton : public QAbstractButton {
public:
    explicit CentreButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(u"viewerPlayPause"_s);
        setCursor(Qt::PointingHandCursor);
        resize(kCentreButtonSize, kCentreButtonSize);
    }
    // Set by ProfileVideoViewer::refresh(), which also asks for the repaint; changing it alone
    // does not redraw the button.
    bool playing = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kButtonFill);
        p.drawEllipse(rect());
        // (64 - 36) / 2 = 14 px on each side centres the glyph in the circle.
        const double inset = (kCentreButtonSize - kCentreIconSize) / 2.0;
        paintSharedGlyph(p, playing ? SharedGlyph::Pause : SharedGlyph::Play,
                         QRectF(rect()).adjusted(inset, inset, -inset, -inset), Qt::white);
    }
};

} // namespace

// Maps a vertical drag to the picture's scale and the background's opacity; the direction does not
// matter. At -150 px the scale is 1 - 150 / 500 = 0.7 and the opacity 1 - 150 / 300 = 0.5. The
// scale stops shrinking at 250 px, and the background is fully clear from 300 px.
ProfileDragLook profileDragLook(double offset)
{
    const double d = std::abs(offset);
    return {std::clamp(1 - d / kShrinkDistance, kMinDragScale, 1.0),
            std::clamp(1 - d / kFadeDistance, 0.0, 1.0)};
}

bool profileDragCloses(double offset)
{
    // Strictly greater: a drag of exactly 100 px, up or down, springs back.
    return std::abs(offset) > kCloseDistance;
}

ViewerCloseButton::ViewerCloseButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(u"viewerClose"_s);
    setCursor(Qt::PointingHandCursor);
    // Sets just the size; each viewer places the button itself.
    resize(kProfileMediaViewersCloseSize, kProfileMediaViewersCloseSize);
}

void ViewerCloseButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kButtonFill);
    p.drawEllipse(rect());
    paintSharedGlyph(p, SharedGlyph::Close, QRectF(rect()).adjusted(8, 8, -8, -8), Qt::white);
}

// --- picture ---------------------------------------------------------------------------------

ProfileImageViewer::ProfileImageViewer(QString url, QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_close(new ViewerCloseButton(this))
    , m_spinner(new ProgressSpinner(kProfileMediaViewersSpinnerSize, this))
{
    setObjectName(u"profileImageViewer"_s);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    m_spinner->setColor(Qt::white);
    m_close->move(kButtonInset, kButtonInset);
    connect(m_close, &QAbstractButton::clicked, this, &ProfileImageViewer::closeViewer);
    // Starts loading at once. The spinner stays until load() ends, whether the picture arrives or
    // not.
    spawn(u"Viewer", load());
}

ProfileImageViewer::~ProfileImageViewer()
{
    // The scheduled callback checks a QPointer as well, but cancelling removes the timer instead
    // of leaving it to fire for nothing. An id of 0 means that no click is waiting.
    if (m_pendingClick) {
        clock().cancel(m_pendingClick);
    }
}

QCoro::Task<> ProfileImageViewer::load()
{
    // The viewer can be closed and deleted while the download is suspended. No member may be
    // touched after the co_await until this pointer has been checked.
    const QPointer<ProfileImageViewer> self(this);
    auto loading = loadCachedPicture(m_url);
    QImage image = co_await loading;
    if (!self) {
        co_return;
    }
    m_image = std::move(image);
    // A null image is the one sign of failure; paintEvent() then shows the broken-picture mark.
    m_state = m_image.isNull() ? LoadState::Failed : LoadState::Ready;
    m_spinner->hide();
    // Zero means that no zoom has been chosen yet. pictureRect() and zoomBy() then use fitZoom(),
    // so an untouched picture keeps fitting the window when its size changes.
    m_zoom = 0;
    m_pan = {};
    update();
}

// The zoom at which the whole picture is visible. A 2000 by 1000 picture in a 1000 by 800 window
// gives min(0.5, 0.8) = 0.5. Without a picture or a window size it returns 1, which avoids a
// division by zero.
double ProfileImageViewer::fitZoom() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        return 1;
    }
    return std::min(double(width()) / m_image.width(), double(height()) / m_image.height());
}

// Lower limit of the zoom, as a share of the fitting one. It must not exceed maxZoom(), because
// std::clamp() needs ordered bounds. The fitting zoom is at most the covering one, so this holds
// for any m_smallestScale up to 3.
double ProfileImageViewer::minZoom() const
{
    return fitZoom() * m_smallestScale;
}

void ProfileImageViewer::setCloseButtonShown(bool shown)
{
    m_close->setVisible(shown);
}

// Three times the zoom that covers the window. With the 2000 by 1000 picture in a 1000 by 800
// window that is 3 * max(0.5, 0.8) = 2.4.
double ProfileImageViewer::maxZoom() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        return 1;
    }
    return kMaxCoverFactor * std::max(double(width()) / m_image.width(), double(height()) / m_image.height());
}

bool ProfileImageViewer::isZoomedIn() const
{
    // The small margin keeps rounding errors from counting as a zoom, which would turn a drag to
    // close into a pan. An unset zoom of 0 gives false.
    return m_zoom > fitZoom() * 1.0001;
}

// Where the picture is painted, after zoom, pan and drag. For a 2000 by 1000 picture fitted into
// 1000 by 800 and dragged down by 100 px, the drag scale is 0.8, the size 800 by 400 and the
// centre (500, 500), so the rectangle starts at (100, 300).
QRectF ProfileImageViewer::pictureRect() const
{
    if (m_image.isNull()) {
        return {};
    }
    const double zoom = m_zoom > 0 ? m_zoom : fitZoom();
    const ProfileDragLook look = profileDragLook(m_offset);
    const QSizeF size = QSizeF(m_image.size()) * zoom * look.scale;
    const QPointF centre = QRectF(rect()).center() + m_pan * look.scale + QPointF(0, m_offset);
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

// Keeps the picture from being pushed off the window. On each axis the pan may reach half of what
// sticks out: 2000 by 1000 at zoom 1 in a 1000 by 800 window allows 500 px sideways and 100 px up
// or down. An axis on which the picture fits is forced back to the centre.
void ProfileImageViewer::clampPan()
{
    if (m_image.isNull()) {
        return;
    }
    const QSizeF size = QSizeF(m_image.size()) * m_zoom;
    const double maxX = std::max(0.0, (size.width() - width()) / 2);
    const double maxY = std::max(0.0, (size.height() - height()) / 2);
    m_pan = QPointF(std::clamp(m_pan.x(), -maxX, maxX), std::clamp(m_pan.y(), -maxY, maxY));
}

void ProfileImageViewer::zoomBy(double factor, QPointF anchor)
{
    if (m_image.isNull()) {
        return;
    }
    const double from = m_zoom > 0 ? m_zoom : fitZoom();
    // Limited before the pan is worked out, so that to / from is the change that really happens.
    // At a limit the ratio is 1 and the picture stays put.
    const double to = std::clamp(from * factor, minZoom(), maxZoom());
    // Keep the picture's point under the anchor where it is.
    const QPointF fromCentre = anchor - QRectF(rect()).center();
    // The distance from the picture's centre to the anchor grows with the zoom, and the pan makes
    // up for it. With the anchor 100 px right of the centre, no pan and a doubled zoom, the new
    // pan is 100 - 100 * 2 = -100.
    m_pan = fromCentre - (fromCentre - m_pan) * (to / from);
    m_zoom = to;
    // Runs last and has the final word, so near an edge the point under the anchor may shift to
    // keep the window filled.
    clampPan();
    update();
}

void ProfileImageViewer::toggleZoom(QPointF anchor)
{
    if (m_image.isNull()) {
        return;
    }
    // Any zoom other than the fitting one, larger or smaller, goes back to fitting and centred.
    // The tolerance absorbs rounding.
    if (m_zoom > 0 && std::abs(m_zoom - fitZoom()) > fitZoom() * 0.0001) {
        m_zoom = fitZoom();
        m_pan = {};
        update();
        return;
    }
    const double cover = maxZoom() / kMaxCoverFactor;
    // Zooms in until the window is covered. When the picture has nearly the window's shape,
    // covering equals fitting and nothing would be seen to happen, so it doubles instead: 500 by
    // 400 in a 1000 by 800 window fits at 2 and goes to 4.
    const double target = cover > fitZoom() * 1.01 ? cover : fitZoom() * 2;
    // Gives zoomBy() a known starting point, so the factor passed next lands on the target even if
    // the zoom was still unset.
    m_zoom = fitZoom();
    zoomBy(target / fitZoom(), anchor);
}

void ProfileImageViewer::dragBy(double dy)
{
    m_offset += dy;
    update();
}

// Closes or returns the picture to its place in one step. On closing, the offset is kept, so the
// picture does not jump back to the middle as the route goes away.
void ProfileImageViewer::endDrag()
{
    if (profileDragCloses(m_offset)) {
        closeViewer();
        return;
    }
    m_offset = 0;
    update();
}

void ProfileImageViewer::closeViewer()
{
    // A click may still be waiting for its double-click time, for instance when the close button
    // is pressed; dropping it prevents a second close.
    if (m_pendingClick) {
        clock().cancel(m_pendingClick);
        m_pendingClick = 0;
    }
    Q_EMIT closeRequested();
    profileMediaViewersCloseRouteOf(this);
}

bool ProfileImageViewer::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports a relative change, so a value of 0.1 means a factor of 1.1. The
            // fingers' position serves as the anchor.
            zoomBy(1 + gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void ProfileImageViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor background(Qt::black);
    // The black background thins out as the picture is dragged away, following profileDragLook().
    background.setAlphaF(float(backgroundOpacity()));
    p.fillRect(rect(), background);
    if (m_state == LoadState::Failed) {
        const QRectF icon(width() / 2.0 - kProfileMediaViewersBrokenIconSize / 2.0,
                          height() / 2.0 - kProfileMediaViewersBrokenIconSize / 2.0,
                          kProfileMediaViewersBrokenIconSize, kProfileMediaViewersBrokenIconSize);
        paintSharedGlyph(p, SharedGlyph::BrokenImage, icon, kProfileMediaViewersBrokenMark);
        // With no picture there is nothing more to draw; the close button is a child widget and
        // still shows.
        return;
    }
    if (!m_image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(pictureRect(), m_image);
    }
}

void ProfileImageViewer::resizeEvent(QResizeEvent *)
{
    m_spinner->move((width() - kProfileMediaViewersSpinnerSize) / 2,
                    (height() - kProfileMediaViewersSpinnerSize) / 2);
    // A chosen zoom is kept but brought within the limits of the new size. An unset one stays 0
    // and goes on following the fitting zoom.
    if (m_zoom > 0) {
        m_zoom = std::clamp(m_zoom, minZoom(), maxZoom());
        clampPan();
    }
}

void ProfileImageViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = true;
    // Every press starts undecided; mouseMoveEvent() settles whether it becomes a pan or a drag.
    m_moved = false;
    m_dragging = false;
    m_panning = false;
    m_pressPos = m_lastPos = event->position();
}

void ProfileImageViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        return;
    }
    const QPointF delta = event->position() - m_lastPos;
    // Updated even while the press may still be a click, so the first few pixels are dropped and
    // the picture does not jump when the movement is accepted.
    m_lastPos = event->position();
    // Decided once per press, so a gesture cannot change from pan to drag halfway. Manhattan
    // length adds both axes: a move of (2, 2) makes 4 and is still a click, (3, 2) makes 5 and is
    // not.
    if (!m_moved && (event->position() - m_pressPos).manhattanLength() > kSlop) {
        m_moved = true;
        // A zoomed picture pans; one that fits the window is dragged up or down to close it.
        m_panning = isZoomedIn();
        m_dragging = !m_panning;
    }
    if (m_panning) {
        m_pan += delta;
        clampPan();
        update();
    } else if (m_dragging) {
        // The sideways part is ignored, since a fitting picture moves just up and down.
        dragBy(delta.y());
    }
}

void ProfileImageViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        return;
    }
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        endDrag();
        return;
    }
    // The end of a pan is not a click and must not close the viewer.
    if (m_moved) {
        return;
    }
    // A single click closes, unless it turns out to be the first half of a double click.
    if (!m_pendingClick) {
        const QPointer<ProfileImageViewer> self(this);
        // Waits for the system's double-click time before closing; mouseDoubleClickEvent() cancels
        // the wait. The price is that a single click closes with a short delay.
        m_pendingClick = clock().schedule(Millis(QApplication::doubleClickInterval()), [self] {
            if (self) {
                // Cleared first, so that closeViewer() does not try to cancel the timer that has
                // just fired.
                self->m_pendingClick = 0;
                self->closeViewer();
            }
        });
    }
}

void ProfileImageViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_pendingClick) {
        clock().cancel(m_pendingClick);
        m_pendingClick = 0;
    }
    // The second release of a double click still arrives. With this flag off, mouseReleaseEvent()
    // ignores it and does not schedule a close.
    m_pressed = false;
    toggleZoom(event->position());
}

void ProfileImageViewer::wheelEvent(QWheelEvent *event)
{
    // A power makes the steps multiply, so a notch up followed by a notch down returns to the same
    // zoom as long as no limit was hit. A purely sideways scroll has a y delta of 0 and a factor
    // of 1.
    zoomBy(std::pow(kProfileMediaViewersWheelStep, event->angleDelta().y()), event->position());
}

// --- video -----------------------------------------------------------------------------------

ProfileVideoViewer::ProfileVideoViewer(QString url, QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_spinner(new ProgressSpinner(kProfileMediaViewersSpinnerSize, this))
    , m_close(new ViewerCloseButton(this))
    , m_playPause(new CentreButton(this))
    , m_bar(new QWidget(this))
    , m_position(new QLabel(m_bar))
    , m_slider(new QSlider(Qt::Horizontal, m_bar))
    , m_duration(new QLabel(m_bar))
{
    setObjectName(u"profileVideoViewer"_s);
    m_spinner->setColor(Qt::white);
    connect(m_close, &QAbstractButton::clicked, this, &ProfileVideoViewer::closeViewer);
    connect(m_playPause, &QAbstractButton::clicked, this, &ProfileVideoViewer::togglePlayPause);

    m_bar->setObjectName(u"viewerBottomBar"_s);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(0, 0, 0, 0);
    for (QLabel *label : {m_position, m_duration}) {
        QFont font = label->font();
        font.setPixelSize(kProfileMediaViewersTimeFontPx);
        label->setFont(font);
        label->setStyleSheet(u"color: white;"_s);
    }
    m_position->setObjectName(u"viewerPosition"_s);
    m_duration->setObjectName(u"viewerDuration"_s);
    m_slider->setObjectName(u"viewerSlider"_s);
    // The groove colour is written as #aarrggbb to keep its transparency; plain name() would drop
    // it.
    m_slider->setStyleSheet(
        u"QSlider::groove:horizontal { height: 3px; background: %1; }"
        "QSlider::sub-page:horizontal { background: %2; }"
        "QSlider::handle:horizontal { background: white; width: 12px; margin: -5px 0; border-radius: 6px; }"_s
            .arg(kSliderRest.name(QColor::HexArgb), QColor::fromRgba(kVideoSliderPlayed).name()));
    // Emitted while the user drags the handle, so the video follows the drag.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) { seekTo(value); });
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        // Covers keys and clicks in the groove. SliderMove is left out because sliderMoved already
        // handles it. When this signal comes, sliderPosition() holds the new place but value() is
        // still the old one.
        if (action != QAbstractSlider::SliderMove) {
            seekTo(m_slider->sliderPosition());
        }
    });
    row->addWidget(m_position);
    row->addWidget(m_slider, 1);
    row->addWidget(m_duration);
    m_bar->hide();
    // Sets the first state of the controls before there is a controller; refresh() allows for
    // that.
    refresh();

    VideoPlayerService *players = platformService<VideoPlayerService>();
    // Where the platform offers no player, the viewer still opens and can be closed, but it keeps
    // showing its spinner.
    if (players) {
        m_controller = players->open(QUrl(m_url));
        m_view = m_controller->createView(this);
        // Clicks on the video go through to the viewer, which shows or hides the controls.
        m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_view->hide();
        // The view is created after the buttons and the bar and would otherwise lie on top of
        // them.
        m_view->lower();
        connect(m_controller.get(), &VideoController::changed, this, &ProfileVideoViewer::refresh);
        spawn(u"Viewer", initialize());
    }
}

ProfileVideoViewer::~ProfileVideoViewer() = default;

QCoro::Task<> ProfileVideoViewer::initialize()
{
    const QPointer<ProfileVideoViewer> self(this);
    auto initializing = m_controller->initialize();
    const bool ready = co_await initializing;
    // A video that cannot be opened keeps its spinner; nothing is reported.
    if (!self || !ready) {
        co_return;
    }
    // Set before refresh(), which shows the bottom bar and fills in the times once this is true.
    m_initialized = true;
    m_spinner->hide();
    m_view->show();
    m_controller->play();
    refresh();
    // The earlier layout ran before the video was ready; now its aspect ratio can be used to size
    // the view.
    place();
}

QString ProfileVideoViewer::positionText() const
{
    return formatMediaDuration(m_controller ? m_controller->position() : 0);
}

QString ProfileVideoViewer::durationText() const
{
    return formatMediaDuration(m_controller ? m_controller->duration() : 0);
}

// Brings all controls in line with the player and m_controlsShown. It runs on each change the
// controller signals and after the viewer's own actions, so it has to work in any state, also
// without a controller.
void ProfileVideoViewer::refresh()
{
    const bool playing = m_controller && m_controller->isPlaying();
    // The cast is sound because the constructor always puts a CentreButton there.
    static_cast<CentreButton *>(m_playPause)->playing = playing;
    m_playPause->setVisible(m_controlsShown);
    m_close->setVisible(m_controlsShown);
    m_bar->setVisible(m_controlsShown && m_initialized);
    if (m_initialized) {
        m_position->setText(positionText());
        m_duration->setText(durationText());
        // While the user holds the handle, playback must not pull it away from under the pointer.
        if (!m_slider->isSliderDown()) {
            // Keeps a playback update from looking like a user's change to anyone listening to the
            // slider.
            const QSignalBlocker quiet(m_slider);
            // The range goes first, because setValue() cuts the value to the range in force.
            // QSlider works with int, so longer 64-bit values are capped at INT_MAX.
            m_slider->setRange(0, int(std::min<qint64>(m_controller->duration(), INT_MAX)));
            m_slider->setValue(int(std::min<qint64>(m_controller->position(), INT_MAX)));
        }
    }
    m_playPause->update();
}

void ProfileVideoViewer::toggleControls()
{
    m_controlsShown = !m_controlsShown;
    refresh();
}

void ProfileVideoViewer::togglePlayPause()
{
    if (!m_controller) {
        return;
    }
    if (m_controller->isPlaying()) {
        m_controller->pause();
    } else {
        m_controller->play();
    }
    // Called directly so that the icon changes at once, without waiting for the controller's
    // signal.
    refresh();
}

void ProfileVideoViewer::seekTo(double value)
{
    // Before the video is ready there is nothing to seek in, and the request is dropped. The seek
    // itself runs on its own; this call does not wait for it.
    if (m_controller && m_initialized) {
        spawn(u"Viewer", m_controller->seekTo(qint64(value)));
    }
}

void ProfileVideoViewer::closeViewer()
{
    Q_EMIT closeRequested();
    profileMediaViewersCloseRouteOf(this);
}

void ProfileVideoViewer::paintEvent(QPaintEvent *)
{
    // Black behind the view, which also forms the bars beside or above a video of another shape
    // than the window.
    QPainter(this).fillRect(rect(), Qt::black);
}

// Places every child by hand. Called on each resize and once more when the video is ready.
void ProfileVideoViewer::place()
{
    m_spinner->move((width() - kProfileMediaViewersSpinnerSize) / 2,
                    (height() - kProfileMediaViewersSpinnerSize) / 2);
    m_close->move(kButtonInset, kButtonInset);
    m_playPause->move((width() - kCentreButtonSize) / 2, (height() - kCentreButtonSize) / 2);
    const int barHeight = m_bar->sizeHint().height();
    m_bar->setGeometry(kProfileMediaViewersBarSide, height() - kBarBottom - barHeight,
                       width() - 2 * kProfileMediaViewersBarSide, barHeight);
    if (m_view) {
        // m_view is created together with the controller, so a view implies a controller here.
        const double aspect = m_controller->aspectRatio();
        QSize size = this->size();
        if (aspect > 0) {
            // The largest size of the video's shape that fits. An aspect of 2 in a 1000 by 800
            // window gives 1000 by 500, placed 150 px from the top. While the aspect is not
            // positive, the view takes the whole window.
            size = QSizeF(aspect, 1).scaled(QSizeF(this->size()), Qt::KeepAspectRatio).toSize();
        }
        m_view->setGeometry(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }
}

void ProfileVideoViewer::resizeEvent(QResizeEvent *)
{
    place();
}

void ProfileVideoViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        toggleControls();
    }
}

void openProfileMediaViewer(QWidget *context, const wire::ChatMediaItem &item)
{
    const std::optional<QString> url = item.mediaUrl();
    // An item without a usable address opens nothing, so the tap has no effect.
    if (!url || url->isEmpty()) {
        return;
    }
    // Every type other than video is treated as a picture. The cast gives both branches the common
    // type QWidget *, which the conditional operator needs.
    QWidget *viewer = item.type == wire::WireMessageType::kVideo
                          ? static_cast<QWidget *>(new ProfileVideoViewer(*url))
                          : new ProfileImageViewer(*url);
    ModalRoute::push(context, viewer, viewerRoute());
}

} // namespace nimbrel
