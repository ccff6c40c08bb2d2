/*
 * Plays one video inside a stack of child widgets, driven by a single state that starts at Loading
 * and moves to Ready or Failed. The constructor opens the controller and starts a coroutine, which
 * waits for the controller to initialize and hands the outcome to setState. From then on the
 * controller's change signal, clicks and the play button all end in refresh, which copies the
 * controller's position, length and playing flag into the widgets and then lays them out. The
 * controller and its view stay null when nothing could be opened, and in that case the state is
 * Failed.
 */
#include "features/moments/widgets/moment_video_player.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/platform_service.h"
#include "core/platform/video_player.h"
#include "core/services/api/api_config.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/widgets/progress_spinner.h"
#include "features/messages/widgets/message_bubble/chat_picture.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "features/moments/widgets/moment_pictures.h"
#include "features/moments/widgets/moments_colors.h"
#include "features/profiles/utils/shared_media_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr double kMomentVideoPlayerRadius = 12;
constexpr int kMomentVideoPlayerSpinner = 32;
constexpr int kMomentVideoPlayerPlayGlyph = 28;
constexpr int kMomentVideoPlayerPlayButton = 56;
constexpr int kFailureFontPx = 13;
constexpr double kMaxHeightFactor = 1.25; // a tall video is at most this many widths high
constexpr int kMomentVideoPlayerBarHeight = 36;
constexpr int kMomentVideoPlayerTimeFontPx = 12;
const QColor kPlayFill(0, 0, 0, 120);

} // namespace

// The children made here stack in creation order. The thumbnail is added later and has to be
// lowered, and the video view comes last, so place() raises the play button and the bar above it.
MomentVideoPlayer::MomentVideoPlayer(const QString &url, const std::optional<QString> &thumbnail,
                                     QWidget *parent)
    : QWidget(parent)
    , m_spinner(new ProgressSpinner(kMomentVideoPlayerSpinner, this))
    , m_failure(new QLabel(this))
    , m_play(new MomentGlyphButton(MomentGlyph::Play, kMomentVideoPlayerPlayGlyph, this))
    , m_bar(new QWidget(this))
    , m_position(new QLabel(m_bar))
    , m_slider(new QSlider(Qt::Horizontal, m_bar))
    , m_duration(new QLabel(m_bar))
{
    setObjectName(u"momentVideoPlayer"_s);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (thumbnail && !thumbnail->isEmpty()) {
        m_thumbnail = new MomentPicture(*thumbnail, kThumbnailDecode, kMomentVideoPlayerRadius, this);
        m_thumbnail->setObjectName(u"momentVideoThumbnail"_s);
        // Clicks pass through the picture to this widget, whose mouseReleaseEvent decides what
        // they do.
        m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_thumbnail->lower();
        // A thumbnail that cannot be had gives way to the video-off mark under the spinner.
        connect(m_thumbnail->picture(), &ChatPicture::stateChanged, this, [this](ChatPicture::State state) {
            if (state == ChatPicture::State::Failed) {
                m_thumbnail->hide();
                update();
            }
        });
    }
    m_spinner->setColor(Qt::white);
    m_failure->setObjectName(u"momentVideoFailure"_s);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setFont(pixelFont(kFailureFontPx));
    m_failure->setStyleSheet(u"color: rgba(255,255,255,180);"_s);
    m_failure->hide();
    m_play->setObjectName(u"momentVideoPlay"_s);
    m_play->setColor(Qt::white);
    m_play->hide();
    connect(m_play, &QAbstractButton::clicked, this, &MomentVideoPlayer::togglePlay);
    m_bar->setObjectName(u"momentVideoBar"_s);
    m_bar->setStyleSheet(u"QWidget#momentVideoBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                         u" stop:0 rgba(0,0,0,0), stop:1 rgba(0,0,0,140)); }"
                         u"QLabel { color: white; }"_s);
    auto *barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(12, 0, 12, 0);
    barRow->setSpacing(8);
    for (QLabel *time : {m_position, m_duration}) {
        time->setFont(pixelFont(kMomentVideoPlayerTimeFontPx));
    }
    m_position->setObjectName(u"momentVideoPosition"_s);
    m_duration->setObjectName(u"momentVideoDuration"_s);
    m_slider->setObjectName(u"momentVideoSlider"_s);
    // A placeholder range until refresh() knows the length. Slider values are milliseconds.
    m_slider->setRange(0, 1);
    barRow->addWidget(m_position);
    barRow->addWidget(m_slider, 1);
    barRow->addWidget(m_duration);
    m_bar->hide();
    // Every move of the slider seeks at once, in whole milliseconds.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        // Before the video is ready there is nothing to seek in. Moves made by refresh() do not
        // arrive here, because it blocks the slider's signals.
        if (m_controller && m_state == State::Ready) {
            spawn(u"Moment", m_controller->seekTo(value));
        }
    });

    // Returning here leaves m_controller and m_view null, which is why the methods that can run in
    // the Failed state test them first.
    VideoPlayerService *players = platformService<VideoPlayerService>();
    if (!players || url.isEmpty()) {
        setState(State::Failed);
        return;
    }
    m_controller = players->open(QUrl(ApiConfig::getMediaUrl(url)));
    m_view = m_controller->createView(this);
    // The view covers the whole box once shown, so without this it would take the clicks that
    // toggle the controls.
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view->hide();
    connect(m_controller.get(), &VideoController::changed, this, &MomentVideoPlayer::refresh);
    spawn(u"Moment", initialize());
}

// Defined here because the header only forward-declares VideoController, and the unique_ptr needs
// the complete type to delete it.
MomentVideoPlayer::~MomentVideoPlayer() = default;

QCoro::Task<> MomentVideoPlayer::initialize()
{
    // The widget may be destroyed during the wait. The guard is a local of the coroutine, so it
    // can be tested after resuming without touching a member.
    const QPointer<MomentVideoPlayer> self(this);
    auto initializing = m_controller->initialize();
    const bool ready = co_await initializing;
    if (!self) {
        co_return;
    }
    setState(ready ? State::Ready : State::Failed);
}

// Without a controller this is false, so refresh() can ask it in the Failed state too.
bool MomentVideoPlayer::isPlaying() const
{
    return m_controller && m_controller->isPlaying();
}

// The new state is stored first, since updateGeometry() and refresh() lead to code that reads it.
// The height may change too, from the fixed loading height to one taken from the video.
void MomentVideoPlayer::setState(State state)
{
    m_state = state;
    m_spinner->setVisible(state == State::Loading);
    m_failure->setVisible(state == State::Failed);
    m_failure->setText(nimbrel::tr(u"mo_video_load_failed"_s));
    if (m_thumbnail) {
        // The calls pass Ready or Failed, Loading being the member's starting value, so the
        // picture goes away as soon as loading ends.
        m_thumbnail->setVisible(state == State::Loading && !thumbnailFailed());
    }
    if (m_view) {
        m_view->setVisible(state == State::Ready);
    }
    updateGeometry();
    refresh();
}

bool MomentVideoPlayer::thumbnailFailed() const
{
    return m_thumbnail && m_thumbnail->picture()->state() == ChatPicture::State::Failed;
}

QString MomentVideoPlayer::positionText() const
{
    return formatMediaDuration(m_controller ? m_controller->position() : 0);
}

QString MomentVideoPlayer::durationText() const
{
    return formatMediaDuration(m_controller ? m_controller->duration() : 0);
}

void MomentVideoPlayer::refresh()
{
    const bool ready = m_state == State::Ready;
    // With the controls hidden, the button disappears during playback and returns on pause.
    m_play->setVisible(ready && (m_controlsShown || !isPlaying()));
    m_play->setGlyph(isPlaying() ? MomentGlyph::Pause : MomentGlyph::Play);
    m_bar->setVisible(ready && m_controlsShown);
    // Ready is set only by initialize(), which runs after the controller was opened, so the
    // controller needs no null test in this block.
    if (ready) {
        m_position->setText(positionText());
        m_duration->setText(durationText());
        const qint64 duration = m_controller->duration();
        // The slider holds int while the length is 64-bit, so the length is capped at INT_MAX. A
        // length of 90000 ms gives the range 0 to 90000; an unknown length of 0 gives 0 to 1,
        // which keeps the range from being empty.
        const int top = duration > 0 ? int(std::min<qint64>(duration, INT_MAX)) : 1;
        // While the user holds the handle, playback progress must not pull it away.
        if (!m_slider->isSliderDown()) {
            // The player's own progress moves the slider without seeking.
            const QSignalBlocker quiet(m_slider);
            // The range is changed under the blocker as well, since a shorter range can clamp the
            // value and would otherwise cause a seek.
            m_slider->setRange(0, top);
            m_slider->setValue(int(std::clamp<qint64>(m_controller->position(), 0, top)));
        }
    }
    if (ready) {
        // The height depends on the controller's aspect ratio, so the parent layout is asked to
        // measure again on each refresh while ready.
        updateGeometry();
    }
    place();
    update();
}

void MomentVideoPlayer::togglePlay()
{
    if (m_state != State::Ready) {
        return;
    }
    if (isPlaying()) {
        m_controller->pause();
    } else {
        // At the end of the video, play starts over from 0. The test for a positive length matters
        // because position 0 of an unknown length 0 would also count as the end.
        if (m_controller->duration() > 0 && m_controller->position() >= m_controller->duration()) {
            spawn(u"Moment", m_controller->seekTo(0));
        }
        m_controller->play();
    }
    refresh();
}

void MomentVideoPlayer::toggleControls()
{
    m_controlsShown = !m_controlsShown;
    refresh();
}

// Width divided by aspect ratio, capped by kMaxHeightFactor. At width 360, a ratio of 2 gives 180,
// while a ratio of 0.5 would give 720 and is cut to 450. A ratio of 0 or less falls back to the
// loading height, which also avoids dividing by zero.
int MomentVideoPlayer::heightForWidth(int width) const
{
    if (m_state != State::Ready || !m_controller || m_controller->aspectRatio() <= 0) {
        return kLoadingHeight;
    }
    return int(std::lround(std::min(width / m_controller->aspectRatio(), width * kMaxHeightFactor)));
}

QSize MomentVideoPlayer::sizeHint() const
{
    return {360, heightForWidth(360)};
}

void MomentVideoPlayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kMomentVideoPlayerRadius, kMomentVideoPlayerRadius);
    p.fillPath(box, QColor::fromRgba(kMomentsVideoStage));
    if (m_state == State::Failed) {
        // The mark ends 4 px below the middle and the failure text from place() starts 8 px below
        // it. In a box 200 high, the mark spans 64 to 104 and the text 108 to 132.
        const QRectF mark(width() / 2.0 - 20, height() / 2.0 - 36, 40, 40);
        paintMomentGlyph(p, MomentGlyph::VideoOff, mark, QColor(255, 255, 255, 180));
    } else if (m_state == State::Loading && thumbnailFailed()) {
        // At 48 px the mark is larger than the 32 px spinner centred over it, so it shows around
        // the spinner.
        const QRectF mark(width() / 2.0 - 24, height() / 2.0 - 24, 48, 48);
        paintMomentGlyph(p, MomentGlyph::VideoOff, mark, QColor(255, 255, 255, 60));
    }
    if (m_play->isVisible()) {
        p.setPen(Qt::NoPen);
        p.setBrush(kPlayFill);
        p.drawEllipse(m_play->geometry());
    }
}

void MomentVideoPlayer::resizeEvent(QResizeEvent *)
{
    place();
}

// Runs after each resize and each refresh, so geometry and stacking are set again whenever the
// state changes.
void MomentVideoPlayer::place()
{
    const QRect all = rect();
    if (m_thumbnail) {
        m_thumbnail->setGeometry(all);
    }
    if (m_view) {
        m_view->setGeometry(all);
    }
    m_spinner->move((width() - kMomentVideoPlayerSpinner) / 2, (height() - kMomentVideoPlayerSpinner) / 2);
    m_failure->setGeometry(0, height() / 2 + 8, width(), 24);
    m_play->setGeometry((width() - kMomentVideoPlayerPlayButton) / 2,
                        (height() - kMomentVideoPlayerPlayButton) / 2, kMomentVideoPlayerPlayButton,
                        kMomentVideoPlayerPlayButton);
    m_play->raise();
    m_bar->setGeometry(0, height() - kMomentVideoPlayerBarHeight, width(), kMomentVideoPlayerBarHeight);
    m_bar->raise();
}

void MomentVideoPlayer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_state == State::Ready) {
        toggleControls();
    }
    // Each release is accepted, also while loading or failed, so it does not travel on to the
    // parent widget.
    event->accept();
}

} // namespace nimbrel
