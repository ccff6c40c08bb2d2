#include "features/moments/widgets/moment_video_player.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/video_player.h"
#include "core/services/api/api_config.h"
#include "core/utils/async.h"
#include "core/widgets/progress_spinner.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "features/moments/widgets/moment_pictures.h"
#include "shared/widgets/page_font.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr double kRadius = 12;
constexpr int kSpinner = 32;
constexpr int kPlayGlyph = 28;
constexpr int kPlayButton = 56;
constexpr int kFailureFontPx = 13;
constexpr double kMaxHeightFactor = 1.25; // a tall video is at most this many widths high
const QColor kBox(0x20, 0x20, 0x20);
const QColor kPlayFill(0, 0, 0, 120);

} // namespace

MomentVideoPlayer::MomentVideoPlayer(const QString &url, const std::optional<QString> &thumbnail,
                                     QWidget *parent)
    : QWidget(parent)
    , m_spinner(new ProgressSpinner(kSpinner, this))
    , m_failure(new QLabel(this))
    , m_play(new MomentGlyphButton(MomentGlyph::Play, kPlayGlyph, this))
{
    setObjectName(u"momentVideoPlayer"_s);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (thumbnail && !thumbnail->isEmpty()) {
        m_thumbnail = new MomentPicture(*thumbnail, kThumbnailDecode, kRadius, this);
        m_thumbnail->setObjectName(u"momentVideoThumbnail"_s);
        m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_thumbnail->lower();
    }
    m_spinner->setColor(Qt::white);
    m_failure->setObjectName(u"momentVideoFailure"_s);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setFont(pageFont(kFailureFontPx));
    m_failure->setStyleSheet(u"color: rgba(255,255,255,180);"_s);
    m_failure->hide();
    m_play->setObjectName(u"momentVideoPlay"_s);
    m_play->setColor(Qt::white);
    m_play->hide();
    connect(m_play, &QAbstractButton::clicked, this, &MomentVideoPlayer::togglePlay);

    VideoPlayerService *players = hasPlatform() ? platform().find<VideoPlayerService>() : nullptr;
    if (!players || url.isEmpty()) {
        setState(State::Failed);
        return;
    }
    m_controller = players->open(QUrl(ApiConfig::getMediaUrl(url)));
    m_view = m_controller->createView(this);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view->hide();
    connect(m_controller.get(), &VideoController::changed, this, &MomentVideoPlayer::refresh);
    spawn(u"Moment", initialize());
}

MomentVideoPlayer::~MomentVideoPlayer() = default;

QCoro::Task<> MomentVideoPlayer::initialize()
{
    const QPointer<MomentVideoPlayer> self(this);
    auto initializing = m_controller->initialize();
    const bool ready = co_await initializing;
    if (!self) {
        co_return;
    }
    setState(ready ? State::Ready : State::Failed);
}

bool MomentVideoPlayer::isPlaying() const
{
    return m_controller && m_controller->isPlaying();
}

void MomentVideoPlayer::setState(State state)
{
    m_state = state;
    m_spinner->setVisible(state == State::Loading);
    m_failure->setVisible(state == State::Failed);
    m_failure->setText(nimbrel::tr(u"mo_video_load_failed"_s));
    if (m_thumbnail) {
        m_thumbnail->setVisible(state == State::Loading);
    }
    if (m_view) {
        m_view->setVisible(state == State::Ready);
    }
    updateGeometry();
    refresh();
}

void MomentVideoPlayer::refresh()
{
    const bool ready = m_state == State::Ready;
    m_play->setVisible(ready && (m_controlsShown || !isPlaying()));
    m_play->setGlyph(isPlaying() ? MomentGlyph::Pause : MomentGlyph::Play);
    if (ready) {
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
    box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(box, kBox);
    if (m_state == State::Failed) {
        const QRectF mark(width() / 2.0 - 20, height() / 2.0 - 36, 40, 40);
        paintMomentGlyph(p, MomentGlyph::VideoOff, mark, QColor(255, 255, 255, 180));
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

void MomentVideoPlayer::place()
{
    const QRect all = rect();
    if (m_thumbnail) {
        m_thumbnail->setGeometry(all);
    }
    if (m_view) {
        m_view->setGeometry(all);
    }
    m_spinner->move((width() - kSpinner) / 2, (height() - kSpinner) / 2);
    m_failure->setGeometry(0, height() / 2 + 8, width(), 24);
    m_play->setGeometry((width() - kPlayButton) / 2, (height() - kPlayButton) / 2, kPlayButton, kPlayButton);
    m_play->raise();
}

void MomentVideoPlayer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_state == State::Ready) {
        toggleControls();
    }
    event->accept();
}

} // namespace nimbrel
