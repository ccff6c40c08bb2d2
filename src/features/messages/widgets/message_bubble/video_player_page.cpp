/*
 * Builds the video page from layered child widgets, picks where the video is played from, and
 * keeps the controls in step with the player. Reports travel one way: the controller signals a
 * change, onControllerTick copies it into m_shown, and refresh pushes m_shown into the labels,
 * slider, glyph and spinner. Commands travel the other way, from buttons, slider and swipes
 * straight to the controller. Opening, cover loading and saving are coroutines that can outlive
 * the page, so they hold a QPointer to it. Until m_initialized is set, the page paints the cover
 * itself and keeps the playback controls hidden.
 */
#include "features/messages/widgets/message_bubble/video_player_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/gallery_saver.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/video_player.h"
#include "core/services/file_download.h"
#include "core/services/media_file_cache.h"
#include "core/services/temp_files.h"
#include "core/state/provider_container.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/utils/owned_delay.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "features/messages/widgets/message_bubble/chat_picture_cache.h"
#include "features/messages/widgets/message_bubble/glass_kit.h"
#include "features/messages/widgets/message_bubble/image_viewer_pages.h"
#include "features/messages/widgets/message_bubble/media_menu_sheet.h"
#include "features/messages/widgets/message_colors.h"
#include "shared/widgets/app_toast.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPointer>
#include <QSlider>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr auto kPlayDelay = 100ms;
constexpr auto kShadeDuration = 200ms;
constexpr auto kSavingToast = 10s;
constexpr auto kVideoPlayerPageSaveDownloadTimeout = 60s;
constexpr int kVideoPlayerPageBarButton = 44;
constexpr int kVideoPlayerPageBackIcon = 18;
constexpr int kVideoPlayerPageMoreIcon = 22;
constexpr int kSeekButton = 60;
constexpr int kSeekIcon = 26;
constexpr int kVideoPlayerPagePlayButton = 88;
constexpr int kPlayIcon = 44;
constexpr int kCenterGap = 28;
constexpr QMargins kTopMargins(12, 6, 12, 12);
constexpr QMargins kBottomMargins(28, 8, 28, 16);
constexpr QMargins kProgressPadding(16, 6, 16, 6);
constexpr double kVideoPlayerPagePillRadius = 296;
constexpr double kVideoPlayerPageTimeSize = 13;
constexpr int kVideoPlayerPageSpinnerDiameter = 36;
constexpr double kSeekFigure = 34;
constexpr double kSeekLabelSize = 10;
constexpr int kCoverDecodeWidth = 1080;
// Compared with the sum of the horizontal and vertical distance: 5 across and 3 down (8) is still
// a tap, 5 and 4 (9) is a swipe.
constexpr double kVideoPlayerPageTapSlop = 8;

// The gradient over the picture that keeps the controls readable; it lets every click through.
class PlayerShade : public QWidget {
public:
    // Runs no animation of its own: it reads the opacity at paint time and relies on the page to
    // call update() whenever that value changes.
    explicit PlayerShade(const AnimationController *opacity, QWidget *parent)
        : QWidget(parent)
        , m_opacity(opacity)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const double shade = m_opacity->curvedValue();
        // Fully faded out, there is nothing to draw, so the painter is not even opened.
        if (shade <= 0) {
            return;
        }
        QPainter painter(this);
        // Black at about half strength on the top edge and 70% on the bottom one, clear between
        // 20% and 80% of the height: on a page 800 high, rows 160 to 640 stay untouched.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0, 0, 0, 128));
        gradient.setColorAt(0.2, Qt::transparent);
        gradient.setColorAt(0.8, Qt::transparent);
        gradient.setColorAt(1, QColor(0, 0, 0, 179));
        painter.setOpacity(shade);
        painter.fillRect(rect(), gradient);
    }

private:
    // Borrowed: the page is the parent of both the animation and this layer.
    const AnimationController *m_opacity;
};

// The seek buttons' figure: a circular arrow with "15" in its middle.
void paintSeekFigure(QPainter &painter, const QRectF &button, bool forward)
{
    // Drawn in a fixed 36 px square around the button's centre, whatever the button's size; the
    // arrow takes 34 px of it.
    const QRectF figure(button.center() - QPointF(18, 18), QSizeF(36, 36));
    const QRectF arrow(figure.center() - QPointF(kSeekFigure / 2, kSeekFigure / 2),
                       QSizeF(kSeekFigure, kSeekFigure));
    paintMediaGlyph(painter, forward ? MediaGlyph::SeekForward : MediaGlyph::SeekBack, arrow,
                    QColor::fromRgb(message_colors::kOverMediaText));
    painter.setPen(QColor::fromRgb(message_colors::kOverMediaText));
    painter.setFont(pixelFont(kSeekLabelSize, 700));
    // The number comes from the same constant that seekBy is called with, so the label cannot
    // drift from the real step. It sits one pixel below the centre.
    painter.drawText(figure.translated(0, 1), Qt::AlignCenter, QString::number(kSeekStepSeconds));
}

QLabel *timeLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    QFont font = pixelFont(kVideoPlayerPageTimeSize);
    label->setFont(font);
    label->setStyleSheet(u"color: white; background: transparent;"_s);
    return label;
}

// The handle is 14 px on a 6 px groove, so it needs a margin of -4 px above and below (6 + 4 + 4 =
// 14) to stand out evenly.
const QString kSliderStyle = uR"(
QSlider::groove:horizontal { height: 6px; border-radius: 3px; background: rgba(255,255,255,71); }
QSlider::sub-page:horizontal { height: 6px; border-radius: 3px; background: white; }
QSlider::handle:horizontal { width: 14px; height: 14px; margin: -4px 0; border-radius: 7px; background: white; }
)"_s;

} // namespace

// Children created later lie above earlier ones, so the shade comes first and the spinner and bars
// after it. The order matters for the end too: a QCoro task starts running when it is called, so
// initializeVideo works up to its first suspension inside this constructor and needs the widgets
// it touches to exist.
VideoPlayerPage::VideoPlayerPage(VideoPlayerRequest request, QWidget *parent)
    : QWidget(parent)
    , m_request(std::move(request))
    , m_shade(new AnimationController(kShadeDuration, this))
{
    setObjectName(u"videoPlayerPage"_s);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Starts fully shown, to match m_controlsShown being true at first.
    m_shade->setValue(1);
    m_shadeLayer = new PlayerShade(m_shade, this);
    connect(m_shade, &AnimationController::valueChanged, m_shadeLayer, qOverload<>(&QWidget::update));

    m_spinner = new ProgressSpinner(kVideoPlayerPageSpinnerDiameter, this);
    m_spinner->setColor(Qt::white);
    m_spinner->setLineWidth(2);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_topBar = new QWidget(this);
    m_topBar->setAttribute(Qt::WA_TranslucentBackground);
    auto *top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(kTopMargins);
    m_back =
        new GlassIconButton(MediaGlyph::Back, kVideoPlayerPageBarButton, kVideoPlayerPageBackIcon, m_topBar);
    m_back->setObjectName(u"videoPlayerBack"_s);
    m_more =
        new GlassIconButton(MediaGlyph::More, kVideoPlayerPageBarButton, kVideoPlayerPageMoreIcon, m_topBar);
    m_more->setObjectName(u"videoPlayerMore"_s);
    top->addWidget(m_back);
    // A stretch on each side holds the title between the two buttons; with no title the same
    // stretches push the buttons to the edges.
    top->addStretch(1);
    // Without a title m_title stays null, and titlePill() returns that null.
    if (m_request.title && !m_request.title->isEmpty()) {
        m_title = new GlassTitle(*m_request.title, m_request.subtitle, m_topBar);
        m_title->setObjectName(u"videoPlayerTitle"_s);
        top->addWidget(m_title);
    }
    top->addStretch(1);
    top->addWidget(m_more);

    m_center = new QWidget(this);
    m_center->setAttribute(Qt::WA_TranslucentBackground);
    auto *center = new QHBoxLayout(m_center);
    center->setContentsMargins(0, 0, 0, 0);
    center->setSpacing(kCenterGap);
    m_seekBack = new GlassIconButton(MediaGlyph::SeekBack, kSeekButton, kSeekIcon, m_center);
    m_seekBack->setObjectName(u"videoSeekBack"_s);
    // Replaces the button's plain glyph with the arrow and number.
    m_seekBack->setContent([](QPainter &p, const QRectF &box) { paintSeekFigure(p, box, false); });
    m_playPause = new GlassIconButton(MediaGlyph::Play, kVideoPlayerPagePlayButton, kPlayIcon, m_center);
    m_playPause->setObjectName(u"videoPlayPause"_s);
    m_seekForward = new GlassIconButton(MediaGlyph::SeekForward, kSeekButton, kSeekIcon, m_center);
    m_seekForward->setObjectName(u"videoSeekForward"_s);
    m_seekForward->setContent([](QPainter &p, const QRectF &box) { paintSeekFigure(p, box, true); });
    center->addWidget(m_seekBack, 0, Qt::AlignVCenter);
    center->addWidget(m_playPause, 0, Qt::AlignVCenter);
    center->addWidget(m_seekForward, 0, Qt::AlignVCenter);

    m_bottomBar = new GlassPanel(kProgressPadding, kVideoPlayerPagePillRadius, this);
    m_bottomBar->setObjectName(u"videoProgressBar"_s);
    auto *bottom = new QHBoxLayout(m_bottomBar);
    bottom->setContentsMargins(kProgressPadding);
    bottom->setSpacing(10);
    m_elapsed = timeLabel(m_bottomBar, u"videoElapsed"_s);
    m_slider = new QSlider(Qt::Horizontal, m_bottomBar);
    m_slider->setObjectName(u"videoSlider"_s);
    m_slider->setStyleSheet(kSliderStyle);
    m_remaining = timeLabel(m_bottomBar, u"videoRemaining"_s);
    bottom->addWidget(m_elapsed);
    bottom->addWidget(m_slider, 1);
    bottom->addWidget(m_remaining);

    connect(m_back, &GlassIconButton::clicked, this, &VideoPlayerPage::closePlayer);
    connect(m_more, &GlassIconButton::clicked, this, &VideoPlayerPage::showMenu);
    connect(m_seekBack, &GlassIconButton::clicked, this, [this] { seekBy(-kSeekStepSeconds); });
    connect(m_seekForward, &GlassIconButton::clicked, this, [this] { seekBy(kSeekStepSeconds); });
    connect(m_playPause, &GlassIconButton::clicked, this, &VideoPlayerPage::togglePlayPause);
    connect(m_slider, &QSlider::sliderPressed, this, &VideoPlayerPage::beginSliderDrag);
    // sliderMoved comes only from the user's dragging, so the values refresh sets as the video
    // plays never arrive here as seeks.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) { moveSlider(value); });
    connect(m_slider, &QSlider::sliderReleased, this, &VideoPlayerPage::endSliderDrag);

    // Puts the widgets in their starting state: spinner and top bar shown, centre buttons and
    // progress bar hidden until the video is ready.
    refresh();
    spawn(u"Video", loadCover());
    spawn(u"Video", initializeVideo());
}

VideoPlayerPage::~VideoPlayerPage()
{
    // Waiters of the controller resume while it goes; they must find the page gone.
    m_disposed = true;
    // The controller is cut off before it is destroyed, so nothing it emits on its way out reaches
    // a half-destroyed page. The reset is explicit so that it happens while the page's members
    // still exist.
    if (m_controller) {
        disconnect(m_controller.get(), nullptr, this, nullptr);
    }
    m_controller.reset();
}

// Chooses the source, opens the player and starts it. Each suspension may end after the page has
// gone, so gone() is asked before any member is touched again.
QCoro::Task<> VideoPlayerPage::initializeVideo()
{
    QPointer<VideoPlayerPage> self(this);
    // Both tests are needed: the QPointer is cleared only when the base class destructors run,
    // while m_disposed already covers our own destructor's body.
    const auto gone = [&self] { return !self || self->m_disposed; };
    const QString local = m_request.localPath.value_or(QString());
    MediaFileCache &cache = MediaFileCache::instance();
    // A path in the request is no promise that the file is still there, so it is checked on disk
    // before it wins over the cache and the network.
    if (!local.isEmpty() && QFileInfo(local).isFile()) {
        m_source = QUrl::fromLocalFile(local);
    } else if (const std::optional<QString> cached = cache.cachedPathSync(m_request.videoUrl)) {
        m_source = QUrl::fromLocalFile(*cached);
    } else {
        m_source = QUrl(m_request.videoUrl);
        // Fetched for the next time; this playing streams the address itself.
        spawn(u"Video", cache.getOrDownload(m_request.videoUrl));
    }
    NIMBREL_CHECK(hasPlatform(), co_return );
    VideoPlayerService *player = platform().find<VideoPlayerService>();
    // Without a player service m_initialized stays false, so the page remains on its cover and
    // spinner, and can still be closed from the top bar.
    if (!player) {
        log(u"Video", u"the video cannot be played: "_s + notAvailableError(Component::VideoPlayer));
        co_return;
    }
    m_controller = player->open(m_source);
    // Connected before initialize() so that changes reported during opening are heard as well.
    connect(m_controller.get(), &VideoController::changed, this, &VideoPlayerPage::onControllerTick);
    m_view = m_controller->createView(this);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hidden while opening, because the view would cover the poster that paintEvent draws.
    m_view->hide();
    // Under the shade and the controls.
    m_view->stackUnder(m_shadeLayer);
    // The controller belongs to the page, so this plain pointer may be used after the wait only
    // once gone() has said no.
    VideoController *controller = m_controller.get();
    auto initializing = controller->initialize();
    const bool ok = co_await initializing;
    if (gone()) {
        co_return;
    }
    // A failed opening leaves m_initialized false: the cover and spinner stay, and seekBy does
    // nothing.
    if (!ok) {
        log(u"Video", u"the video could not be opened: "_s + controller->error());
        co_return;
    }
    // Set before the calls below: refresh() shows the playback controls only when this is true,
    // and paintEvent stops drawing the cover.
    m_initialized = true;
    m_shown.length = controller->duration();
    m_view->show();
    // Placed again because the view's box depends on the video's aspect ratio, which was not asked
    // for again since the last resize.
    placeChildren();
    refresh();
    // Playing begins only after the seek to the start has finished and the short delay has passed;
    // the page may close during either.
    auto seeking = controller->seekTo(0);
    co_await seeking;
    if (gone()) {
        co_return;
    }
    auto waiting = ownedDelay(kPlayDelay, self);
    co_await waiting;
    if (gone()) {
        co_return;
    }
    m_controller->play();
}

// Runs beside initializeVideo, and either may finish first. A cover that arrives after the video
// is ready is stored but not drawn, since paintEvent looks at m_initialized.
QCoro::Task<> VideoPlayerPage::loadCover()
{
    // With no thumbnail the page stays black behind the spinner until the video is shown.
    if (m_request.thumbnail.isNone()) {
        co_return;
    }
    QPointer<VideoPlayerPage> self(this);
    QCoro::Task<std::optional<QImage>> loading =
        providerContainer().read(chatPictureCacheProvider).load(m_request.thumbnail, kCoverDecodeWidth);
    const std::optional<QImage> image = co_await loading;
    if (self && image) {
        m_cover = *image;
        update();
    }
}

// Takes one snapshot of the controller and redraws only if playerNeedsRebuild finds that it
// differs enough from what is on screen.
void VideoPlayerPage::onControllerTick()
{
    if (m_disposed || !m_controller) {
        return;
    }
    const PlayerReport reported{m_controller->isPlaying(), m_controller->isBuffering(),
                                m_controller->position(), m_controller->duration()};
    if (!playerNeedsRebuild(m_shown, reported, m_dragging)) {
        return;
    }
    m_shown.playing = reported.playing;
    m_shown.buffering = reported.buffering;
    // During a drag m_shown.position belongs to the user's finger. Taking the reported one would
    // make the time labels jump back, and endSliderDrag would then seek to the wrong place.
    if (!m_dragging) {
        m_shown.position = reported.position;
    }
    m_shown.length = reported.length;
    // Counts only the redraws caused by controller reports, not the refresh() calls made by the
    // page's own actions.
    ++m_rebuilds;
    refresh();
}

QString VideoPlayerPage::elapsedText() const
{
    return playerTimeText(m_shown.position);
}

QString VideoPlayerPage::remainingText() const
{
    return playerRemainingText(m_shown.position, m_shown.length);
}

qint64 VideoPlayerPage::sliderMaximum() const
{
    // An unknown length of 0 gives a range of 0 to 1, so the slider never has an empty range.
    return m_shown.length > 0 ? m_shown.length : 1;
}

qint64 VideoPlayerPage::sliderValue() const
{
    // Keeps the value inside the video: position 5200 with length 5000 gives 5000. The inner max
    // keeps the upper bound from falling below 0, which std::clamp does not allow.
    return std::clamp<qint64>(m_shown.position, 0, std::max<qint64>(0, m_shown.length));
}

// Brings every control in line with m_shown and the page's flags. It can be called at any time and
// any number of times, so actions change the state first and then call it.
void VideoPlayerPage::refresh()
{
    const bool controls = m_controlsShown;
    m_topBar->setVisible(controls);
    m_center->setVisible(controls && m_initialized);
    m_bottomBar->setVisible(controls && m_initialized);
    // Does not depend on the controls being shown: waiting is visible even when they are hidden.
    m_spinner->setVisible(!m_initialized || m_shown.buffering);
    m_playPause->setGlyph(m_shown.playing ? MediaGlyph::Pause : MediaGlyph::Play);
    m_elapsed->setText(elapsedText());
    m_remaining->setText(remainingText());
    // A held slider is left alone, so playback cannot pull the handle away from the user.
    if (!m_slider->isSliderDown()) {
        const QSignalBlocker quiet(m_slider);
        // The range goes first, because QSlider cuts a value to its current range: with the
        // initial 0 to 1, a position of 5000 would end up as 1.
        m_slider->setRange(0, int(sliderMaximum()));
        m_slider->setValue(int(sliderValue()));
    }
    update();
}

// The bars appear or vanish at once, while the shade behind them fades over kShadeDuration.
void VideoPlayerPage::toggleControls()
{
    m_controlsShown = !m_controlsShown;
    m_shade->animateTo(m_controlsShown ? 1 : 0);
    refresh();
}

void VideoPlayerPage::togglePlayPause()
{
    if (!m_controller) {
        return;
    }
    // Asks the controller itself and not m_shown, which may lag behind. The glyph is not touched
    // here; it changes when the controller reports the new state.
    if (m_controller->isPlaying()) {
        m_controller->pause();
    } else {
        m_controller->play();
    }
}

void VideoPlayerPage::seekBy(qint64 seconds)
{
    // Before the video is ready there is no reliable position or length to count from.
    if (!m_initialized || !m_controller) {
        return;
    }
    // Not waited for: the labels and the slider follow through onControllerTick once the
    // controller has moved.
    spawn(u"Video",
          m_controller->seekTo(seekTarget(m_controller->position(), seconds, m_controller->duration())));
}

void VideoPlayerPage::beginSliderDrag()
{
    m_dragging = true;
}

// Only the labels follow the handle; the controller is asked to seek once, in endSliderDrag.
void VideoPlayerPage::moveSlider(qint64 position)
{
    m_shown.position = position;
    m_elapsed->setText(elapsedText());
    m_remaining->setText(remainingText());
}

void VideoPlayerPage::endSliderDrag()
{
    // Cleared first, so that later reports update the position again. The seek target is the one
    // moveSlider left in m_shown.
    m_dragging = false;
    if (m_controller && m_initialized) {
        spawn(u"Video", m_controller->seekTo(m_shown.position));
    }
    refresh();
}

void VideoPlayerPage::fling(double speed)
{
    // The speed is signed, so a swipe to the left is negative and does not pass this test.
    if (speed > kFlingCloseSpeed) {
        closePlayer();
    }
}

void VideoPlayerPage::closePlayer()
{
    Q_EMIT closeRequested();
    // Outside a modal route only the signal goes out, and the listener has to remove the page.
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close();
    }
}

void VideoPlayerPage::showMenu()
{
    const QPointer<VideoPlayerPage> self(this);
    // The callback belongs to the menu and may run after the page has gone, hence the QPointer in
    // place of a plain this.
    showMediaMenuSheet(this, [self] {
        if (self) {
            spawn(u"Video", self->saveVideo());
        }
    });
}

QCoro::Task<> VideoPlayerPage::saveVideo()
{
    // One save at a time: further requests are ignored until m_saving is cleared.
    if (m_saving) {
        co_return;
    }
    NIMBREL_CHECK(hasPlatform(), co_return );
    QPointer<VideoPlayerPage> self(this);
    m_saving = true;
    AppToast::show(this, nimbrel::tr(u"cd_saving"_s), kSavingToast);
    GallerySaverService *saver = platform().find<GallerySaverService>();
    // Access is asked for only when a saver exists; having none is treated further down as a
    // failed save.
    if (saver && !saver->hasAccess()) {
        auto asking = saver->requestAccess();
        const bool granted = co_await asking;
        if (!granted) {
            if (self) {
                m_saving = false;
                AppToast::show(this, nimbrel::tr(u"cd_gallery_permission_save_video"_s));
            }
            co_return;
        }
    }
    const QString local = m_request.localPath.value_or(QString());
    QString file;
    QString temporary;
    if (!local.isEmpty() && QFileInfo(local).isFile()) {
        file = local;
    } else {
        // A download of its own (no sign-in header) into the application's private folder.
        QString extension = cacheFileExtension(m_request.videoUrl);
        // An address that yields only the general extension "bin" gets "mp4", so that the saved
        // file is named as a video.
        if (extension == u"bin"_s) {
            extension = u"mp4"_s;
        }
        temporary = createUniqueFile(privateTemporaryDirectory(), u"video_"_s, extension);
        // Failing here or in the download leaves `file` empty, which skips the saver and ends in
        // the failure toast.
        if (temporary.isEmpty()) {
            log(u"Video", u"no temporary file for the video to save"_s);
        } else {
            // Lives in the coroutine's frame, so it stays alive across the wait for the download.
            QNetworkAccessManager http;
            auto downloading = downloadToFile(http, QUrl(m_request.videoUrl), temporary,
                                              kVideoPlayerPageSaveDownloadTimeout);
            const FileDownload got = co_await downloading;
            if (got.ok) {
                file = temporary;
            } else {
                log(u"Video", u"the video could not be downloaded for saving: "_s + got.error);
            }
        }
    }
    bool saved = false;
    if (saver && !file.isEmpty()) {
        auto saving = saver->saveVideo(file);
        saved = co_await saving;
    }
    // Removed whether or not the save worked, and before the check for the page, so that closing
    // the player does not leave the copy behind. A local original is never deleted, because
    // `temporary` is empty then.
    if (!temporary.isEmpty()) {
        QFile::remove(temporary);
    }
    if (!saved) {
        log(u"Video", u"saving the video failed"_s);
    }
    if (!self) {
        co_return;
    }
    m_saving = false;
    AppToast::show(this, nimbrel::tr(saved ? u"cd_video_saved_to_gallery"_s : u"cd_save_failed_retry"_s));
}

// Positions the children by hand, as the page has no layout of its own. Called on each resize and
// once more when the video's shape is known.
void VideoPlayerPage::placeChildren()
{
    const QRect area = rect();
    m_shadeLayer->setGeometry(area);
    m_topBar->setGeometry(0, 0, width(), m_topBar->sizeHint().height());
    const QSize centerSize = m_center->sizeHint();
    m_center->setGeometry(
        QRect(area.center() - QPoint(centerSize.width() / 2, centerSize.height() / 2), centerSize));
    const int barHeight = m_bottomBar->sizeHint().height();
    // Inset by the margins: on a page 400 wide the bar is 400 - 28 - 28 = 344 wide, and it ends 16
    // above the bottom edge.
    m_bottomBar->setGeometry(kBottomMargins.left(), height() - kBottomMargins.bottom() - barHeight,
                             width() - kBottomMargins.left() - kBottomMargins.right(), barHeight);
    m_spinner->setGeometry(QRect(
        area.center() - QPoint(kVideoPlayerPageSpinnerDiameter / 2, kVideoPlayerPageSpinnerDiameter / 2),
        QSize(kVideoPlayerPageSpinnerDiameter, kVideoPlayerPageSpinnerDiameter)));
    if (m_view) {
        const double aspect = m_controller ? m_controller->aspectRatio() : 0;
        QSizeF size = area.size();
        // Fits the video inside the page without cropping: 16:9 in 900 x 1600 becomes 900 x
        // 506.25, centred. With no known aspect ratio the view fills the page.
        if (aspect > 0) {
            size = QSizeF(aspect, 1).scaled(area.size(), Qt::KeepAspectRatio);
        }
        m_view->setGeometry(
            QRectF(QPointF(area.center()) - QPointF(size.width() / 2, size.height() / 2), size)
                .toAlignedRect());
    }
}

void VideoPlayerPage::resizeEvent(QResizeEvent *)
{
    placeChildren();
}

void VideoPlayerPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The page is marked WA_OpaquePaintEvent, so Qt clears nothing beforehand and every pixel has
    // to be filled here.
    painter.fillRect(rect(), Qt::black);
    if (!m_initialized && !m_cover.isNull()) {
        const QSizeF fitted = QSizeF(m_cover.size()).scaled(size(), Qt::KeepAspectRatio);
        painter.drawImage(
            QRectF(QRectF(rect()).center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
            m_cover);
    }
}

void VideoPlayerPage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = true;
    m_pressPos = event->position();
    m_lastPos = m_pressPos;
    m_lastMs = clock().monotonicMs();
    // Cleared so that a press released without a measured move does not reuse the speed of the
    // swipe before it.
    m_speedX = 0;
}

void VideoPlayerPage::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        return;
    }
    const qint64 now = clock().monotonicMs();
    // Moves within the same millisecond keep the previous speed, which avoids dividing by zero.
    // Only the latest step counts: 12 px in 8 ms is 1500 px/s.
    if (now > m_lastMs) {
        m_speedX = (event->position().x() - m_lastPos.x()) * 1000.0 / double(now - m_lastMs);
    }
    m_lastPos = event->position();
    m_lastMs = now;
}

void VideoPlayerPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        return;
    }
    m_pressed = false;
    // Judged by where the press ends, not by the path: a drag that returns to its start counts as
    // a tap.
    if ((event->position() - m_pressPos).manhattanLength() <= kVideoPlayerPageTapSlop) {
        toggleControls();
        return;
    }
    fling(m_speedX);
}

// Creating the page already starts its loading, since the constructor launches the coroutines.
void openVideoPlayer(QWidget *context, const VideoPlayerRequest &request)
{
    ModalRoute::push(context, new VideoPlayerPage(request), mediaViewerRouteOptions(Qt::black));
}

} // namespace nimbrel
